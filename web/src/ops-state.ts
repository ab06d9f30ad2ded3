// State of the operation overlays: the interactive rebase planner, the conflict editor, the
// clone dialog, the keyboard help, and what the page remembers about conflicts git keeps no
// operation for (a stash apply, a squash merge).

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

export interface OpsState {
  planner: PlannerOptions | null;
  conflict: ConflictOptions | null;
  clone: boolean;
  help: boolean;
  palette: boolean; // the command palette
  stopped: Record<string, StoppedOp>; // by repository path
}

export const ops = new Store<OpsState>({ planner: null, conflict: null, clone: false, help: false, palette: false, stopped: {} });

export function rememberStopped(repo: Repo, op: StoppedOp | null): void {
  ops.set((s) => {
    const stopped = { ...s.stopped };
    if (op) stopped[repo.path] = op;
    else delete stopped[repo.path];
    return { stopped };
  });
}

export function openConflictEditor(repo: Repo, file: string): void {
  ops.set({ conflict: { repo, file } });
}
