// Continue or abort whatever stopped half-way. What stopped is what the repository reports
// (get_repo_info's operation and conflicted_count); git itself continues and aborts a merge,
// rebase, cherry-pick or revert. Conflicts git keeps no operation for (a stash apply, a squash
// merge) are undone by putting the files back to HEAD; a squash merge goes on by committing.

import { api } from "../bridge";
import type { Repo } from "../repo";
import type { RepoState } from "../repo-state";
import { currentBranch, gitContinues, StoppedKind, stoppedKind } from "../logic/git-rules";
import { ops } from "../ops-state";
import { askAbortStopped } from "../components/dialogs/rebase";
import { commitNow } from "./committing";
import { openFirstConflict, operationOver } from "./conflicts";
import { afterRebaseStep } from "./rebase";

export function stoppedKindOf(repo: Repo, state: RepoState): StoppedKind {
  return stoppedKind(state, ops.state.stopped[repo.path]);
}

const names: Record<string, string> = { merge: "merge", rebase: "rebase", "cherry-pick": "cherry-pick", revert: "revert", am: "patch" };

export async function continueOperation(repo: Repo): Promise<void> {
  const kind = stoppedKindOf(repo, repo.state);
  if (!gitContinues(kind)) {
    // A squash merge has no git operation: its result is committed like any staged change.
    if (kind === "conflicts") {
      repo.store.set({ amend: false });
      await commitNow(repo, false);
      if (stoppedKindOf(repo, repo.state) === null) operationOver(repo);
    }
    return;
  }
  const name = names[kind];
  const ok = await repo.run(`Continue ${name}`, () => api.continueOperation(repo.path), {
    quiet: kind === "rebase",
    success: `The ${name} is complete`,
    failure: (_m, outcome) => (outcome === "conflicts" ? `The ${name} stopped on conflicts again` : `Could not continue the ${name}`),
  });
  if (openFirstConflict(repo)) return;
  if (kind === "rebase" && ok) {
    const branch = currentBranch(repo.state);
    await afterRebaseStep(repo, `The rebase is complete${branch ? ` on ${branch}` : ""}`);
    return;
  }
  if (stoppedKindOf(repo, repo.state) === null) {
    operationOver(repo);
    if (kind === "merge") repo.store.set({ commitSubject: "", commitBody: "" });
  }
}

// The step that stopped has nothing left to commit (get_repo_info's can_skip): git leaves that
// commit out and goes on with the rest, as its --skip does.
export async function skipOperation(repo: Repo): Promise<void> {
  const kind = stoppedKindOf(repo, repo.state);
  if (!gitContinues(kind)) return;
  const name = names[kind];
  const ok = await repo.run("Skip this commit", () => api.skipOperation(repo.path), {
    quiet: kind === "rebase",
    success: `The commit was skipped and the ${name} is complete`,
    failure: (_m, outcome) => (outcome === "conflicts" ? `The ${name} stopped on conflicts again` : "Could not skip this commit"),
  });
  if (openFirstConflict(repo)) return;
  if (kind === "rebase" && ok) {
    const branch = currentBranch(repo.state);
    await afterRebaseStep(repo, `The rebase is complete${branch ? ` on ${branch}` : ""}`);
    return;
  }
  if (stoppedKindOf(repo, repo.state) === null) {
    operationOver(repo);
    repo.store.set({ commitSubject: "", commitBody: "" });
  }
}

export async function abortOperation(repo: Repo): Promise<void> {
  const kind = stoppedKindOf(repo, repo.state);
  if (!kind || !(await askAbortStopped(kind))) return;
  const done = gitContinues(kind)
    ? await repo.run(`Abort ${names[kind]}`, () => api.abortOperation(repo.path), { success: `The ${names[kind]} was aborted` })
    : // "reset --merge" to HEAD: the index and the files the apply or merge touched go back to HEAD,
      // other changes in the files stay. Nothing staged before is lost: a stash apply over staged
      // work is refused, and git refuses a merge over it.
      await repo.run(kind === "stash" ? "Undo stash apply" : "Drop conflicted changes", () => api.resetBranch(repo.path, "HEAD", "--merge"), {
        success: kind === "stash" ? "The stash apply was undone" : "The conflicted changes were dropped",
      });
  if (done) {
    operationOver(repo);
    if (kind !== "rebase") repo.store.set({ commitSubject: "", commitBody: "" });
  }
}
