// What the page concludes from a repository's state: the current branch, its backup branch,
// the files in conflict, which operation stopped half-way. Pure functions, tested without a window.

import type { OpResult, Reply, StoppedOperation } from "../bridge";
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

export function conflictedCount(state: Pick<RepoState, "info">): number {
  return state.info?.valid ? state.info.conflicted_count : 0;
}

// History changes first save the branch tip as a backup; "backup/<branch>" names the newest.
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

// An operation's answer with a note on where the previous tip of the branch was saved; none when
// the engine refused the change because the backup could not be written.
export function withBackupNote(branch: string | null, reply: Reply<OpResult>): Reply<OpResult> {
  const [ok, message] = reply.result;
  if (!branch || reply.outcome === "backup_failed") return reply;
  const note = `The previous tip of ${branch} is saved as ${backupName(branch)}.`;
  const noted = message.trim() ? `${trimEnd(message)}\n\n${note}` : note;
  return { ...reply, result: [ok, noted] };
}

// What the page remembers about an operation that stopped half-way and that git keeps no state
// of: a stash apply or a squash merge that stopped on conflicts.
export interface StoppedOp {
  kind: "merge" | "stash";
  source: string; // the branch merged or the stash entry
  squash?: boolean;
  headSha: string | null; // HEAD when it stopped
}

// What is stopped: what git reports (merge, rebase, cherry-pick, revert); otherwise conflicted
// files left by a stash apply ("stash") or by a squash merge or anything else ("conflicts").
export type StoppedKind = StoppedOperation | "stash" | "conflicts" | null;

export function stoppedKind(state: Known, remembered: StoppedOp | undefined): StoppedKind {
  const info = state.info;
  if (!info?.valid) return null;
  // A bisect is no stop: it has a banner of its own.
  if (info.operation && info.operation !== "bisect") return info.operation;
  if (info.conflicted_count === 0) return null;
  return remembered?.kind === "stash" ? "stash" : "conflicts";
}

// Stopped operations git itself continues and aborts (continue_operation, abort_operation).
export function gitContinues(kind: StoppedKind): kind is StoppedOperation {
  return kind === "merge" || kind === "rebase" || kind === "cherry-pick" || kind === "revert" || kind === "am";
}

// The commit message git proposes for a merge, used when the commit box is empty.
export function mergeMessage(source: string, target: string | null, squash: boolean): string {
  return squash ? `Squash merge of branch '${source}'` : `Merge branch '${source}'${target ? ` into ${target}` : ""}`;
}
