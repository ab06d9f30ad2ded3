// The rows the diff viewer draws: the engine's numbered lines plus a separator wherever the
// numbers jump (a new hunk), with tabs expanded so every row has a known width in columns.

import type { DiffLine } from "../bridge";

export const TAB_WIDTH = 4;

export type DiffRow =
  | { kind: "line"; type: DiffLine["type"]; oldLine: number | null; newLine: number | null; text: string }
  | { kind: "hunk"; oldStart: number | null; newStart: number | null; skipped: number };

export interface DiffModel {
  rows: DiffRow[];
  added: number;
  deleted: number;
  widestColumns: number; // the longest row, in character columns
  gutterDigits: number;
  // Why there are no rows although the file has content: its size when it is too large to
  // show, or that it is binary.
  tooLargeBytes?: number;
  binary?: boolean;
}

export function expandTabs(text: string, tabWidth = TAB_WIDTH): string {
  if (text.indexOf("\t") < 0) return text;
  let out = "";
  let column = 0;
  for (const ch of text) {
    if (ch === "\t") {
      const spaces = tabWidth - (column % tabWidth);
      out += " ".repeat(spaces);
      column += spaces;
    } else {
      out += ch;
      column++;
    }
  }
  return out;
}

// With `separatorFirst`, the first hunk gets its separator row as well, even when it starts
// at the top of the file (where the hunk actions of uncommitted changes sit).
export function buildDiffModel(lines: readonly DiffLine[], options: { separatorFirst?: boolean } = {}): DiffModel {
  const rows: DiffRow[] = [];
  let added = 0;
  let deleted = 0;
  let widest = 0;
  let largest = 0;
  // The numbers the next line would carry if it continued the current hunk.
  let expectOld: number | null = null;
  let expectNew: number | null = null;

  for (const line of lines) {
    const jumpOld = line.old_line !== null && expectOld !== null && line.old_line !== expectOld;
    const jumpNew = line.new_line !== null && expectNew !== null && line.new_line !== expectNew;
    const first = rows.length === 0;
    const startsLate = first && (options.separatorFirst || (line.old_line ?? 1) > 1 || (line.new_line ?? 1) > 1);
    if (jumpOld || jumpNew || startsLate) {
      const skipped = line.new_line !== null && expectNew !== null ? line.new_line - expectNew : 0;
      rows.push({ kind: "hunk", oldStart: line.old_line, newStart: line.new_line, skipped: Math.max(0, skipped) });
    }
    if (line.old_line !== null) expectOld = line.old_line + 1;
    if (line.new_line !== null) expectNew = line.new_line + 1;
    if (line.type === "add") added++;
    else if (line.type === "delete") deleted++;
    const text = expandTabs(line.content);
    if (text.length > widest) widest = text.length;
    largest = Math.max(largest, line.old_line ?? 0, line.new_line ?? 0);
    rows.push({ kind: "line", type: line.type, oldLine: line.old_line, newLine: line.new_line, text });
  }
  return { rows, added, deleted, widestColumns: widest, gutterDigits: Math.max(2, String(largest).length) };
}
