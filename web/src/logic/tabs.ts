// Open tabs as kept in the settings file. The file may hold members the page does not know
// (written by a newer version, or by hand): they are carried over untouched on every save.

import type { Settings } from "../bridge";

// At most this many folders open from one command line (or one hand-over to the running
// window): each is a tab with its own reads, and a thousand folders would open a thousand.
export const MAX_FOLDERS_AT_ONCE = 20;
// At most this many tabs are kept for the next start (the active one always among them).
export const MAX_SAVED_TABS = 50;

// The folders asked for, each once, split into those opened now and the rest.
export function foldersToOpen(requested: string[]): { open: string[]; left: string[] } {
  const unique: string[] = [];
  for (const f of requested) if (typeof f === "string" && f && !unique.includes(f)) unique.push(f);
  return { open: unique.slice(0, MAX_FOLDERS_AT_ONCE), left: unique.slice(MAX_FOLDERS_AT_ONCE) };
}

// What the message says about the folders that were not opened.
export function foldersLeftMessage(opened: number, left: number): { title: string; note: string } {
  return {
    title: `Opened the first ${opened} of ${opened + left} folders`,
    note: `At most ${MAX_FOLDERS_AT_ONCE} open at once. The other ${left} were not opened: open them one by one when you need them.`,
  };
}

// The tabs to keep: the first ones, the active one always included.
export function tabsToSave(paths: string[], activePath: string): string[] {
  if (paths.length <= MAX_SAVED_TABS) return paths;
  const kept = paths.slice(0, MAX_SAVED_TABS);
  if (activePath && !kept.includes(activePath) && paths.includes(activePath)) kept[MAX_SAVED_TABS - 1] = activePath;
  return kept;
}

export function tabsFromSettings(settings: unknown): { paths: string[]; active: number } {
  if (!settings || typeof settings !== "object" || Array.isArray(settings)) return { paths: [], active: -1 };
  const s = settings as Record<string, unknown>;
  const raw = Array.isArray(s.open_tabs) ? s.open_tabs : [];
  const paths: string[] = [];
  for (const p of raw) if (typeof p === "string" && p && !paths.includes(p) && paths.length < MAX_SAVED_TABS) paths.push(p);
  const activePath = typeof s.active_tab === "string" ? s.active_tab : "";
  let active = paths.indexOf(activePath);
  if (active < 0) active = paths.length ? 0 : -1;
  return { paths, active };
}

export function settingsWithTabs(previous: unknown, paths: string[], activePath: string): Settings {
  const base =
    previous && typeof previous === "object" && !Array.isArray(previous) ? (previous as Record<string, unknown>) : {};
  const out: Record<string, unknown> = {};
  paths = tabsToSave(paths, activePath);
  // Keep the member order of the file: the known members first when new, in place otherwise.
  if (!("open_tabs" in base)) out.open_tabs = paths;
  if (!("active_tab" in base)) out.active_tab = activePath;
  for (const key of Object.keys(base)) {
    if (key === "open_tabs") out.open_tabs = paths;
    else if (key === "active_tab") out.active_tab = activePath;
    else out[key] = base[key];
  }
  return out as Settings;
}

// What tells apart tabs of folders with the same name: for each path, the shortest end of its
// parent folder's path that no other same-named tab's parent ends with ("" when the name is
// unique). /home/me/work/app and /home/me/play/app give "work" and "play".
export function tabHints(paths: readonly string[]): string[] {
  const parts = paths.map((p) => p.split(/[\\/]/).filter(Boolean));
  return parts.map((mine, i) => {
    const name = mine[mine.length - 1] ?? "";
    const others = parts.filter((p, j) => j !== i && p[p.length - 1] === name);
    if (!others.length) return "";
    const parent = mine.slice(0, -1);
    for (let k = 1; k <= parent.length; k++) {
      const end = parent.slice(-k).join("/");
      if (others.every((o) => o.slice(0, -1).slice(-k).join("/") !== end)) return end;
    }
    return parent.join("/") || "/";
  });
}
