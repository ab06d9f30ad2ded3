// What each command of the keymap does, and the one key listener of the page.

import { useEffect } from "preact/hooks";
import { activeRepo, app } from "./app-state";
import { bindingFor, Command, KeyPress } from "./keymap";
import { ops } from "./ops-state";
import type { Repo } from "./repo";
import { createBranch } from "./actions/branches";
import { stageSelected } from "./actions/changes";
import { commitNow } from "./actions/committing";
import { fetchRepo, pullRepo, pushRepo } from "./actions/remotes";
import { stashChanges } from "./actions/stash";
import { undoLast } from "./actions/undo";
import { closeTab, setActiveTab, stepTab } from "./actions/tabs";
import { explore, openBlame, openFileHistory } from "./explore-state";

function typing(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && (el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.tagName === "SELECT" || el.isContentEditable);
}

function overlayOpen(): boolean {
  const o = ops.state;
  return !!(app.state.modal || app.state.openDialog || o.planner || o.conflict || o.clone || o.help || o.palette || app.state.menu || explore.state.view);
}

// Ctrl+Enter commits when there is something to commit, else it takes the user to the subject.
function commitOrFocus(repo: Repo, push: boolean): void {
  if (repo.state.commitSubject.trim() && ((repo.state.status?.staged.length ?? 0) > 0 || repo.state.amend)) void commitNow(repo, push);
  else (document.querySelector('.repo-view:not(.hidden) [data-testid="commit-subject"]') as HTMLElement | null)?.focus();
}

// Runs a command; false when it does not apply now (the key then keeps its usual meaning).
export function runCommand(command: Command, key: string, repo: Repo | null): boolean {
  const { tabs, active } = app.state;
  switch (command) {
    case "refresh": void repo?.refresh(); return true;
    case "open": app.set({ openDialog: true }); return true;
    case "clone": ops.set({ clone: true }); return true;
    case "help": ops.set({ help: true }); return true;
    case "palette": ops.set({ palette: true }); return true;
    case "nextTab":
    case "previousTab":
      if (tabs.length < 2) return false;
      stepTab(command === "nextTab");
      return true;
    case "goToTab": setActiveTab(Math.min(tabs.length, Number(key)) - 1); return true;
    case "closeTab": if (active >= 0) closeTab(active); return true;
  }
  if (!repo) return false;
  switch (command) {
    case "commit": commitOrFocus(repo, false); break;
    case "commitAndPush": commitOrFocus(repo, true); break;
    case "stageSelected": stageSelected(repo, false); break;
    case "unstageSelected": stageSelected(repo, true); break;
    case "createBranch": void createBranch(repo); break;
    case "fetch": void fetchRepo(repo); break;
    case "pull": void pullRepo(repo); break;
    case "push": void pushRepo(repo); break;
    case "stash": void stashChanges(repo); break;
    case "search": repo.store.set({ searchOpen: "search" }); break;
    case "goToCommit": repo.store.set({ searchOpen: "goto" }); break;
    case "fileHistory":
    case "blame": {
      const file = repo.state.selectedFile;
      if (!file) return false;
      if (command === "fileHistory") openFileHistory(repo, file.path);
      else openBlame(repo, file.path, file.source === "commit" ? file.sha ?? null : null);
      break;
    }
    case "undo": void undoLast(repo); break;
  }
  return true;
}

// The Menu key and Shift+F10 open the menu of the focused row, as a right-click there would:
// in a list that keeps the focus itself (the graph, the file lists) the selected row's. The
// menu is placed at the row. A text field keeps WebKit's own menu (spelling, copy, paste).
function openMenuFromKeyboard(e: KeyboardEvent): boolean {
  if (!(e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey && !e.ctrlKey && !e.altKey))) return false;
  if (typing(e.target) || app.state.menu) return false;
  const focused = document.activeElement as HTMLElement | null;
  if (!focused || focused === document.body) return false;
  const row = focused.querySelector<HTMLElement>(".selected") ?? focused;
  const r = row.getBoundingClientRect();
  e.preventDefault();
  row.dispatchEvent(new MouseEvent("contextmenu", {
    bubbles: true, cancelable: true, button: 2,
    clientX: Math.round(r.left + Math.min(24, r.width / 2)), clientY: Math.round(r.top + r.height / 2),
  }));
  return true;
}

// Ctrl+A in a text field is the field's own; elsewhere it selects the text of the focused list
// or view, never the whole window's.
function selectAllWithinFocus(e: KeyboardEvent): boolean {
  if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.altKey || e.key.toLowerCase() !== "a" || typing(e.target)) return false;
  e.preventDefault();
  const focused = document.activeElement as HTMLElement | null;
  if (focused && focused !== document.body && focused !== document.documentElement) window.getSelection()?.selectAllChildren(focused);
  return true;
}

export function useKeymap(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (ops.state.help && (e.key === "Escape" || e.key === "F1")) {
        e.preventDefault();
        ops.set({ help: false });
        return;
      }
      if (openMenuFromKeyboard(e) || selectAllWithinFocus(e)) return;
      const press: KeyPress = {
        key: e.key,
        ctrl: e.ctrlKey || e.metaKey,
        shift: e.shiftKey,
        alt: e.altKey,
        typing: typing(e.target),
        inCommitBox: !!(e.target as HTMLElement | null)?.closest?.(".commit-box"),
      };
      const repo = activeRepo();
      const binding = bindingFor(press, { overlayOpen: overlayOpen(), hasRepo: !!repo });
      if (binding?.command && runCommand(binding.command, e.key, repo)) e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
