// Rebase the current branch onto another, and plan and run an interactive rebase: one call that
// also gives reworded commits their new messages.

import { api, CommitEntry } from "../bridge";
import type { Repo } from "../repo";
import { PlanItem, planActions, planRewords } from "../logic/rebase-plan";
import { currentBranch, isRebasing, withBackupNote } from "../logic/git-rules";
import { ops } from "../ops-state";
import { toast } from "../toasts";
import { askRebase } from "../components/dialogs/rebase";
import { openFirstConflict, operationOver } from "./conflicts";
import { localChangesFailure, localChangesOptions, withAutostash } from "./daily";

export async function rebaseOnto(repo: Repo, upstream: string): Promise<void> {
  const branch = currentBranch(repo.state);
  if (!(await askRebase(branch, upstream, { verb: "rebase", start: () => api.previewRebase.start(repo.path, upstream) }))) return;
  const done = await repo.run("Rebase", async () => withBackupNote(branch, await api.rebaseBranch(repo.path, upstream)), {
    success: `Rebased ${branch ?? "HEAD"} onto ${upstream}`,
    failure: (m, outcome) => (outcome === "conflicts" ? "The rebase stopped on conflicts: resolve them, then Continue"
      : localChangesFailure("rebase", `Could not rebase onto ${upstream}`)(m, outcome)),
    ...localChangesOptions("rebase", () =>
      withAutostash(repo, "Rebase", "rebase", async () => withBackupNote(branch, await api.rebaseBranch(repo.path, upstream, true)))),
  });
  if (!done) openFirstConflict(repo);
}

export async function interactiveRebaseOnto(repo: Repo, target: string, targetLabel = target): Promise<void> {
  if (isRebasing(repo.state)) {
    toast("error", "A rebase is already in progress", "Continue or abort it first.");
    return;
  }
  let commits: CommitEntry[];
  try {
    commits = await api.getCommitsForRebase(repo.path, "HEAD", target);
  } catch (error) {
    toast("error", "Could not list the commits to rebase", String(error));
    return;
  }
  if (!commits.length) {
    toast("info", `Nothing to rebase`, `${currentBranch(repo.state) ?? "HEAD"} has no commits that ${targetLabel} does not have.`);
    return;
  }
  ops.set({ planner: { repo, target, targetLabel, commits } });
}

// "From here": the commit itself and everything after it on the current branch.
export function interactiveRebaseFrom(repo: Repo, commit: CommitEntry): Promise<void> {
  if (commit.parents.length === 0) {
    toast("error", "The first commit of a history cannot be rebased here", "Choose a later commit.");
    return Promise.resolve();
  }
  const parent = commit.parents[0];
  return interactiveRebaseOnto(repo, parent, parent.slice(0, 7));
}

export async function startInteractiveRebase(repo: Repo, target: string, items: PlanItem[]): Promise<boolean> {
  const branch = currentBranch(repo.state);
  // A reworded commit keeps its body under the new subject.
  const bodies: Record<string, string> = {};
  for (const r of planRewords(items)) {
    const d = await api.getCommitDetails(repo.path, r.sha);
    if ("sha" in d) bodies[r.sha] = d.body;
  }
  const ok = await repo.run(
    "Interactive rebase",
    async () => withBackupNote(branch, await api.executeInteractiveRebase(repo.path, target, planActions(items, bodies))),
    {
      success: "Interactive rebase done",
      quiet: true,
      failure: (_m, outcome) =>
        outcome === "conflicts" ? "The rebase stopped on a conflict: resolve it, then Continue"
          : outcome === "backup_failed" ? "The interactive rebase did not start"
          : "The interactive rebase failed; nothing was changed",
    },
  );
  if (!ok) {
    openFirstConflict(repo);
    return false;
  }
  await afterRebaseStep(repo, "Interactive rebase done");
  return ok;
}

// After the rebase went on (started or continued): say where things stand.
export async function afterRebaseStep(repo: Repo, doneTitle: string | null): Promise<void> {
  if (openFirstConflict(repo)) return;
  if (isRebasing(repo.state)) {
    toast("info", "The rebase stopped for editing", "Change the commit (the commit box's Amend replaces it), then press Continue in the banner.");
  } else {
    operationOver(repo);
    if (doneTitle) toast("success", doneTitle);
  }
}
