// The window-wide view preferences (logic/view-prefs.ts says what they are) as the page's
// state: read once from the settings file at start, saved when the user changes one. The theme
// is applied to the document here.

import { DEFAULT_PREFS, GraphColumns, PaneLayout, ThemeChoice, ViewPrefs, prefsFromSettings, settingsMembers, withRecent } from "./logic/view-prefs";
import { updateSettings } from "./settings-file";
import { Store } from "./store";

export const viewPrefs = new Store<ViewPrefs>(DEFAULT_PREFS);

export function restoreViewPrefs(settings: unknown): void {
  viewPrefs.set(prefsFromSettings(settings));
  applyTheme();
}

function save(): void {
  const members = settingsMembers(viewPrefs.state);
  void updateSettings((current) => ({ ...current, ...members }));
}

// A splitter or a column edge moves many times a second while dragged: the sizes follow at
// once, the file is written when the drag ends.
export function setLayout(patch: Partial<PaneLayout>, persist: boolean): void {
  viewPrefs.set((p) => ({ layout: { ...p.layout, ...patch } }));
  if (persist) save();
}
export function setColumns(patch: Partial<GraphColumns>, persist: boolean): void {
  viewPrefs.set((p) => ({ columns: { ...p.columns, ...patch } }));
  if (persist) save();
}
export function saveViewPrefs(): void {
  save();
}

export function setShowBackups(on: boolean): void {
  viewPrefs.set({ showBackups: on });
  save();
}

export function setSpellCheck(on: boolean): void {
  viewPrefs.set({ spellCheck: on });
  save();
}

// The members to save with the tabs when a repository becomes the active one.
export function rememberRecent(path: string): Record<string, unknown> {
  viewPrefs.set((p) => ({ recent: withRecent(p.recent, path) }));
  return { recent_repositories: viewPrefs.state.recent };
}

export function forgetRecent(path: string): void {
  viewPrefs.set((p) => ({ recent: p.recent.filter((r) => r !== path) }));
  save();
}

// ---- theme -----------------------------------------------------------------------------------

// "system" follows the desktop: WebKitGTK answers prefers-color-scheme from GTK's own setting
// (the dark variant asked for, or a theme named as dark), and says when it changes.
const darkQuery = typeof matchMedia === "function" ? matchMedia("(prefers-color-scheme: dark)") : null;
darkQuery?.addEventListener("change", () => applyTheme());
// At once, before the settings are read: the theme the user chose, which the window marks on
// the page before it runs, or else the desktop's. The page would otherwise show its first
// frames in the wrong one.
applyTheme(savedThemeMark() ?? viewPrefs.state.theme);

export function effectiveTheme(choice: ThemeChoice = viewPrefs.state.theme): "light" | "dark" {
  if (choice !== "system") return choice;
  return darkQuery && !darkQuery.matches ? "light" : "dark";
}

function savedThemeMark(): ThemeChoice | null {
  const mark = typeof document === "undefined" ? undefined : document.documentElement.dataset.savedTheme;
  return mark === "light" || mark === "dark" ? mark : null;
}

function applyTheme(choice: ThemeChoice = viewPrefs.state.theme): void {
  if (typeof document === "undefined") return;
  const root = document.documentElement;
  root.dataset.theme = effectiveTheme(choice);
  root.dataset.themeChoice = choice;
}

export function setTheme(choice: ThemeChoice): void {
  viewPrefs.set({ theme: choice });
  applyTheme();
  save();
}
