// The questions the branch actions ask: create, delete (and delete anyway), merge, reset and
// restore from one of the branch's backups. Each resolves with the answer; the action does the work.

import type { ResetMode } from "../../bridge";
import { confirmDialog } from "../../app-state";
import { backupName } from "../../logic/git-rules";
import type { Backup } from "../../bridge";
import { PredictionNote, PredictionStart } from "../Prediction";
import { BranchForm, BranchFormValues, MergeForm, MergeFormValues, RestoreForm, RestoreFormValues } from "../OpForms";

const trimEnd = (text: string) => text.replace(/\s+$/, "");

export async function askCreateBranch(startLabel: string): Promise<BranchFormValues | null> {
  const values: BranchFormValues = { name: "", checkout: true };
  const ok = await confirmDialog({
    title: "Create a branch",
    confirmLabel: "Create branch",
    testid: "create-branch-dialog",
    body: <BranchForm values={values} startLabel={startLabel} />,
  });
  return ok ? values : null;
}

export function askDeleteBranch(name: string): Promise<boolean> {
  return confirmDialog({
    title: `Delete the branch ${name}?`,
    danger: true,
    confirmLabel: "Delete",
    testid: "delete-branch-dialog",
    body: <p>The branch name is removed. git refuses if the branch has commits that are not merged anywhere; you can then choose to delete it anyway.</p>,
  });
}

// git keeps a branch whose commits its upstream, or the current branch when it has none, lacks:
// the question names the one git looked at (another branch may still hold them).
export function askDeleteAnyway(name: string, gitText: string, checkedAgainst: { upstream: string | null; head: string }): Promise<boolean> {
  const against = checkedAgainst.upstream ? `its upstream ${checkedAgainst.upstream}` : checkedAgainst.head;
  return confirmDialog({
    title: `Delete ${name} anyway?`,
    danger: true,
    confirmLabel: "Delete anyway",
    testid: "force-delete-dialog",
    body: (
      <>
        <p>{name} has commits that {against} does not contain. Deleting it anyway leaves those commits without a name unless another branch holds them; git's reflog keeps them for a while.</p>
        <pre class="git-text">{trimEnd(gitText)}</pre>
      </>
    ),
  });
}

export async function askMerge(source: string, target: string, predict: PredictionStart | null = null): Promise<MergeFormValues | null> {
  const values: MergeFormValues = { option: "" };
  const ok = await confirmDialog({
    title: `Merge ${source} into ${target}`,
    confirmLabel: "Merge",
    testid: "merge-dialog",
    wide: true,
    body: (
      <>
        <PredictionNote predict={predict} />
        <MergeForm values={values} source={source} target={target} />
      </>
    ),
  });
  return ok ? values : null;
}

// The resets the commit menu offers.
export type ResetChoice = Extract<ResetMode, "--soft" | "--mixed" | "--hard">;

const resetEffect: Record<ResetChoice, string> = {
  "--soft": "The changes of the commits after it stay staged, ready to commit again.",
  "--mixed": "The changes of the commits after it stay in your files, unstaged.",
  "--hard": "Every file is set to this commit. Uncommitted changes are lost.",
};

export function askReset(branch: string, commit: { short_sha: string; subject: string }, mode: ResetChoice, uncommitted: number): Promise<boolean> {
  return confirmDialog({
    title: `Reset ${branch} to ${commit.short_sha}?`,
    danger: mode === "--hard",
    confirmLabel: mode === "--hard" ? "Reset and discard changes" : "Reset",
    testid: "reset-dialog",
    body: (
      <>
        <p>{branch} will point at {commit.short_sha} “{commit.subject}”. {resetEffect[mode]}</p>
        {mode === "--hard" && uncommitted > 0 && (
          <p class="warn-text" data-testid="reset-hard-warning">You have uncommitted changes in {uncommitted} file{uncommitted === 1 ? "" : "s"}: they will be lost.</p>
        )}
        {branch !== "HEAD" && <p class="muted">The current tip is saved as {backupName(branch)} first, so you can restore it.</p>}
      </>
    ),
  });
}

// Which backup to restore: resolves with the chosen one, or null.
export async function askRestore(branch: string, backups: Backup[]): Promise<Backup | null> {
  const values: RestoreFormValues = { index: 0 };
  const ok = await confirmDialog({
    title: `Restore ${branch} to an earlier tip?`,
    confirmLabel: "Restore",
    testid: "restore-dialog",
    wide: true,
    body: <RestoreForm values={values} backups={backups} branch={branch} />,
  });
  return ok ? backups[values.index] ?? null : null;
}

export function askRestoreDiscarding(shortSha: string, gitText: string): Promise<boolean> {
  return confirmDialog({
    title: "Restore and discard uncommitted changes?",
    danger: true,
    confirmLabel: "Discard changes and restore",
    testid: "restore-hard-dialog",
    body: (
      <>
        <p>git could not keep your uncommitted changes while restoring:</p>
        <pre class="git-text">{trimEnd(gitText)}</pre>
        <p>Restoring anyway sets every file to {shortSha}. Uncommitted changes are lost.</p>
      </>
    ),
  });
}
