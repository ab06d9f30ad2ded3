// Stage, unstage and discard uncommitted changes.

import { api, ChangedLine, FileEntry } from "../bridge";
import type { Repo } from "../repo";
import { askDiscard, askDiscardLines, chooseDiscardedEntry } from "../components/dialogs/changes";
import { toast } from "../toasts";
import { nextInList, selectedInLists } from "../logic/selection";

export function stageFile(repo: Repo, f: FileEntry) {
  return repo.run("Stage", () => api.stageFile(repo.path, f.path), { quiet: true, failure: `Could not stage ${f.path}` });
}
export function unstageFile(repo: Repo, f: FileEntry) {
  return repo.run("Unstage", () => api.unstageFile(repo.path, f.path), { quiet: true, failure: `Could not unstage ${f.path}` });
}
export function stageAll(repo: Repo) {
  return repo.run("Stage all", () => api.stageAll(repo.path), { quiet: true });
}
export function unstageAll(repo: Repo) {
  return repo.run("Unstage all", () => api.unstageAll(repo.path), { quiet: true });
}

// The selected file of the uncommitted changes, staged (or unstaged) from the keyboard.
export function stageSelected(repo: Repo, unstage: boolean): void {
  const status = repo.state.status;
  const file = selectedInLists(status, repo.state.selectedFile);
  if (!file || !status || repo.state.selection?.kind !== "changes") return;
  const list = unstage ? status.staged : status.unstaged;
  const entry = file.source === (unstage ? "staged" : "unstaged") ? list.find((f) => f.path === file.path) : undefined;
  if (entry) void stageAndGoOn(repo, entry, unstage);
}

// Stages (or unstages) a file from the keyboard and selects the next one of its list first, so
// the user goes down the list pressing Enter; the last file follows itself to the other list.
export function stageAndGoOn(repo: Repo, f: FileEntry, unstage: boolean) {
  const status = repo.state.status;
  const next = status && nextInList(unstage ? status.staged : status.unstaged, f.path);
  if (next && !repo.state.busy) repo.selectFile({ path: next, source: unstage ? "staged" : "unstaged" });
  return unstage ? unstageFile(repo, f) : stageFile(repo, f);
}

export async function discardWithConfirmation(repo: Repo, files: string[]): Promise<void> {
  if (!files.length) return;
  if (!(await askDiscard(files))) return;
  const title = files.length === 1 ? "Discarded the changes to 1 file" : `Discarded the changes to ${files.length} files`;
  if (await repo.run("Discard", () => api.discardFiles(repo.path, files), { quiet: true })) await offerUndo(repo, title);
}

// A file rewritten since its diff was shown: the lines picked may hold other text now.
const changedNote = (_message: string, outcome: string | null) =>
  outcome === "file_changed" ? "The file changed since its changes were shown, so nothing was done. Look at them again and pick the lines anew." : undefined;

// Stages, unstages or discards single changed lines of the selected file (a whole hunk is all
// of its changed lines). A discard asks first.
// diffHash: the shown diff's (get_file_diff), so a file rewritten since is refused, not changed.
export async function changeLines(repo: Repo, action: "stage" | "unstage" | "discard", file: string, lines: ChangedLine[],
  diffHash: string | null = null) {
  if (!lines.length) return false;
  const count = lines.length === 1 ? "1 line" : `${lines.length} lines`;
  if (action === "discard") {
    if (!(await askDiscardLines(file, lines.length))) return false;
    const ok = await repo.run("Discard lines", () => api.discardLines(repo.path, file, lines, diffHash), {
      quiet: true, failure: `Could not discard the lines of ${file}`, note: changedNote,
    });
    if (ok) await offerUndo(repo, `Discarded ${count} of ${file}`);
    return ok;
  }
  const stage = action === "stage";
  return repo.run(stage ? "Stage lines" : "Unstage lines",
    () => (stage ? api.stageLines : api.unstageLines)(repo.path, file, lines, diffHash),
    { quiet: true, failure: `Could not ${action} the lines of ${file}`, note: changedNote });
}

// The message after a discard, with Undo: the engine kept what the discard removed as its
// newest entry.
async function offerUndo(repo: Repo, title: string): Promise<void> {
  const newest = (await api.getDiscarded(repo.path).catch(() => [])).find((e) => !e.damaged);
  toast("success", title, newest ? "It can be restored from Recently discarded for 30 days." : "", 10000,
    newest ? { label: "Undo", run: () => void restoreDiscarded(repo, newest.id) } : undefined);
}

export function restoreDiscarded(repo: Repo, id: string) {
  return repo.run("Restore", () => api.restoreDiscarded(repo.path, id), {
    success: "Restored the discarded changes", failure: "Could not restore the discarded changes",
  });
}

// The list of recently discarded changes, each with Restore.
export async function showRecentlyDiscarded(repo: Repo): Promise<void> {
  const id = await chooseDiscardedEntry(() => api.getDiscarded(repo.path));
  if (id) await restoreDiscarded(repo, id);
}
