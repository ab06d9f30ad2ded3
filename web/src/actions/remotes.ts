// Fetch, pull and push the current branch (a force push asks first and uses a lease; a pull
// asks how, preset to the user's own pull.rebase / pull.ff or the repository's last choice), and
// the repository's list of remotes. Transfers run watched: their progress shows in the
// toolbar, where they can be cancelled.

import { api, PullMode } from "../bridge";
import type { Repo } from "../repo";
import { learnRemoteTags } from "./tags";
import { currentBranch } from "../logic/git-rules";
import { askAfterRejectedPush, askForcePush, askPullMode, askRemote, askRemoveRemote, askUpstream } from "../components/dialogs/remotes";
import { runWatched } from "../remote-ops";
import { saveSetting, settingValue } from "../settings-file";
import { localChangesFailure, localChangesOptions, withAutostash } from "./daily";

export async function fetchRepo(repo: Repo): Promise<boolean> {
  const ok = await repo.run("Fetch", () => runWatched(repo.path, "Fetch", () => api.fetch.start(repo.path)), { success: "Fetched" });
  if (ok) await learnRemoteTags(repo);
  return ok;
}

const PULL_MODES_SETTING = "pull_modes"; // repository path -> last chosen mode

function rememberedPullMode(path: string): PullMode | null {
  const modes = settingValue(PULL_MODES_SETTING);
  const mode = modes && typeof modes === "object" ? (modes as Record<string, unknown>)[path] : null;
  return mode === "merge" || mode === "rebase" || mode === "ff-only" ? mode : null;
}

export async function pullRepo(repo: Repo): Promise<void> {
  const info = repo.state.info;
  const track = info && info.valid ? { ahead: info.ahead ?? 0, behind: info.behind ?? 0, upstream: info.upstream ?? null }
    : { ahead: 0, behind: 0, upstream: null };
  const preset = rememberedPullMode(repo.path) ?? (await api.getPullDefault(repo.path).catch(() => null)) ?? "merge";
  // Against the upstream as the last fetch left it; a fast-forward only pull merges nothing.
  const mode = await askPullMode(preset, track, (m) =>
    m === "rebase" ? { verb: "rebase", start: () => api.previewRebase.start(repo.path, "@{upstream}") }
      : m === "merge" ? { verb: "merge", start: () => api.previewMerge.start(repo.path, "@{upstream}") } : null);
  if (!mode) return;
  if (mode !== rememberedPullMode(repo.path)) {
    const modes = settingValue(PULL_MODES_SETTING);
    void saveSetting(PULL_MODES_SETTING, { ...(modes && typeof modes === "object" ? modes : {}), [repo.path]: mode });
  }
  await repo.run("Pull", () => runWatched(repo.path, "Pull", () => api.pullWith.start(repo.path, mode)), {
    success: "Pulled",
    failure: localChangesFailure("pull", "Pull failed"),
    ...localChangesOptions("pull", () =>
      withAutostash(repo, "Pull", "pull", () => runWatched(repo.path, "Pull", () => api.pullWith.start(repo.path, mode, true)))),
  });
}

export async function pushRepo(repo: Repo, force = false): Promise<void> {
  const branch = currentBranch(repo.state) ?? "HEAD";
  if (force && !(await askForcePush(branch))) return;
  let rejected: string | null = null;
  await repo.run(force ? "Force push" : "Push", () => runWatched(repo.path, force ? "Force push" : "Push", () => api.push.start(repo.path, force)), {
    success: (_m, outcome) => (outcome === "upstream_set" ? `Pushed, and set the upstream of ${branch}` : "Pushed"),
    failure: force ? "Force push failed" : "Push failed",
    onFailure: (message, outcome) => {
      if (outcome !== "remote_ahead") return false;
      rejected = message;
      return true;
    },
  });
  if (rejected === null) return;
  const next = await askAfterRejectedPush(branch, rejected);
  if (next === "pull") await pullRepo(repo);
  else if (next === "force") await pushRepo(repo, true);
}

// ---- the list of remotes --------------------------------------------------------------------

export async function addRemote(repo: Repo): Promise<void> {
  const values = { name: "", url: "" };
  if (!(await askRemote("Add a remote", values))) return;
  await repo.run("Add remote", () => api.addRemote(repo.path, values.name.trim(), values.url.trim()), { success: `Added the remote ${values.name.trim()}` });
}

export async function renameRemote(repo: Repo, name: string): Promise<void> {
  const values = { name, url: "" };
  if (!(await askRemote(`Rename the remote ${name}`, values, false)) || values.name.trim() === name) return;
  await repo.run("Rename remote", () => api.renameRemote(repo.path, name, values.name.trim()), { success: `Renamed ${name} to ${values.name.trim()}` });
}

export async function removeRemote(repo: Repo, name: string): Promise<void> {
  if (!(await askRemoveRemote(name))) return;
  await repo.run("Remove remote", () => api.removeRemote(repo.path, name), { success: `Removed the remote ${name}` });
}

export async function setUpstream(repo: Repo, branch: string, preset: string): Promise<void> {
  const upstream = await askUpstream(branch, preset);
  if (upstream === null) return;
  await repo.run("Set upstream", () => api.setUpstream(repo.path, branch, upstream), {
    success: upstream ? `${branch} now follows ${upstream}` : `${branch} follows no upstream`,
  });
}
