// The command palette's list: every command of the keymap, the toolbar's others, and the menu
// items of what is selected now (the commit, the file in view, the current branch), each once.
// A menu item that is a keymap command (it says so with `command`) gives that command its
// target: "Create branch…" on a selected commit creates the branch there.

import { MenuItem } from "./app-state";
import type { Repo } from "./repo";
import { KEYMAP, keysOf } from "./keymap";
import { runCommand } from "./key-commands";
import { branchMenuItems, changedFileMenuItems, commitFileMenuItems, commitMenuItems, pushMenuItems } from "./menus";
import { currentBranch } from "./logic/git-rules";
import { PaletteEntry, uniqueEntries, withRecentCommand } from "./logic/palette";
import { openRepoFolder, openTerminal } from "./actions/desktop";
import { showUndoHistory } from "./components/dialogs/undo";

export interface PaletteCommand extends PaletteEntry {
  run: () => void;
}

// Used this session, most recent first.
let recent: string[] = [];
export function recentCommands(): string[] {
  return recent;
}

interface MenuGroup {
  context: string;
  items: MenuItem[];
}

// The menus of the selection, the nearest first: their command items take precedence in that order.
function selectionMenus(repo: Repo): MenuGroup[] {
  const s = repo.state;
  const groups: MenuGroup[] = [];
  const file = s.selectedFile;
  if (file && file.source !== "commit") {
    const list = file.source === "staged" ? s.status?.staged : s.status?.unstaged;
    const entry = list?.find((f) => f.path === file.path);
    if (entry) groups.push({ context: file.path, items: changedFileMenuItems(repo, entry, file.source === "staged") });
  } else if (file && file.sha) {
    const entry = s.details?.files.find((f) => f.path === file.path);
    if (entry) groups.push({ context: file.path, items: commitFileMenuItems(repo, entry, file.sha) });
  }
  const sel = s.selection;
  if (sel?.kind === "commit") {
    const commit = s.commits.find((c) => c.sha === sel.sha);
    if (commit) groups.push({ context: `commit ${commit.short_sha}`, items: commitMenuItems(repo, commit) });
  }
  const branch = currentBranch(s);
  if (branch) groups.push({ context: `branch ${branch}`, items: branchMenuItems(repo, branch) });
  groups.push({ context: "", items: pushMenuItems(repo) });
  return groups;
}

export function paletteCommands(repo: Repo | null): PaletteCommand[] {
  const groups = repo ? selectionMenus(repo) : [];
  const entries: PaletteCommand[] = [];
  for (const binding of KEYMAP) {
    const command = binding.command;
    if (!command || !binding.name || (binding.needsRepo && !repo)) continue;
    let target: { item: MenuItem; context: string } | null = null;
    for (const g of groups) {
      const item = g.items.find((i) => i.command === command && !i.disabled);
      if (item) { target = { item, context: g.context }; break; }
    }
    entries.push({
      id: `command:${command}`,
      name: binding.name,
      context: target?.context || undefined,
      shortcut: keysOf(command),
      run: target ? () => target!.item.action?.() : () => void runCommand(command, "", repo),
    });
  }
  if (repo) {
    // The toolbar's buttons that have no key of their own.
    entries.push(
      { id: "toolbar:folder", name: "Show the repository in the file manager", run: () => openRepoFolder(repo) },
      { id: "toolbar:terminal", name: "Open a terminal in the repository", run: () => openTerminal(repo) },
      { id: "toolbar:undo-history", name: "Undo history…", run: () => void showUndoHistory(repo) },
    );
  }
  for (const g of groups) {
    for (const item of g.items) {
      if (item.separator || item.disabled || item.command || !item.action) continue;
      entries.push({
        id: `menu:${item.testid ?? item.label}`,
        name: item.label,
        context: g.context || undefined,
        shortcut: item.shortcut,
        run: item.action,
      });
    }
  }
  return uniqueEntries(entries);
}

export function runPaletteCommand(entry: PaletteCommand): void {
  recent = withRecentCommand(recent, entry.id);
  entry.run();
}
