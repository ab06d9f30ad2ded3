// The questions of a rebase onto another branch and of ending a stopped operation.

import { confirmDialog } from "../../app-state";
import { backupName } from "../../logic/git-rules";

export function askRebase(branch: string | null, upstream: string): Promise<boolean> {
  return confirmDialog({
    title: `Rebase ${branch ?? "HEAD"} onto ${upstream}?`,
    confirmLabel: "Rebase",
    testid: "rebase-dialog",
    body: (
      <>
        <p>The commits of {branch ?? "HEAD"} that {upstream} does not have are replayed on top of {upstream}. They get new hashes.</p>
        {branch && <p class="muted">The current tip is saved as {backupName(branch)} first, so you can go back to it.</p>}
      </>
    ),
  });
}

export function askAbortRebase(): Promise<boolean> {
  return confirmDialog({
    title: "Abort the rebase?",
    confirmLabel: "Abort rebase",
    danger: true,
    testid: "abort-dialog",
    body: <p>The branch goes back to where it was before the rebase began. Resolutions made so far are dropped.</p>,
  });
}

// A stopped merge is aborted; a stash apply that stopped on conflicts is undone.
export function askAbortMerge(stash: boolean): Promise<boolean> {
  return confirmDialog({
    title: stash ? "Undo the stash apply?" : "Abort the merge?",
    confirmLabel: stash ? "Undo" : "Abort merge",
    danger: true,
    testid: "abort-dialog",
    body: (
      <p>
        {stash
          ? "The files the stash changed go back to the last commit; the stash entry is still there."
          : "The merge's changes and your resolutions are dropped; the branch stays where it was. Changes you had before the merge are kept."}
      </p>
    ),
  });
}
