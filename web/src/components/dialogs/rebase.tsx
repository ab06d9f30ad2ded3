// The questions of a rebase onto another branch and of ending a stopped operation.

import { confirmDialog } from "../../app-state";
import { backupName, StoppedKind } from "../../logic/git-rules";
import { PredictionNote, PredictionStart } from "../Prediction";

export function askRebase(branch: string | null, upstream: string, predict: PredictionStart | null = null): Promise<boolean> {
  return confirmDialog({
    title: `Rebase ${branch ?? "HEAD"} onto ${upstream}?`,
    confirmLabel: "Rebase",
    testid: "rebase-dialog",
    body: (
      <>
        <PredictionNote predict={predict} />
        <p>The commits of {branch ?? "HEAD"} that {upstream} does not have are replayed on top of {upstream}. They get new hashes.</p>
        {branch && <p class="muted">The current tip is saved as {backupName(branch)} first, so you can go back to it.</p>}
      </>
    ),
  });
}

// What aborting each stopped operation does: git's own abort, or for conflicts that git keeps no
// operation for (a stash apply, a squash merge), putting the files back to the last commit.
const abortTexts: Record<Exclude<StoppedKind, null>, { title: string; confirm: string; text: string }> = {
  rebase: { title: "Abort the rebase?", confirm: "Abort rebase", text: "The branch goes back to where it was before the rebase began. Resolutions made so far are dropped." },
  merge: { title: "Abort the merge?", confirm: "Abort merge", text: "The merge's changes and your resolutions are dropped; the branch stays where it was. Changes you had before the merge are kept." },
  "cherry-pick": { title: "Abort the cherry-pick?", confirm: "Abort cherry-pick", text: "The branch goes back to where it was before the cherry-pick began." },
  revert: { title: "Abort the revert?", confirm: "Abort revert", text: "The branch goes back to where it was before the revert began." },
  am: { title: "Abort applying the patches?", confirm: "Abort", text: "The branch goes back to where it was before the first patch was applied." },
  stash: { title: "Undo the stash apply?", confirm: "Undo", text: "The files the stash changed go back to the last commit; the stash entry is still there." },
  conflicts: { title: "Drop the conflicted changes?", confirm: "Drop changes", text: "The files in conflict and the changes staged with them go back to the last commit." },
};

export function askAbortStopped(kind: Exclude<StoppedKind, null>): Promise<boolean> {
  const t = abortTexts[kind];
  return confirmDialog({ title: t.title, confirmLabel: t.confirm, danger: true, testid: "abort-dialog", body: <p>{t.text}</p> });
}

export function askCherryPick(what: string, branch: string, predict: PredictionStart | null): Promise<boolean> {
  return confirmDialog({
    title: `Cherry-pick ${what} onto ${branch}?`,
    confirmLabel: "Cherry-pick",
    testid: "cherry-pick-dialog",
    body: (
      <>
        <PredictionNote predict={predict} />
        <p>The changes of {what} are applied on top of {branch} as new commits, oldest first.</p>
        {branch !== "HEAD" && <p class="muted">The current tip is saved as {backupName(branch)} first, so you can go back to it.</p>}
      </>
    ),
  });
}
