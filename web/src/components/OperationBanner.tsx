// The banner over a repository whose rebase, merge, cherry-pick or revert stopped half-way, or
// that has files in conflict: what is going on, the
// files still in conflict (each opens the conflict editor), Continue (or Skip this commit, when
// the step that stopped has nothing left to commit) and Abort.

import type { Repo } from "../repo";
import type { RepoState } from "../repo-state";
import { abortOperation, continueOperation, skipOperation, stoppedKindOf } from "../actions/stopped";
import { conflictedFiles, currentBranch } from "../logic/git-rules";
import { openConflictEditor, ops } from "../ops-state";
import { useStore } from "../store";
import { WarnIcon } from "./Icons";

export function OperationBanner({ repo, state }: { repo: Repo; state: RepoState }) {
  const { stopped } = useStore(ops);
  const kind = stoppedKindOf(repo, state);
  if (!kind) return null;
  const files = conflictedFiles(state);
  const busy = state.busy !== null;
  const remembered = stopped[repo.path];
  const branch = currentBranch(state);
  // Nothing left to commit in the step that stopped (the change is already on the branch, or its
  // conflict was resolved to the branch's own version): git can only leave it out.
  const skip = state.info?.valid === true && state.info.can_skip === true && !files.length;
  let title: string;
  let text: string;
  // A rebase's Continue leaves such a step out itself; a cherry-pick's or revert's cannot.
  const continues = kind !== "stash" && !(skip && kind !== "rebase");
  // git am applies patches: that is the word the user knows it by.
  const label = kind === "am" ? "patch" : kind;
  if (skip) {
    title = kind === "rebase" ? "Nothing left to commit in this rebase step" : `Nothing left to commit in this ${label}`;
    text = kind === "rebase"
      ? "The commit's change is already on the branch: Continue or Skip this commit leaves it out. Abort puts the branch back where it was."
      : `The commit's change is already on the branch. Skip this commit to go on; Abort takes the whole ${label} back.`;
  } else if (kind === "rebase") {
    title = files.length ? "Rebase stopped on conflicts" : "Rebase stopped";
    text = files.length
      ? "Resolve each file, then Continue. Abort puts the branch back where it was."
      : "Nothing is in conflict. Make any change you want (Amend replaces the current commit), then Continue.";
  } else if (kind === "stash") {
    title = `${remembered?.source ?? "The stash"} applied with conflicts`;
    text = "Resolve each file; the stash entry is kept until you drop it.";
  } else if (kind === "merge") {
    title = files.length ? "Merge stopped on conflicts" : "Merge ready to commit";
    text = files.length
      ? `Resolve each file, then Continue commits the merge${branch ? ` into ${branch}` : ""}.`
      : "Every conflict is resolved. Continue commits the merge with the message git prepared.";
  } else if (kind === "am") {
    title = files.length ? "The patch stopped on conflicts" : "The patch did not apply";
    text = files.length
      ? "Resolve each file, then Continue commits the patch. Skip leaves this patch out; Abort puts the branch back where it was."
      : "Make the patch's change yourself and Continue, Skip this patch, or Abort to put the branch back where it was.";
  } else if (kind === "cherry-pick" || kind === "revert") {
    title = files.length ? `The ${kind} stopped on conflicts` : `The ${kind} is ready to commit`;
    text = files.length ? "Resolve each file, then Continue. Abort puts the branch back where it was." : `Continue commits the ${kind}.`;
  } else {
    title = files.length ? "Files in conflict" : "Conflicts resolved";
    text = files.length
      ? `Resolve each file, then commit the result from the commit box${remembered?.squash ? ` (the squash of ${remembered.source})` : ""}.`
      : "Commit the result from the commit box.";
  }
  return (
    <div class={`op-banner${files.length ? " has-conflicts" : ""}`} data-testid="operation-banner" data-kind={kind}>
      <WarnIcon size={16} />
      <div class="op-banner-text">
        <div class="op-banner-title" data-testid="operation-banner-title">{title}</div>
        <div class="op-banner-detail">{text}</div>
        {files.length > 0 && (
          <div class="op-banner-files" data-testid="conflict-files">
            {files.map((f) => (
              <button key={f} class="conflict-chip" data-testid="conflict-file-chip" data-path={f} title={`Resolve ${f}`}
                onClick={() => openConflictEditor(repo, f)}>
                <span class="status status-conflict">C</span>{f}
              </button>
            ))}
          </div>
        )}
      </div>
      <div class="op-banner-actions">
        {skip && (
          <button class={`btn ${continues ? "" : "btn-primary"}`} disabled={busy} data-testid="operation-skip" title={`git ${kind} --skip`}
            onClick={() => void skipOperation(repo)}>
            Skip this commit
          </button>
        )}
        {continues && (
          <button class="btn btn-primary" disabled={busy || files.length > 0} data-testid="operation-continue"
            title={files.length ? "Resolve every conflicted file first" : kind === "conflicts" ? "Commit the staged result" : `git ${kind} --continue`}
            onClick={() => void continueOperation(repo)}>
            Continue
          </button>
        )}
        <button class="btn btn-danger-outline" disabled={busy} data-testid="operation-abort" onClick={() => void abortOperation(repo)}>
          {kind === "stash" ? "Undo apply" : "Abort"}
        </button>
      </div>
    </div>
  );
}
