// Getting work back and finding where a fault came in: the reflog's entries as branches, resets
// or a commit to look at; commits as patches and patch files applied; a bisect from its start
// to the first bad commit.

import { api, BisectVerdict, PatchMode, ReflogEntry } from "../bridge";
import type { Repo } from "../repo";
import { toast } from "../toasts";
import { currentBranch, uncommittedCount, withBackupNote } from "../logic/git-rules";
import { bisects, forgetBisect, loadBisect } from "../bisect-state";
import { openFirstConflict } from "./conflicts";
import { copyText } from "./desktop";
import { createBranch } from "./branches";
import { askApplyPatch, askReflog } from "../components/dialogs/recover";
import { askReset } from "../components/dialogs/branches";

const short = (sha: string) => sha.slice(0, 7);

export function branchFromReflog(repo: Repo, entry: ReflogEntry): Promise<void> {
  return createBranch(repo, { ref: entry.sha, label: `${short(entry.sha)} (${entry.selector})` });
}

// The current branch to the entry's commit, hard: what the entry held comes back in the files.
// The reset backs the branch up first, and undo takes it back.
export async function resetToReflog(repo: Repo, entry: ReflogEntry): Promise<void> {
  const branch = currentBranch(repo.state) ?? "HEAD";
  const commit = { sha: entry.sha, short_sha: short(entry.sha), subject: entry.message };
  if (!(await askReset(branch, commit, "--hard", uncommittedCount(repo.state)))) return;
  await repo.run("Reset", async () => withBackupNote(currentBranch(repo.state), await api.resetBranch(repo.path, entry.sha, "--hard")), {
    success: `Reset ${branch} to ${commit.short_sha} (${entry.selector})`,
  });
}

// Selects the commit; one that no branch reaches is not in the graph, so its details show alone.
export async function showReflogCommit(repo: Repo, entry: ReflogEntry): Promise<void> {
  await repo.selectCommit(entry.sha);
  if (!repo.state.layout?.index.has(entry.sha)) {
    toast("info", `${short(entry.sha)} is on no branch`,
      "Only the reflog keeps it: its details are shown on their own. Create a branch here to keep it and see it in the graph with its history.");
  }
}

export async function copyAsPatch(repo: Repo, shas: string[]): Promise<void> {
  try {
    const patch = await api.getPatch(repo.path, shas);
    await copyText(patch);
    toast("success", shas.length === 1 ? "Copied the commit as a patch" : `Copied ${shas.length} commits as patches`);
  } catch (error) {
    toast("error", "Could not make the patch", String(error instanceof Error ? error.message : error));
  }
}

export async function savePatches(repo: Repo, shas: string[]): Promise<void> {
  const folder = await api.selectFolderDialog();
  if (!folder) return;
  await repo.run("Save patches", () => api.savePatches(repo.path, shas, folder), {
    success: (m) => m.trim() || "Saved the patches", refresh: false,
  });
}

// A patch file (dropped on the window or named in the dialog): as commits or to the files.
export async function applyPatchFile(repo: Repo, file?: string): Promise<void> {
  const chosen = await askApplyPatch(file ?? "");
  if (!chosen) return;
  const { path, mode } = chosen;
  const name = path.split(/[\\/]/).pop() ?? path;
  const words: Record<PatchMode, string> = { commit: "as commits", work_tree: "to the files", index: "to the files and staged" };
  const done = await repo.run("Apply patch", async () => {
    const reply = await api.applyPatch(repo.path, path, mode);
    return mode === "commit" ? withBackupNote(currentBranch(repo.state), reply) : reply;
  }, {
    success: `Applied ${name} ${words[mode]}`,
    failure: (_m, outcome) => (outcome === "conflicts" ? `${name} stopped on conflicts` : `Could not apply ${name}`),
  });
  if (!done) openFirstConflict(repo);
}

// ---- bisect ---------------------------------------------------------------------------------

// `good` is the commit the user picked as good; HEAD is where the fault is seen.
export async function startBisect(repo: Repo, good: string): Promise<void> {
  const bad = repo.state.headSha;
  if (!bad) return;
  const ok = await repo.run("Start bisect", () => api.bisectStart(repo.path, bad, good), {
    success: "Bisect started: test the checked-out commit, then mark it Good or Bad",
  });
  if (ok) await afterBisectStep(repo);
}

export async function markBisect(repo: Repo, verdict: BisectVerdict): Promise<void> {
  const ok = await repo.run(`Mark ${verdict}`, () => api.bisectMark(repo.path, verdict), { quiet: true });
  if (ok) await afterBisectStep(repo);
}

export async function stopBisect(repo: Repo): Promise<void> {
  const ok = await repo.run("Stop bisect", () => api.bisectReset(repo.path), {
    success: "The bisect is over: back where it began",
  });
  if (ok) forgetBisect(repo);
}

async function afterBisectStep(repo: Repo): Promise<void> {
  const state = await loadBisect(repo);
  if (state?.first_bad) {
    await repo.selectCommit(state.first_bad);
    toast("success", `Found the first bad commit: ${short(state.first_bad)}`, "Its details are shown. Stop the bisect to go back where it began.");
  } else if (state?.current) {
    await repo.selectCommit(state.current);
  }
}

export function bisectRunning(repo: Repo): boolean {
  return !!bisects.state[repo.path] || repo.state.info?.valid === true && repo.state.info.operation === "bisect";
}

export async function showReflog(repo: Repo, ref = "HEAD"): Promise<void> {
  const chosen = await askReflog(repo, ref);
  if (!chosen) return;
  if (chosen.what === "branch") await branchFromReflog(repo, chosen.entry);
  else if (chosen.what === "reset") await resetToReflog(repo, chosen.entry);
  else await showReflogCommit(repo, chosen.entry);
}
