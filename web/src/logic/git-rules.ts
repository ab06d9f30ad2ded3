// What the page concludes from a repository's state: the current branch, its backup branch,
// the files in conflict, which operation stopped half-way. Pure functions, tested without a window.

import type { OpResult } from "../bridge";
import type { RepoState } from "../repo-state";
import { filePathOf } from "./files";

type Known = Pick<RepoState, "info" | "sidebar" | "status" | "headSha">;

export function currentBranch(state: Pick<RepoState, "info">): string | null {
  const info = state.info;
  if (!info || !info.valid || info.current_branch === "HEAD" || !info.current_branch) return null;
  return info.current_branch;
}

export function isRebasing(state: Pick<RepoState, "info">): boolean {
  return !!(state.info?.valid && state.info.is_rebasing);
}

// Merge, reset and rebase first save the branch tip in "backup/<branch>" (a backup branch is its
// own backup).
export function backupName(branch: string): string {
  return branch.startsWith("backup/") ? branch : `backup/${branch}`;
}

export function hasBackup(state: Pick<Known, "sidebar">, branch: string): boolean {
  const name = backupName(branch);
  return name !== branch && localBranchExists(state, name);
}

export function localBranchExists(state: Pick<Known, "sidebar">, name: string): boolean {
  return (state.sidebar?.branches ?? []).some((b) => b.name === name);
}

// "origin/feature/x" checks out as the local branch "feature/x".
export function localNameOfRemote(remoteRef: string): string {
  const slash = remoteRef.indexOf("/");
  return slash > 0 ? remoteRef.slice(slash + 1) : remoteRef;
}

export function conflictedFiles(state: Pick<Known, "status">): string[] {
  return (state.status?.unstaged ?? []).filter((f) => f.status === "C").map((f) => filePathOf(f));
}

export function uncommittedCount(state: Pick<Known, "status">): number {
  return (state.status?.unstaged.length ?? 0) + (state.status?.staged.length ?? 0);
}

const trimEnd = (text: string) => text.replace(/\s+$/, "");

// An operation's answer with a note on where the previous tip of the branch was saved.
export function withBackupNote(branch: string | null, [ok, message]: OpResult): OpResult {
  if (!branch) return [ok, message];
  const note = `The previous tip of ${branch} is saved as ${backupName(branch)}.`;
  return [ok, message.trim() ? `${trimEnd(message)}\n\n${note}` : note];
}

// What the page remembers about an operation that stopped half-way (git tells about a stopped
// rebase by itself, not about a stopped merge or stash apply).
export interface StoppedOp {
  kind: "merge" | "rebase" | "stash";
  source: string; // the branch merged, the upstream, or the stash entry
  squash?: boolean;
  headSha: string | null; // HEAD when it stopped: a merge is over once HEAD moves
}

export type StoppedKind = "rebase" | "merge" | "stash" | null;

export function stoppedKind(state: Known, remembered: StoppedOp | undefined): StoppedKind {
  if (isRebasing(state)) return "rebase";
  const conflicts = conflictedFiles(state).length > 0;
  // A stopped merge ends with a commit (HEAD moves); a stash apply once nothing is in conflict.
  if (remembered?.kind === "merge" && (conflicts || remembered.headSha === state.headSha)) return "merge";
  if (remembered?.kind === "stash" && conflicts) return "stash";
  return conflicts ? "merge" : null;
}

// The commit message git proposes for a merge, used when the commit box is empty.
export function mergeMessage(source: string, target: string | null, squash: boolean): string {
  return squash ? `Squash merge of branch '${source}'` : `Merge branch '${source}'${target ? ` into ${target}` : ""}`;
}
