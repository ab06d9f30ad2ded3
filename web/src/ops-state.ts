// State of the operation overlays: the interactive rebase planner, the conflict editor, the
// clone dialog, the keyboard help, and what the page remembers about operations that stopped
// half-way (git tells the page about a stopped rebase, not about a stopped merge).

import type { CommitEntry } from "./bridge";
import type { StoppedOp } from "./logic/git-rules";
import type { Repo } from "./repo";
import { Store } from "./store";

export interface PlannerOptions {
  repo: Repo;
  target: string; // what the commits are replayed onto (a branch name or a commit hash)
  targetLabel: string;
  commits: CommitEntry[];
}

export interface ConflictOptions {
  repo: Repo;
  file: string;
}

// A commit the plan rewords, recognised when the rebase stops at it.
export interface PendingReword {
  email: string;
  time: number; // author time: a rebase keeps it
  subject: string;
  body: string;
  newSubject: string;
}

export interface OpsState {
  planner: PlannerOptions | null;
  conflict: ConflictOptions | null;
  clone: boolean;
  help: boolean;
  stopped: Record<string, StoppedOp>; // by repository path
  rewords: Record<string, PendingReword[]>; // by repository path
}

export const ops = new Store<OpsState>({ planner: null, conflict: null, clone: false, help: false, stopped: {}, rewords: {} });

export function rememberStopped(repo: Repo, op: StoppedOp | null): void {
  ops.set((s) => {
    const stopped = { ...s.stopped };
    if (op) stopped[repo.path] = op;
    else delete stopped[repo.path];
    return { stopped };
  });
}

export function setPendingRewords(repo: Repo, list: PendingReword[]): void {
  ops.set((s) => ({ rewords: { ...s.rewords, [repo.path]: list } }));
}

export function openConflictEditor(repo: Repo, file: string): void {
  ops.set({ conflict: { repo, file } });
}
