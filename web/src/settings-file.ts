// The page's copy of the settings file. The program writes members of its own there (the
// window's size, trusted repositories), so every save starts from the file as it is now and
// changes only the members it is about.

import { api, Settings } from "./bridge";
import { toast } from "./toasts";

let loaded: Settings = { open_tabs: [], active_tab: "" };

// Reads the file at start; an unreadable file leaves the defaults and says so.
export async function readSettings(): Promise<Settings> {
  try {
    loaded = await api.loadSettings();
  } catch (error) {
    toast("error", "Could not read the settings", String(error));
  }
  return loaded;
}

export function settingValue(key: string): unknown {
  return loaded[key];
}

// `change` gets the file's members as they are now and returns them as they are to be saved.
// Returns whether the file was written; a failure is reported under `what`.
export async function updateSettings(change: (current: Settings) => Settings, what = "the settings"): Promise<boolean> {
  try {
    loaded = await api.loadSettings();
  } catch {
    // unreadable now: keep the copy we have
  }
  loaded = change(loaded);
  try {
    if (await api.saveSettings(loaded)) return true;
    toast("error", `Could not save ${what}`, "The settings file could not be written; the earlier one is kept.");
  } catch (error) {
    toast("error", `Could not save ${what}`, String(error));
  }
  return false;
}

export function saveSetting(key: string, value: unknown): Promise<boolean> {
  return updateSettings((s) => ({ ...s, [key]: value }));
}
