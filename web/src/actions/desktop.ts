// Hand-offs to the desktop: the file manager, a terminal, the file's own program, the clipboard.

import { api } from "../bridge";
import type { Repo } from "../repo";
import { toast } from "../toasts";

export function openRepoFolder(repo: Repo): void {
  api.openFile(repo.path, ".").catch((e) => toast("error", "Could not open the folder", String(e)));
}
export function openTerminal(repo: Repo): void {
  api.openTerminal(repo.path).catch((e) => toast("error", "Could not open a terminal", String(e)));
}
export function openFile(repo: Repo, file: string): void {
  api.openFile(repo.path, file).catch((e) => toast("error", "Could not open the file", String(e)));
}
export function showInFolder(repo: Repo, file: string): void {
  api.showInExplorer(repo.path, file).catch((e) => toast("error", "Could not show the folder", String(e)));
}

export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    const area = document.createElement("textarea");
    area.value = text;
    document.body.appendChild(area);
    area.select();
    document.execCommand("copy");
    area.remove();
  }
  toast("info", "Copied to the clipboard", text, 2000);
}
