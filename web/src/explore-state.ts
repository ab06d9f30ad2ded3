// The history views that open over a repository: a file's history, blame, and the comparison of
// two commits (or a commit with the working tree). One is open at a time; blame keeps the views
// it stepped back from, so "back" returns to them.

import type { Repo } from "./repo";
import { Store } from "./store";
import { toast } from "./toasts";

export type ExploreView =
  | { kind: "history"; repo: Repo; file: string }
  | { kind: "blame"; repo: Repo; file: string; sha: string | null }
  | { kind: "compare"; repo: Repo; base: string; target: string | null };

export interface ExploreState {
  view: ExploreView | null;
  back: ExploreView[];
}

export const explore = new Store<ExploreState>({ view: null, back: [] });

export function openExplore(view: ExploreView, keepBack = false): void {
  explore.set((s) => ({ view, back: keepBack && s.view ? [...s.back, s.view] : [] }));
}

export const openFileHistory = (repo: Repo, file: string) => openExplore({ kind: "history", repo, file });
export const openBlame = (repo: Repo, file: string, sha: string | null = null, keepBack = false) =>
  openExplore({ kind: "blame", repo, file, sha }, keepBack);
export const openCompare = (repo: Repo, base: string, target: string | null) => openExplore({ kind: "compare", repo, base, target });

export function exploreBack(): void {
  explore.set((s) => (s.back.length ? { view: s.back[s.back.length - 1], back: s.back.slice(0, -1) } : { view: null, back: [] }));
}

export function closeExplore(): void {
  explore.set({ view: null, back: [] });
}

// Shows a commit in the graph (its details below it), reading the history as far as it takes;
// a commit the graph does not show still gets its details.
export async function goToCommit(repo: Repo, sha: string): Promise<void> {
  closeExplore();
  if (/^0+$/.test(sha)) {
    repo.selectChanges();
    return;
  }
  if (!(await repo.revealCommit(sha))) toast("info", "The graph does not show this commit; its details are shown below.");
  void repo.selectCommit(sha);
}
