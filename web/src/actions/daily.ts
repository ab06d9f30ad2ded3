// The daily work beyond the first version: renaming a branch, pushing one to another remote or
// name, deleting a remote branch, fetching every remote; pull, merge and rebase past local
// changes (put aside and brought back); worktrees and submodules; a new repository and the
// identity commits are made with.

import { api, Outcome, Reply } from "../bridge";
import type { Repo, RunOptions } from "../repo";
import { toast, ToastAction } from "../toasts";
import { runWatched } from "../remote-ops";
import { saveSetting, settingValue } from "../settings-file";
import { openFirstConflict } from "./conflicts";
import { rememberStopped } from "../ops-state";
import { openRepository } from "./tabs";
import {
  askAddWorktree, askDeleteRemoteBranch, askIdentity, askPushBranch, askRemoveWorktreeAnyway, askRenameBranch,
} from "../components/dialogs/daily";

export async function renameBranch(repo: Repo, name: string): Promise<void> {
  const next = await askRenameBranch(name);
  if (!next || next === name) return;
  await repo.run("Rename branch", () => api.renameBranch(repo.path, name, next), {
    success: `Renamed ${name} to ${next}`,
    failure: `Could not rename ${name}`,
  });
}

// The remotes as the side panel knows them, from their branches.
function remoteNames(repo: Repo): string[] {
  return [...new Set((repo.state.sidebar?.remotes ?? []).map((r) => (r.indexOf("/") > 0 ? r.slice(0, r.indexOf("/")) : r)))];
}

export async function pushBranchTo(repo: Repo, branch: string): Promise<void> {
  const remotes = remoteNames(repo);
  if (!remotes.length) {
    toast("error", "This repository has no remote", "Add one in the side panel first.");
    return;
  }
  const values = await askPushBranch(branch, remotes);
  if (!values) return;
  const target = `${values.remote}/${values.remoteBranch}`;
  await repo.run("Push", () => runWatched(repo.path, "Push", () =>
    api.pushBranch.start(repo.path, values.remote, branch, values.remoteBranch === branch ? null : values.remoteBranch, values.setUpstream)), {
    success: values.setUpstream ? `Pushed ${branch} to ${target}; it tracks it now` : `Pushed ${branch} to ${target}`,
    failure: (_m, outcome) => (outcome === "push_rejected" ? `${target} has commits ${branch} lacks` : `Could not push ${branch}`),
  });
}

export async function deleteRemoteBranch(repo: Repo, remoteRef: string): Promise<void> {
  const slash = remoteRef.indexOf("/");
  if (slash <= 0) return;
  const remote = remoteRef.slice(0, slash);
  const branch = remoteRef.slice(slash + 1);
  if (!(await askDeleteRemoteBranch(remote, branch))) return;
  await repo.run("Delete remote branch", () => runWatched(repo.path, "Delete", () => api.deleteRemoteBranch.start(repo.path, remote, branch)), {
    success: `Deleted ${branch} on ${remote}`,
    failure: `Could not delete ${branch} on ${remote}`,
  });
}

// Fetch all prunes when the user chose so once for all (the setting), or asks this time.
export const PRUNE_ALWAYS_SETTING = "fetch_prune_always";
export const pruneAlways = () => settingValue(PRUNE_ALWAYS_SETTING) === true;
export const setPruneAlways = (on: boolean) => saveSetting(PRUNE_ALWAYS_SETTING, on);

export async function fetchAll(repo: Repo, prune = pruneAlways()): Promise<boolean> {
  return repo.run("Fetch", () => runWatched(repo.path, "Fetch", () => api.fetchAll.start(repo.path, prune)), {
    success: prune ? "Fetched every remote, and pruned" : "Fetched every remote",
  });
}

// ---- past local changes ---------------------------------------------------------------------

// What a pull, merge or rebase answers about local changes: refused because of them (an offer
// to put them aside and try again), or done with them kept in the stash (its conflicts opened).
export function localChangesOptions(verb: string, again: () => Promise<unknown>): Pick<RunOptions, "note" | "offer"> {
  return {
    note: (_m, outcome) => (outcome === "local_changes"
      ? `Your uncommitted changes are in the way of the ${verb}. Quorvel can put them in the stash, ${verb}, and bring them back.`
      : outcome === "autostash_conflicts"
        ? `The ${verb} is done. Your changes are kept in the stash (named below); the files that conflict are marked for you to resolve.`
        : undefined),
    offer: (ok, outcome): ToastAction[] => (!ok && outcome === "local_changes"
      ? [{ label: `Stash, then ${verb}, then restore`, testid: "toast-autostash", run: () => void again() }] : []),
  };
}

export function localChangesFailure(verb: string, fallback: string) {
  return (_m: string, outcome: Outcome | null) =>
    outcome === "local_changes" ? `Your changes are in the way of the ${verb}`
      : outcome === "autostash_conflicts" ? `Your changes do not apply cleanly after the ${verb}` : fallback;
}

// Runs `op` once with autostash, then opens the first conflict of changes that did not apply.
export async function withAutostash(repo: Repo, label: string, verb: string, op: () => Promise<Reply>): Promise<void> {
  let outcome: Outcome | null = null;
  const done = await repo.run(label, async () => {
    const reply = await op();
    outcome = reply.outcome;
    return reply;
  }, {
    success: `${label} done; your changes are back`,
    failure: localChangesFailure(verb, `Could not ${verb}`),
    note: (_m, outcome) => (outcome === "autostash_conflicts"
      ? `Your changes are kept in the stash (named below); the files that conflict are marked for you to resolve.` : undefined),
  });
  // Changes that did not apply stand as a stash applied with conflicts does: the banner offers
  // their resolution; conflicts of the operation itself are its own stopped state.
  if (!done && openFirstConflict(repo) && outcome === "autostash_conflicts")
    rememberStopped(repo, { kind: "stash", source: `Your changes put aside for the ${verb}`, headSha: repo.state.headSha });
}

// ---- worktrees ------------------------------------------------------------------------------

function siblingFolder(repoPath: string, branch: string): string {
  const base = repoPath.replace(/[\\/]+$/, "");
  const sep = base.includes("\\") && !base.includes("/") ? "\\" : "/";
  const parent = base.slice(0, Math.max(base.lastIndexOf("/"), base.lastIndexOf("\\")));
  const name = base.slice(parent.length + 1);
  return `${parent}${sep}${name}-${branch.replace(/[\\/]/g, "-")}`;
}

export async function addWorktree(repo: Repo, branch: string): Promise<void> {
  const entry = repo.state.sidebar?.branches.find((b) => b.name === branch);
  const busy = !!entry && (entry.is_current || !!entry.worktree);
  const values = await askAddWorktree(branch, siblingFolder(repo.path, branch), busy);
  if (!values) return;
  const made = await repo.run("Add worktree", () => api.addWorktree(repo.path, values.folder, branch, values.newBranch || null), {
    success: `Added the worktree ${values.folder}`,
    failure: "Could not add the worktree",
    offer: (ok) => (ok ? [{ label: "Open it", testid: "toast-open-worktree", run: () => void openRepository(values.folder) }] : []),
  });
  if (made) bumpWorktrees(repo);
}

export async function removeWorktree(repo: Repo, folder: string): Promise<void> {
  let refusal: Reply | null = null;
  const removed = await repo.run("Remove worktree", async () => (refusal = await api.removeWorktree(repo.path, folder, false)), {
    success: `Removed the worktree ${folder}`,
    onFailure: (_m, outcome) => outcome === "local_changes",
  });
  const refused = refusal as Reply | null;
  if (!removed && refused?.outcome === "local_changes" && (await askRemoveWorktreeAnyway(folder, refused.result[1]))) {
    await repo.run("Remove worktree", () => api.removeWorktree(repo.path, folder, true), { success: `Removed the worktree ${folder}` });
  }
  bumpWorktrees(repo);
}

export async function pruneWorktrees(repo: Repo): Promise<void> {
  await repo.run("Prune worktrees", () => api.pruneWorktrees(repo.path), { success: "Forgot the worktrees whose folders are gone" });
  bumpWorktrees(repo);
}

// The side panel's worktree and submodule lists read again after a change made from them.
const listeners = new Set<() => void>();
export function onDailyListsChanged(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
function bumpWorktrees(_repo: Repo): void {
  for (const l of listeners) l();
}

// ---- submodules -----------------------------------------------------------------------------

export async function updateSubmodules(repo: Repo, paths: string[] | null): Promise<void> {
  const one = paths?.length === 1 ? paths[0] : null;
  await repo.run("Update submodules", () => runWatched(repo.path, "Update submodules", () => api.updateSubmodules.start(repo.path, paths, true)), {
    success: one ? `Updated ${one}` : "Updated the submodules",
    failure: one ? `Could not update ${one}` : "Could not update the submodules",
  });
  bumpWorktrees(repo);
}

// ---- starting out ---------------------------------------------------------------------------

// Before a commit: when git knows no name or email, the user gives them once (saved to the
// global git settings) instead of the commit failing. False when the user declined.
// Once git knew both for a repository, it goes on knowing them: later commits there do not ask
// again (a repository's own settings may hold them, so each repository is asked once).
const identityKnown = new Set<string>();
export async function ensureIdentity(repo: Repo): Promise<boolean> {
  if (identityKnown.has(repo.path)) return true;
  let known;
  try {
    known = await api.getUserIdentity(repo.path);
  } catch {
    return true;  // the commit itself says what is wrong
  }
  if (known.name && known.email) {
    identityKnown.add(repo.path);
    return true;
  }
  for (;;) {
    const values = await askIdentity(known);
    if (!values) return false;
    const saved = await api.setUserIdentity(repo.path, values.name, values.email);
    if (saved.result[0]) {
      identityKnown.add(repo.path);
      return true;
    }
    toast("error", "Your name and email were not saved", saved.result[1]);
    known = { name: values.name, email: values.email };
  }
}

