// Fetch, pull and push the current branch (a force push asks first and uses a lease).

import { api } from "../bridge";
import type { Repo } from "../repo";
import { currentBranch } from "../logic/git-rules";
import { askForcePush } from "../components/dialogs/remotes";


export function fetchRepo(repo: Repo) {
  return repo.run("Fetch", () => api.fetch(repo.path), { success: "Fetched" });
}
export function pullRepo(repo: Repo) {
  return repo.run("Pull", () => api.pull(repo.path), {
    success: "Pulled",
    failure: (_m, outcome) =>
      outcome === "conflicts" ? "The pull stopped on conflicts: resolve them, then Continue"
        : outcome === "no_upstream" ? `${currentBranch(repo.state) ?? "HEAD"} has no upstream branch to pull from`
        : "Pull failed",
  });
}

export async function pushRepo(repo: Repo, force = false): Promise<void> {
  if (force && !(await askForcePush(currentBranch(repo.state) ?? "HEAD"))) return;
  const branch = currentBranch(repo.state) ?? "HEAD";
  await repo.run(force ? "Force push" : "Push", () => api.push(repo.path, force), {
    success: (_m, outcome) => (outcome === "upstream_set" ? `Pushed, and set the upstream of ${branch}` : "Pushed"),
    failure: (_m, outcome) =>
      outcome === "push_rejected" ? `The remote refused the push: it has commits ${branch} does not contain (fetch or pull first)`
        : outcome === "no_upstream" ? `${branch} has no remote to push to`
        : force ? "Force push failed" : "Push failed",
  });
}
