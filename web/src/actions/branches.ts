// Checkout, create, delete and merge branches; reset the current branch to a commit and restore
// it from its backup branch. Merge and reset save the branch tip first (see withBackupNote).

import { api, Backup, Reply } from "../bridge";
import type { Repo, RunOptions } from "../repo";
import { toast } from "../toasts";
import { conflictedCount, currentBranch, localBranchExists, localNameOfRemote, mergeMessage, uncommittedCount, withBackupNote } from "../logic/git-rules";
import { rememberStopped } from "../ops-state";
import { openFirstConflict } from "./conflicts";
import { localChangesFailure, localChangesOptions, withAutostash } from "./daily";
import {
  askCreateBranch, askDeleteAnyway, askDeleteBranch, askMerge, askReset, askRestore, askRestoreDiscarding, ResetChoice,
} from "../components/dialogs/branches";

// `onSuccess` words the success differently and offers what follows (a tag's detached HEAD).
export function checkout(repo: Repo, name: string, onSuccess: Pick<RunOptions, "success" | "note" | "offer"> = {}): Promise<boolean> {
  return repo.run("Checkout", () => api.checkoutBranch(repo.path, name), {
    success: onSuccess.success ?? `Checked out ${name}`,
    failure: (_m, outcome) => (outcome === "local_changes" ? `Your changes are in the way of ${name}` : `Could not check out ${name}`),
    note: (m, outcome) => (outcome === "local_changes"
      ? `Some changed files are different on ${name}. Stash them and switch (they are applied again there), or bring them along (git merges them into ${name}'s files).`
      : typeof onSuccess.note === "function" ? onSuccess.note(m, outcome) : onSuccess.note),
    offer: (ok, outcome) => (ok ? onSuccess.offer?.(ok, outcome) ?? [] : outcome === "local_changes" ? [
      { label: "Stash and switch", testid: "toast-stash-and-switch", run: () => void stashAndSwitch(repo, name) },
      { label: "Bring the changes along", testid: "toast-bring-changes", run: () => void switchBringingChanges(repo, name) },
    ] : []),
  });
}

// Switches past the changes in the way. When taking them along conflicts, they are kept in the
// stash (the engine says where), and the banner offers the conflicts like those of any stash
// applied.
async function switchWithChanges(repo: Repo, name: string, label: string, op: () => Promise<Reply>): Promise<void> {
  const done = await repo.run(label, op, {
    success: `Switched to ${name} with your changes`,
    failure: (_m, outcome) => (outcome === "conflicts" ? `Switched to ${name}; your changes conflict with it` : `Could not switch to ${name}`),
  });
  if (!done && openFirstConflict(repo)) rememberStopped(repo, { kind: "stash", source: `Your changes carried to ${name}`, headSha: repo.state.headSha });
}

export const stashAndSwitch = (repo: Repo, name: string) =>
  switchWithChanges(repo, name, "Stash and switch", () => api.stashAndCheckout(repo.path, name));
// git's "checkout --merge": the changes merged into the other branch's files.
export const switchBringingChanges = (repo: Repo, name: string) =>
  switchWithChanges(repo, name, "Switch", () => api.checkoutBringingChanges(repo.path, name));

// A remote branch becomes a local branch of the same name that tracks it (git sets up the
// tracking when a branch starts at a remote-tracking branch).
export async function checkoutRemote(repo: Repo, remoteRef: string): Promise<void> {
  const local = localNameOfRemote(remoteRef);
  if (localBranchExists(repo.state, local)) {
    await checkout(repo, local);
    return;
  }
  await repo.run(
    "Checkout",
    async () => {
      const created = await api.createBranch(repo.path, local, remoteRef);
      if (!created.result[0]) return created;
      return api.checkoutBranch(repo.path, local);
    },
    { success: `Checked out ${local}, tracking ${remoteRef}`, failure: `Could not check out ${remoteRef}` },
  );
}

export async function createBranch(repo: Repo, start?: { ref: string; label: string }): Promise<void> {
  const startLabel = start?.label ?? "the current commit";
  const values = await askCreateBranch(startLabel);
  if (!values) return;
  const name = values.name.trim();
  if (!name) {
    toast("error", "A branch needs a name");
    return;
  }
  await repo.run(
    "Create branch",
    async () => {
      const created = await api.createBranch(repo.path, name, start?.ref ?? null);
      if (!created.result[0] || !values.checkout) return created;
      return api.checkoutBranch(repo.path, name);
    },
    { success: values.checkout ? `Created and checked out ${name}` : `Created ${name} at ${startLabel}`, failure: `Could not create ${name}` },
  );
}

export async function deleteBranch(repo: Repo, name: string): Promise<void> {
  if (!(await askDeleteBranch(name))) return;
  let answer = null as Reply | null;
  const deleted = await repo.run(
    "Delete branch",
    async () => (answer = await api.deleteBranch(repo.path, name, false)),
    { success: `Deleted ${name}`, failure: (_m, outcome) => (outcome === "not_fully_merged" ? `${name} is not fully merged` : `Could not delete ${name}`) },
  );
  if (deleted || !answer || answer.outcome !== "not_fully_merged") return;
  const upstream = repo.state.sidebar?.branches.find((b) => b.name === name)?.upstream ?? null;
  if (await askDeleteAnyway(name, answer.result[1], { upstream, head: currentBranch(repo.state) ?? "HEAD" })) {
    await repo.run("Delete branch", () => api.deleteBranch(repo.path, name, true), { success: `Deleted ${name}` });
  }
}

export async function mergeBranch(repo: Repo, source: string): Promise<void> {
  const target = currentBranch(repo.state);
  const values = await askMerge(source, target ?? "HEAD", { verb: "merge", start: () => api.previewMerge.start(repo.path, source) });
  if (!values) return;
  const option = values.option;
  const squash = option === "--squash";
  const merged = await repo.run("Merge", async () => withBackupNote(target, await api.mergeBranch(repo.path, source, option)), {
    success: squash ? `Squashed ${source}: commit the staged result` : `Merged ${source} into ${target ?? "HEAD"}`,
    failure: (m, outcome) => (outcome === "conflicts" ? "The merge stopped on conflicts: resolve them, then Continue"
      : localChangesFailure("merge", `Could not merge ${source}`)(m, outcome)),
    ...localChangesOptions("merge", () =>
      withAutostash(repo, "Merge", "merge", async () => withBackupNote(target, await api.mergeBranch(repo.path, source, option, true)))),
  });
  // git prepares a merge's message itself (Continue uses it); a squash merge is committed from
  // the commit box.
  if (squash && !repo.state.commitSubject.trim() && (merged || conflictedCount(repo.state) > 0)) {
    repo.store.set({ commitSubject: mergeMessage(source, target, true) });
  }
  if (!merged && openFirstConflict(repo) && squash) {
    rememberStopped(repo, { kind: "merge", source, squash, headSha: repo.state.headSha });
  }
}

export async function resetTo(repo: Repo, commit: { sha: string; short_sha: string; subject: string }, mode: ResetChoice): Promise<void> {
  const branch = currentBranch(repo.state);
  if (!(await askReset(branch ?? "HEAD", commit, mode, uncommittedCount(repo.state)))) return;
  await repo.run("Reset", async () => withBackupNote(currentBranch(repo.state), await api.resetBranch(repo.path, commit.sha, mode)), {
    success: `Reset ${branch ?? "HEAD"} to ${commit.short_sha}`,
  });
}

// Back to one of the branch's backups (the newest first). "--keep" keeps uncommitted changes and
// refuses (changing nothing) when one of them is in a file the restore would have to change; then
// the user may choose to discard them. The restore itself saves the tip first, so it can be undone
// the same way.
export async function restoreBackup(repo: Repo, branch: string): Promise<void> {
  let backups: Backup[];
  try {
    backups = await api.getBackups(repo.path, branch);
  } catch (error) {
    toast("error", `Could not list the backups of ${branch}`, String(error));
    return;
  }
  if (!backups.length) {
    toast("error", `There is no backup of ${branch}`);
    return;
  }
  const chosen = await askRestore(branch, backups);
  if (!chosen) return;
  const short = chosen.sha.slice(0, 7);
  let kept = null as Reply | null;
  const done = await repo.run("Restore", async () => (kept = await api.resetBranch(repo.path, chosen.sha, "--keep")), {
    success: `Restored ${branch} to ${short}`,
    failure: (_m, outcome) => (outcome === "backup_failed" ? `Could not restore ${branch}` : `Could not restore ${branch} while keeping your changes`),
  });
  if (done || !kept || kept.outcome === "backup_failed") return;
  if (await askRestoreDiscarding(short, kept.result[1])) {
    await repo.run("Restore", () => api.resetBranch(repo.path, chosen.sha, "--hard"), { success: `Restored ${branch} to ${short}` });
  }
}
