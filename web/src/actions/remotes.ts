// Fetch, pull and push the current branch (a force push asks first and uses a lease).

import { api } from "../bridge";
import type { Repo } from "../repo";
import { currentBranch } from "../logic/git-rules";
import { upstreamSetByPush } from "../logic/git-messages";
import { askForcePush } from "../components/dialogs/remotes";

const pushTitle = (m: string) => {
  const upstream = upstreamSetByPush(m);
  return upstream ? `Pushed, and set the upstream to ${upstream}` : "Pushed";
};

export function fetchRepo(repo: Repo) {
  return repo.run("Fetch", () => api.fetch(repo.path), { success: "Fetched" });
}
export function pullRepo(repo: Repo) {
  return repo.run("Pull", () => api.pull(repo.path), { success: "Pulled" });
}

export async function pushRepo(repo: Repo, force = false): Promise<void> {
  if (force && !(await askForcePush(currentBranch(repo.state) ?? "HEAD"))) return;
  await repo.run(force ? "Force push" : "Push", () => api.push(repo.path, force), { success: pushTitle, failure: force ? "Force push failed" : "Push failed" });
}
