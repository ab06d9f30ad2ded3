// Stash uncommitted changes (all or chosen files), apply or pop an entry, drop one.

import { api } from "../bridge";
import type { Repo } from "../repo";
import { filePathOf } from "../logic/files";
import { rememberStopped } from "../ops-state";
import { toast } from "../toasts";
import { askStash, askStashDrop } from "../components/dialogs/stash";
import { openFirstConflict } from "./conflicts";

export async function stashChanges(repo: Repo): Promise<void> {
  const status = repo.state.status ?? { unstaged: [], staged: [] };
  // git stash leaves untracked files where they are (they show as "A" in the unstaged list).
  const untracked = status.unstaged.filter((f) => f.status === "A").map((f) => filePathOf(f));
  const files = [...new Set([...status.staged, ...status.unstaged.filter((f) => f.status !== "A")].map((f) => filePathOf(f)))];
  if (!files.length && !untracked.length) {
    toast("info", "There is nothing to stash");
    return;
  }
  const values = await askStash(files, untracked);
  if (!values) return;
  const chosen = files.filter((f) => values.selected.has(f));
  if (!chosen.length && !(values.includeUntracked && untracked.length)) {
    toast("error", "Choose at least one file to stash");
    return;
  }
  const all = chosen.length === files.length;
  const withUntracked = values.includeUntracked && untracked.length > 0;
  // A part of the files with the untracked ones: those are named too, since git stashes only
  // the untracked files the paths name.
  const paths = all ? null : withUntracked ? [...chosen, ...untracked] : chosen;
  await repo.run("Stash", () => api.stash(repo.path, values.message.trim(), paths, withUntracked), {
    // The files may have changed since the list was read: then nothing was saved, and no
    // entry was made that undo could take back.
    success: (_m, outcome) => outcome === "nothing_to_stash" ? "Nothing to stash"
      : all ? "Stashed all changes" : `Stashed ${chosen.length} file${chosen.length === 1 ? "" : "s"}`,
  });
}

export async function stashApply(repo: Repo, ref: string, pop: boolean): Promise<void> {
  const done = await repo.run(pop ? "Pop stash" : "Apply stash", () => api.stashApply(repo.path, ref, pop), {
    success: pop ? `Applied and dropped ${ref}` : `Applied ${ref}`,
    failure: (_m, outcome) =>
      outcome === "conflicts" ? `${ref} applied with conflicts; the entry is kept`
        : outcome === "staged_changes" ? `${ref} was not applied: commit or unstage your staged changes first`
        : `Could not apply ${ref}`,
  });
  if (!done && openFirstConflict(repo)) rememberStopped(repo, { kind: "stash", source: ref, headSha: repo.state.headSha });
}

export async function stashDrop(repo: Repo, ref: string, msg: string): Promise<void> {
  if (await askStashDrop(ref, msg)) await repo.run("Drop stash", () => api.stashDrop(repo.path, ref), { success: `Dropped ${ref}` });
}
