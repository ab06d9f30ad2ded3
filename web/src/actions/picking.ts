// Cherry-pick commits onto the current branch and revert a commit. A stop on conflicts shows in
// the banner of the stopped operation, with the conflict editor and continue/abort.

import { api, CommitEntry } from "../bridge";
import type { Repo } from "../repo";
import { askRevertMerge } from "../components/dialogs/tags";
import { openFirstConflict } from "./conflicts";

export async function cherryPick(repo: Repo, commits: CommitEntry[]): Promise<void> {
  const what = commits.length === 1 ? commits[0].short_sha : `${commits.length} commits`;
  const done = await repo.run("Cherry-pick", () => api.cherryPick(repo.path, commits.map((c) => c.sha)), {
    success: `Cherry-picked ${what}`,
    failure: `Cherry-pick of ${what} stopped`,
  });
  if (!done) openFirstConflict(repo);
}

export async function revertCommit(repo: Repo, commit: CommitEntry): Promise<void> {
  let mainline: number | null = null;
  if (commit.parents.length > 1) {
    mainline = await askRevertMerge(commit.short_sha, commit.parents.map((p) => p.slice(0, 7)));
    if (mainline === null) return;
  }
  const done = await repo.run("Revert", () => api.revertCommit(repo.path, commit.sha, mainline), {
    success: `Reverted ${commit.short_sha}`,
    failure: `Revert of ${commit.short_sha} stopped`,
  });
  if (!done) openFirstConflict(repo);
}
