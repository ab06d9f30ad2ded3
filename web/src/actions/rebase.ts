// Rebase the current branch onto another, plan and run an interactive rebase, and give reworded
// commits their new subjects where the rebase stops at them.

import { api, CommitEntry, OpResult, RebaseAction } from "../bridge";
import type { Repo } from "../repo";
import type { Reword } from "../logic/rebase-plan";
import { currentBranch, isRebasing, withBackupNote } from "../logic/git-rules";
import { planStoppedOnConflict, stoppedOnConflicts } from "../logic/git-messages";
import { ops, PendingReword, setPendingRewords } from "../ops-state";
import { toast } from "../toasts";
import { askRebase } from "../components/dialogs/rebase";
import { openFirstConflict, operationOver } from "./conflicts";

export async function rebaseOnto(repo: Repo, upstream: string): Promise<void> {
  const branch = currentBranch(repo.state);
  if (!(await askRebase(branch, upstream))) return;
  const done = await repo.run("Rebase", async () => withBackupNote(branch, await api.rebaseBranch(repo.path, upstream)), {
    success: `Rebased ${branch ?? "HEAD"} onto ${upstream}`,
    failure: (m) => (stoppedOnConflicts(m) ? "The rebase stopped on conflicts: resolve them, then Continue" : `Could not rebase onto ${upstream}`),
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

export async function startInteractiveRebase(repo: Repo, target: string, actions: RebaseAction[], rewords: Reword[] = []): Promise<boolean> {
  const branch = currentBranch(repo.state);
  // How to know a reworded commit when the rebase stops at it: author, author time, subject.
  const pending: PendingReword[] = [];
  for (const r of rewords) {
    const d = await api.getCommitDetails(repo.path, r.sha);
    if ("sha" in d) pending.push({ email: d.author_email, time: d.timestamp, subject: d.subject, body: d.body, newSubject: r.newSubject });
  }
  setPendingRewords(repo, pending);
  const ok = await repo.run(
    "Interactive rebase",
    async () => withBackupNote(branch, await api.executeInteractiveRebase(repo.path, target, actions)),
    {
      success: "Interactive rebase done",
      quiet: pending.length > 0,
      failure: (m) => (planStoppedOnConflict(m) ? "The rebase stopped on a conflict: resolve it, then Continue" : "The interactive rebase failed; nothing was changed"),
    },
  );
  if (!ok) {
    if (!openFirstConflict(repo)) setPendingRewords(repo, []);
    return false;
  }
  await afterRebaseStep(repo, pending.length > 0 ? "Interactive rebase done" : null);
  return ok;
}

// After the rebase went on (started or continued): give reworded commits their new subjects
// where it stopped at them, then say where things stand.
export async function afterRebaseStep(repo: Repo, doneTitle: string | null): Promise<void> {
  await applyRewords(repo);
  if (openFirstConflict(repo)) return;
  if (isRebasing(repo.state)) {
    toast("info", "The rebase stopped for editing", "Change the commit (the commit box's Amend replaces it), then press Continue in the banner.");
  } else {
    operationOver(repo);
    setPendingRewords(repo, []);
    if (doneTitle) toast("success", doneTitle);
  }
}

async function applyRewords(repo: Repo): Promise<void> {
  let pending = ops.state.rewords[repo.path] ?? [];
  // Whether the rebase stopped is asked of the repository itself below: the view's own copy of
  // the repository info may not have caught up with the step that just ran.
  if (!pending.length) return;
  await repo.run(
    "Reword",
    async (): Promise<OpResult> => {
      for (;;) {
        const info = await api.getRepoInfo(repo.path);
        if (!info.valid || !info.is_rebasing) return [true, ""];
        const status = await api.getStatusFiles(repo.path);
        if (status.unstaged.some((f) => f.status === "C")) return [true, ""];
        const head = await api.getCommitDetails(repo.path, "HEAD");
        if (!("sha" in head)) return [true, ""];
        const i = pending.findIndex((p) => p.email === head.author_email && p.time === head.timestamp && p.subject === head.subject);
        if (i < 0) return [true, ""]; // a stop the plan asked for with "edit"
        const amended = await api.commit(repo.path, pending[i].newSubject, head.body, true);
        if (!amended[0]) return amended;
        pending = pending.filter((_, k) => k !== i);
        setPendingRewords(repo, pending);
        const went = await api.continueRebase(repo.path);
        if (!went[0]) return went;
      }
    },
    {
      quiet: true,
      failure: (m) => (stoppedOnConflicts(m) ? "The rebase stopped on conflicts: resolve them, then Continue" : "Could not give a commit its new subject"),
    },
  );
}
