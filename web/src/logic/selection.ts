// Which commit or file stays selected when the repository changes under the view: pure
// decisions on the lists git reported, so they are tested without a window.

import type { FileEntry, StatusLists } from "../bridge";

export type Selection = { kind: "changes" } | { kind: "commit"; sha: string } | null;
export type FileSource = "unstaged" | "staged" | "commit";
export interface SelectedFile {
  path: string;
  source: FileSource;
  sha?: string;
}

export function firstChangedFile(status: StatusLists | null): SelectedFile | null {
  if (!status) return null;
  if (status.unstaged.length) return { path: status.unstaged[0].path, source: "unstaged" };
  if (status.staged.length) return { path: status.staged[0].path, source: "staged" };
  return null;
}

// After staging or unstaging, the selected file may have moved to the other list.
export function followFile(status: StatusLists | null, file: SelectedFile): SelectedFile | null {
  if (!status) return null;
  const inList = (list: FileEntry[]) => list.some((f) => f.path === file.path);
  if (file.source === "unstaged" && inList(status.unstaged)) return file;
  if (file.source === "staged" && inList(status.staged)) return file;
  if (inList(status.staged)) return { path: file.path, source: "staged" };
  if (inList(status.unstaged)) return { path: file.path, source: "unstaged" };
  return firstChangedFile(status);
}

// Where the selected file of the uncommitted changes is in the lists on screen. An operation's
// new file lists arrive a moment before the selection follows them (the rest of the refresh is
// read first): a file that moved to the other list meanwhile is still the one selected, for
// the lists' highlight and for the keys, and never another file.
export function selectedInLists(status: StatusLists | null, file: SelectedFile | null): SelectedFile | null {
  if (!file || file.source === "commit") return null;
  const followed = followFile(status, file);
  return followed && followed.path === file.path ? followed : null;
}

// The file to go on to after the selected one is staged (or unstaged) from the keyboard, so
// Enter can be pressed down a list: the next one, or the one before at the end of the list.
export function nextInList(list: readonly FileEntry[], path: string): string | null {
  const at = list.findIndex((f) => f.path === path);
  if (at < 0) return null;
  return list[at + 1]?.path ?? list[at - 1]?.path ?? null;
}

// The selection after a refresh: kept where it still makes sense, otherwise the uncommitted
// changes when there are any, else the commit HEAD points at. When HEAD moved (a checkout,
// merge, reset, rebase, commit or pull), a selected commit gives way to the new HEAD; uncommitted
// changes the user is working on stay selected while they are there.
export function selectionAfterRefresh(
  selection: Selection,
  view: { dirty: boolean; headSha: string | null; hasCommit: (sha: string) => boolean; headMoved?: boolean },
): Selection {
  const fallback: Selection = view.dirty ? { kind: "changes" } : view.headSha ? { kind: "commit", sha: view.headSha } : null;
  if (!selection) return fallback;
  // Everything was committed or discarded: show where HEAD is now.
  if (selection.kind === "changes" && !view.dirty) return view.headSha ? { kind: "commit", sha: view.headSha } : selection;
  // A commit that is gone (undone, reset or rebased away) gives way to the changes it left, if any.
  if (selection.kind === "commit" && !view.hasCommit(selection.sha)) return fallback;
  if (selection.kind === "commit" && view.headMoved && view.headSha) return { kind: "commit", sha: view.headSha };
  return selection;
}
