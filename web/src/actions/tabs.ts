// Opening, switching, reordering and closing tabs; the open tabs are saved in the settings and
// restored at the next start.

import { api, rawNames } from "../bridge";
import { app } from "../app-state";
import { Repo } from "../repo";
import { GRAPH_PAGE } from "../repo-state";
import { notify, toast } from "../toasts";
import { MAX_SAVED_TABS, foldersLeftMessage, foldersToOpen, settingsWithTabs, tabsFromSettings } from "../logic/tabs";
import { readSettings, updateSettings } from "../settings-file";
import { rememberRecent, restoreViewPrefs } from "../view-prefs";

let toldTabsNotKept = false;

async function saveTabs(): Promise<void> {
  const { tabs, active } = app.state;
  const activePath = tabs[active]?.path ?? "";
  if (tabs.length > MAX_SAVED_TABS && !toldTabsNotKept) {
    toldTabsNotKept = true;
    toast("info", `Only ${MAX_SAVED_TABS} of the ${tabs.length} open tabs come back at the next start`,
      "The active tab is always among them.");
  }
  await updateSettings((current) => {
    const paths = tabs.map((t) => t.path);
    const saved = settingsWithTabs(current, paths, activePath);
    // Folders whose names are not UTF-8 are kept with their bytes, to open again.
    const bytes = rawNames.foldersAmong(paths);
    if (Object.keys(bytes).length) saved.folder_bytes = bytes;
    else delete saved.folder_bytes;
    return activePath ? { ...saved, ...rememberRecent(activePath) } : saved;
  }, "the open tabs");
}

export function setActiveTab(index: number): void {
  const { tabs } = app.state;
  if (index < 0 || index >= tabs.length || index === app.state.active) return;
  app.set({ active: index });
  void saveTabs();
  tabs[index].refresh();
}

// Opens a repository folder in a new tab, or switches to it when it is open already.
// A new repository in a folder that is not one (git creates the folder when it is missing),
// opened as a tab.
export async function createRepositoryHere(folder: string): Promise<boolean> {
  const reply = await api.initRepository(folder.trim(), null);
  const [ok, message] = reply.result;
  if (!ok) {
    toast("error", "Could not create a repository", reply.sentence || message);
    return false;
  }
  toast("success", "Created a repository", message);
  return openRepository(folder.trim());
}

export async function openRepository(path: string): Promise<boolean> {
  const folder = path.trim();
  if (!folder) return false;
  // The graph's first rows are what the user waits for: their read starts beside the question
  // whether this is a repository (a folder inside the work tree lists the same history), so
  // that the new tab does not wait for two answers in turn.
  const alreadyOpen = app.state.tabs.some((t) => t.path === folder);
  const firstRows = alreadyOpen ? undefined : api.getCommitGraph(folder, GRAPH_PAGE, "quick");
  firstRows?.catch(() => undefined);
  // Whether it is a repository, and its top folder: the counts (a whole status) come with the
  // tab's first read.
  const info = await api.getRepoInfo(folder, false);
  if (!info.valid) {
    toast("error", "Not a Git repository", info.error ?? `${folder}\nThis folder does not exist or is not inside a Git working tree.`,
      undefined, { label: "Create a repository here", testid: "toast-create-repo", run: () => void createRepositoryHere(folder) });
    return false;
  }
  const existing = app.state.tabs.findIndex((t) => t.path === info.path || t.path === folder);
  if (existing >= 0) {
    app.set({ openDialog: false });
    setActiveTab(existing);
    return true;
  }
  const repo = new Repo(info.path, firstRows);
  app.set((s) => ({ tabs: [...s.tabs, repo], active: s.tabs.length, openDialog: false }));
  void saveTabs();
  await repo.refresh();
  return true;
}

export function closeTab(index: number): void {
  const { tabs, active } = app.state;
  if (index < 0 || index >= tabs.length) return;
  const next = tabs.filter((_, i) => i !== index);
  let nextActive = active;
  if (index < active) nextActive = active - 1;
  else if (index === active) nextActive = Math.min(active, next.length - 1);
  tabs[index].dispose();
  app.set({ tabs: next, active: nextActive });
  void saveTabs();
  next[nextActive]?.refresh();
}

export function closeOtherTabs(index: number): void {
  const keep = app.state.tabs[index];
  for (let i = app.state.tabs.length - 1; i >= 0; i--) if (app.state.tabs[i] !== keep) closeTab(i);
}

export function moveTab(from: number, to: number): void {
  const tabs = [...app.state.tabs];
  if (from === to || from < 0 || to < 0 || from >= tabs.length || to >= tabs.length) return;
  const activeRepoNow = tabs[app.state.active];
  const [moved] = tabs.splice(from, 1);
  tabs.splice(to, 0, moved);
  app.set({ tabs, active: tabs.indexOf(activeRepoNow) });
  void saveTabs();
}

// Ctrl+Tab and Ctrl+PageDown go forward, with Shift or PageUp back, wrapping at either end.
export function stepTab(forward: boolean): void {
  const { tabs, active } = app.state;
  if (tabs.length < 2) return;
  setActiveTab((active + (forward ? 1 : tabs.length - 1)) % tabs.length);
}

// Restores the tabs of the last session. A folder that is gone keeps its tab, which says so.
// Folders given on the command line come first: until they are open no tab is shown (nor the
// welcome page, which would flash before their tab), and the last session's tabs get only their
// names, so that the folder asked for does not wait for a whole read of a tab it replaces. A
// restored tab is read in full when it is shown.
export async function restoreTabs(): Promise<void> {
  const settings = await readSettings();
  rawNames.learnFolders((settings as Record<string, unknown> | null)?.folder_bytes);
  restoreViewPrefs(settings);
  const { paths, active } = tabsFromSettings(settings);
  const requested = await takeRequestedFolders();
  const repos = paths.map((p) => new Repo(p));
  if (requested.length === 0) {
    app.set({ tabs: repos, active, started: true });
    await Promise.all(repos.map((r, i) => (i === active ? r.refresh() : r.refreshInfo())));
  } else {
    app.set({ tabs: repos, active: -1 });
    for (const repo of repos) void repo.refreshInfo();
    for (const folder of requested) await openRepository(folder);
    // None of them could be opened: the last session's active tab after all.
    if (app.state.active < 0 && repos.length > 0) {
      app.set({ active: Math.max(0, active) });
      await app.state.tabs[app.state.active]?.refresh();
    }
    app.set({ started: true });
  }
  await openRequestedFolders();
}

// The folders waiting to be opened, at most MAX_FOLDERS_AT_ONCE of them; the rest are named in
// a message and not opened.
async function takeRequestedFolders(): Promise<string[]> {
  let requested: string[];
  try {
    requested = await api.takeRequestedFolders();
  } catch (error) {
    toast("error", "Could not read the folders to open", String(error));
    return [];
  }
  const { open, left } = foldersToOpen(requested);
  if (left.length > 0) {
    const shown = left.slice(0, 5).join("\n") + (left.length > 5 ? `\n… and ${left.length - 5} more` : "");
    notify({ kind: "info", ...foldersLeftMessage(open.length, left.length), detail: shown, timeoutMs: 0 });
  }
  return open;
}

// Folders given on the command line (of this start, or of a later `quorvel FOLDER` the
// running window took over): each opens as a tab, or brings its open tab forward.
export async function openRequestedFolders(): Promise<void> {
  if (!app.state.started) return; // restoreTabs takes them once the last session's tabs are back
  for (const folder of await takeRequestedFolders()) await openRepository(folder);
}
