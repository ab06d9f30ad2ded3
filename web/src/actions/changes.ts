// Stage, unstage and discard uncommitted changes.

import { api, FileEntry } from "../bridge";
import type { Repo } from "../repo";
import { askDiscard } from "../components/dialogs/changes";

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
  const file = repo.state.selectedFile;
  const status = repo.state.status;
  if (!file || !status || repo.state.selection?.kind !== "changes") return;
  if (!unstage && file.source === "unstaged") {
    const entry = status.unstaged.find((f) => f.path === file.path);
    if (entry) void stageFile(repo, entry);
  } else if (unstage && file.source === "staged") {
    const entry = status.staged.find((f) => f.path === file.path);
    if (entry) void unstageFile(repo, entry);
  }
}

export async function discardWithConfirmation(repo: Repo, files: string[]): Promise<void> {
  if (!files.length) return;
  if (!(await askDiscard(files))) return;
  await repo.run("Discard", () => api.discardFiles(repo.path, files), {
    success: files.length === 1 ? "Discarded the changes to 1 file" : `Discarded the changes to ${files.length} files`,
  });
}
