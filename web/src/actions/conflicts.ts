// After an operation that may stop half-way on conflicts: open the first conflicted file, and
// forget the stop once it is over.

import type { Repo } from "../repo";
import { conflictedFiles } from "../logic/git-rules";
import { openConflictEditor, rememberStopped } from "../ops-state";
import { dismissToastsWhere } from "../toasts";

export function openFirstConflict(repo: Repo): boolean {
  const files = conflictedFiles(repo.state);
  if (!files.length) return false;
  openConflictEditor(repo, files[0]);
  return true;
}

// Once a stopped operation is over, its "stopped on conflicts" messages have served their turn.
export function operationOver(repo: Repo): void {
  rememberStopped(repo, null);
  dismissToastsWhere((t) => t.outcome === "conflicts");
}
