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

// The selection after a refresh: kept where it still makes sense, otherwise the uncommitted
// changes when there are any, else the commit HEAD points at.
export function selectionAfterRefresh(
  selection: Selection,
  view: { dirty: boolean; headSha: string | null; hasCommit: (sha: string) => boolean },
): Selection {
  const fallback: Selection = view.dirty ? { kind: "changes" } : view.headSha ? { kind: "commit", sha: view.headSha } : null;
  if (!selection) return fallback;
  // Everything was committed or discarded: show where HEAD is now.
  if (selection.kind === "changes" && !view.dirty) return view.headSha ? { kind: "commit", sha: view.headSha } : selection;
  if (selection.kind === "commit" && !view.hasCommit(selection.sha)) return fallback;
  return selection;
}
