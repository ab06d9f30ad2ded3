// Cherry-pick commits onto the current branch and revert commits. A stop on conflicts shows in
// the banner of the stopped operation, with the conflict editor and continue/abort.

import { api, CommitEntry } from "../bridge";
import type { Repo } from "../repo";
import { askRevertMerge } from "../components/dialogs/tags";
import { askCherryPick } from "../components/dialogs/rebase";
import { currentBranch } from "../logic/git-rules";
import { oldestFirst } from "../logic/picking";
import { openFirstConflict } from "./conflicts";

// The commits picked in the graph, oldest first (the order cherry-pick applies them in).
export function pickedCommits(repo: Repo): CommitEntry[] {
  const { commits, layout, picking } = repo.state;
  const bySha = new Map(commits.map((c) => [c.sha, c]));
  return oldestFirst(picking.picked, (sha) => layout?.index.get(sha))
    .map((sha) => bySha.get(sha))
    .filter((c): c is CommitEntry => !!c);
}

const named = (commits: CommitEntry[]) => (commits.length === 1 ? commits[0].short_sha : `${commits.length} commits`);

// The picked set has been acted on; leaving it picked would invite doing it twice.
function endPicking(repo: Repo): void {
  repo.store.set({ picking: { picked: [], anchor: null } });
}

export async function cherryPick(repo: Repo, commits: CommitEntry[]): Promise<void> {
  const what = named(commits);
  const shas = commits.map((c) => c.sha);
  if (!(await askCherryPick(what, currentBranch(repo.state) ?? "HEAD",
    { verb: "cherry-pick", start: () => api.previewCherryPick.start(repo.path, shas) }))) return;
  endPicking(repo);
  const done = await repo.run("Cherry-pick", () => api.cherryPick(repo.path, commits.map((c) => c.sha)), {
    success: `Cherry-picked ${what}`,
    failure: `Cherry-pick of ${what} stopped`,
  });
  if (!done) openFirstConflict(repo);
}

// Which parent of a merge stays (git's "mainline"); null when the user cancelled. The parents are
// named by their subjects where the graph has them, since hashes alone mean little.
function askMainline(repo: Repo, merge: CommitEntry): Promise<number | null> {
  const bySha = new Map(repo.state.commits.map((c) => [c.sha, c]));
  return askRevertMerge(merge.short_sha, merge.parents.map((p) => {
    const parent = bySha.get(p);
    return parent ? `${parent.short_sha} ${parent.subject}` : p.slice(0, 7);
  }));
}

export async function revertCommit(repo: Repo, commit: CommitEntry): Promise<void> {
  await revertCommits(repo, [commit]);
}

// Several commits are reverted newest first, each its own revert commit, so every later change is
// taken back before the one it built on; the first that stops (conflicts) ends the run. Merges
// among them are asked about before anything starts.
export async function revertCommits(repo: Repo, commits: CommitEntry[]): Promise<void> {
  const mainlines = new Map<string, number>();
  for (const c of commits) {
    if (c.parents.length < 2) continue;
    const mainline = await askMainline(repo, c);
    if (mainline === null) return;
    mainlines.set(c.sha, mainline);
  }
  endPicking(repo);
  for (const c of [...commits].reverse()) {
    const done = await repo.run("Revert", () => api.revertCommit(repo.path, c.sha, mainlines.get(c.sha) ?? null), {
      success: `Reverted ${c.short_sha}`,
      failure: `Revert of ${c.short_sha} stopped`,
    });
    if (!done) {
      openFirstConflict(repo);
      return;
    }
  }
}
