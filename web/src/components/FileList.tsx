// A list of changed files with their status letters. Keyboard: arrows move, Enter / Space run
// the primary action (stage or unstage), Delete the secondary one (discard).

import type { ComponentChildren } from "preact";
import type { FileEntry } from "../bridge";
import { VirtualList } from "./VirtualList";

export const FILE_ROW = 24;

const statusNames: Record<string, string> = {
  A: "Added", M: "Modified", D: "Deleted", R: "Renamed", C: "Conflict", T: "Type changed", U: "Unmerged", "?": "Untracked",
};

export function statusTitle(status: string, inCommit = false): string {
  if (status === "C" && inCommit) return "Copied";
  return statusNames[status] ?? status;
}

export function StatusLetter({ status, inCommit = false }: { status: string; inCommit?: boolean }) {
  const cls = status === "C" && !inCommit ? "conflict" : status === "?" ? "untracked" : status.toLowerCase().replace(/[^a-z]/g, "x");
  return <span class={`status status-${cls}`} title={statusTitle(status, inCommit)} data-testid="file-status">{status}</span>;
}

// "src/app/main.ts" → name "main.ts", folder "src/app"; a rename "old<TAB>new" shows as "new ← old".
export function splitPath(path: string): { name: string; dir: string; from?: string } {
  const tab = path.indexOf("\t");
  if (tab >= 0) {
    const inner = splitPath(path.slice(tab + 1));
    return { ...inner, from: path.slice(0, tab) };
  }
  const slash = path.lastIndexOf("/");
  return slash < 0 ? { name: path, dir: "" } : { name: path.slice(slash + 1), dir: path.slice(0, slash) };
}

interface Props {
  files: FileEntry[];
  selectedPath: string | null;
  onSelect: (file: FileEntry) => void;
  onPrimary?: (file: FileEntry) => void;
  onSecondary?: (file: FileEntry) => void;
  onContextMenu?: (event: MouseEvent, file: FileEntry) => void;
  rowActions?: (file: FileEntry) => ComponentChildren;
  testid: string;
  inCommit?: boolean;
  pathOf?: (file: FileEntry) => string;
}

export function FileList(props: Props) {
  const { files, selectedPath } = props;
  const pathOf = props.pathOf ?? ((f: FileEntry) => f.path);
  const selectedIndex = selectedPath === null ? -1 : files.findIndex((f) => pathOf(f) === selectedPath);

  const onKeyDown = (e: KeyboardEvent) => {
    const current = files[selectedIndex];
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const next = e.key === "ArrowDown" ? Math.min(files.length - 1, selectedIndex + 1) : Math.max(0, selectedIndex - 1);
      if (files[next]) props.onSelect(files[next]);
    } else if ((e.key === "Enter" || e.key === " ") && current && props.onPrimary) {
      e.preventDefault();
      props.onPrimary(current);
    } else if ((e.key === "Delete" || e.key === "Backspace") && current && props.onSecondary) {
      e.preventDefault();
      props.onSecondary(current);
    }
  };

  const renderRow = (i: number) => {
    const f = files[i];
    // The changes lists name a rename's former path apart; a commit's list joins them by a tab.
    const full = f.old_path ? `${f.old_path}\t${f.path}` : f.path;
    const parts = splitPath(full);
    const selected = i === selectedIndex;
    return (
      <div key={f.path} class={`file-row${selected ? " selected" : ""}`} data-testid="file-row" data-path={pathOf(f)}
        title={full.replace("\t", " → ")}
        onMouseDown={() => props.onSelect(f)} onDblClick={() => props.onPrimary?.(f)}
        onContextMenu={(e) => props.onContextMenu?.(e as MouseEvent, f)}>
        <StatusLetter status={f.untracked ? "?" : f.status} inCommit={props.inCommit} />
        <span class="file-name">{parts.name}</span>
        <span class="file-dir">{parts.from ? `← ${parts.from}` : parts.dir}</span>
        {props.rowActions && <span class="row-actions" onMouseDown={(e) => e.stopPropagation()}>{props.rowActions(f)}</span>}
      </div>
    );
  };

  return (
    <VirtualList count={files.length} rowHeight={FILE_ROW} renderRow={renderRow} class="file-list" testid={props.testid}
      ensureVisible={selectedIndex} onKeyDown={onKeyDown} tabIndex={0} />
  );
}
