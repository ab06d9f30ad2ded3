// Continue or abort whatever stopped half-way: a rebase, a merge, or a stash apply on conflicts.

import { api } from "../bridge";
import type { Repo } from "../repo";
import type { RepoState } from "../repo-state";
import { currentBranch, isRebasing, StoppedKind, stoppedKind } from "../logic/git-rules";
import { stoppedOnConflicts } from "../logic/git-messages";
import { ops, setPendingRewords } from "../ops-state";
import { askAbortMerge, askAbortRebase } from "../components/dialogs/rebase";
import { commitNow } from "./committing";
import { openFirstConflict, operationOver } from "./conflicts";
import { afterRebaseStep } from "./rebase";

export function stoppedKindOf(repo: Repo, state: RepoState): StoppedKind {
  return stoppedKind(state, ops.state.stopped[repo.path]);
}

export async function continueOperation(repo: Repo): Promise<void> {
  const kind = stoppedKindOf(repo, repo.state);
  if (kind === "rebase") {
    const ok = await repo.run("Continue rebase", () => api.continueRebase(repo.path), {
      quiet: true,
      failure: (m) => (stoppedOnConflicts(m) ? "The rebase stopped on conflicts again" : "Could not continue the rebase"),
    });
    if (openFirstConflict(repo)) return;
    const branch = currentBranch(repo.state);
    if (ok) await afterRebaseStep(repo, `The rebase is complete${branch ? ` on ${branch}` : ""}`);
    else if (!isRebasing(repo.state)) operationOver(repo);
    return;
  }
  // A merge goes on by committing it: git records both parents.
  const remembered = ops.state.stopped[repo.path];
  if (!repo.state.commitSubject.trim()) {
    repo.store.set({ commitSubject: remembered ? `Merge branch '${remembered.source}'` : "Merge" });
  }
  repo.store.set({ amend: false });
  await commitNow(repo, false);
  if (repo.state.headSha !== remembered?.headSha) operationOver(repo);
}

export async function abortOperation(repo: Repo): Promise<void> {
  const kind = stoppedKindOf(repo, repo.state);
  if (kind === "rebase") {
    if (!(await askAbortRebase())) return;
    if (await repo.run("Abort rebase", () => api.abortRebase(repo.path), { success: "The rebase was aborted" })) {
      operationOver(repo);
      setPendingRewords(repo, []);
    }
    return;
  }
  // No bridge operation runs "merge --abort"; "reset --merge" to HEAD is what it does: the index
  // and the files the merge touched go back to HEAD, other uncommitted changes stay.
  const stash = kind === "stash";
  if (!(await askAbortMerge(stash))) return;
  const done = await repo.run(stash ? "Undo stash apply" : "Abort merge", () => api.resetBranch(repo.path, "HEAD", "--merge"), {
    success: stash ? "The stash apply was undone" : "The merge was aborted",
  });
  if (done) {
    operationOver(repo);
    repo.store.set({ commitSubject: "", commitBody: "" });
  }
}
