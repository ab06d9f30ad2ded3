import type { FileEntry } from "../bridge";

// A renamed file's entry holds "old<TAB>new"; the diff and extraction want the new path.
export function filePathOf(file: FileEntry): string {
  const tab = file.path.lastIndexOf("\t");
  return tab >= 0 ? file.path.slice(tab + 1) : file.path;
}
