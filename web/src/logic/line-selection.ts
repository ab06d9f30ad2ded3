// Picking changed lines in a diff of uncommitted changes: the hunks, a range of rows the user
// selected, and the changed lines it names as the engine wants them. Pure, so it is tested
// without a window.

import type { ChangedLine } from "../bridge";
import type { DiffRow } from "./diff";

// A hunk: the rows of its lines, first to last (a separator row before it is not included).
export interface DiffHunk {
  first: number;
  last: number;
}

// Rows from anchor (where the selection started) to focus (where it was extended to).
export interface LineSelection {
  anchor: number;
  focus: number;
}

export function isChangedRow(row: DiffRow | undefined): boolean {
  return !!row && row.kind === "line" && row.type !== "context";
}

// The hunks that hold at least one changed line.
export function hunksOf(rows: readonly DiffRow[]): DiffHunk[] {
  const hunks: DiffHunk[] = [];
  let first = -1;
  let changed = false;
  const close = (last: number) => {
    if (first >= 0 && changed) hunks.push({ first, last });
    first = -1;
    changed = false;
  };
  rows.forEach((row, i) => {
    if (row.kind === "hunk") {
      close(i - 1);
      return;
    }
    if (first < 0) first = i;
    changed ||= row.type !== "context";
  });
  close(rows.length - 1);
  return hunks;
}

export function hunkAt(hunks: readonly DiffHunk[], row: number): DiffHunk | null {
  return hunks.find((h) => h.first <= row && row <= h.last) ?? null;
}

export function selectionRange(selection: LineSelection): [number, number] {
  return selection.anchor <= selection.focus ? [selection.anchor, selection.focus] : [selection.focus, selection.anchor];
}

export function isSelected(selection: LineSelection | null, row: number): boolean {
  if (!selection) return false;
  const [from, to] = selectionRange(selection);
  return from <= row && row <= to;
}

// The changed lines among rows first..last: a removed line as [old, null], an added one as
// [null, new]. Context lines in the range are not changes and are left out.
export function changedLinesIn(rows: readonly DiffRow[], first: number, last: number): ChangedLine[] {
  const lines: ChangedLine[] = [];
  for (let i = Math.max(0, first); i <= Math.min(last, rows.length - 1); i++) {
    const row = rows[i];
    if (row.kind !== "line") continue;
    if (row.type === "delete" && row.oldLine !== null) lines.push([row.oldLine, null]);
    else if (row.type === "add" && row.newLine !== null) lines.push([null, row.newLine]);
  }
  return lines;
}

// The changed row `step` changed rows away from `from` (+1: the next one below), or -1.
export function stepChangedRow(rows: readonly DiffRow[], from: number, step: 1 | -1): number {
  for (let i = from + step; i >= 0 && i < rows.length; i += step) if (isChangedRow(rows[i])) return i;
  return -1;
}

// The hunk after (or before) the one holding `row`; from no row (-1), the first (or last).
export function stepHunk(hunks: readonly DiffHunk[], row: number, step: 1 | -1): DiffHunk | null {
  if (!hunks.length) return null;
  if (row < 0) return step > 0 ? hunks[0] : hunks[hunks.length - 1];
  if (step > 0) return hunks.find((h) => h.first > row) ?? null;
  for (let i = hunks.length - 1; i >= 0; i--) if (hunks[i].last < row) return hunks[i];
  return null;
}

// After the diff changed under a selection (its lines were staged, unstaged or discarded):
// the changed row nearest to where the selection began, preferring the one at or after it,
// selected alone; null when no changed line is left.
export function selectionNear(rows: readonly DiffRow[], row: number): LineSelection | null {
  const start = Math.min(Math.max(row, 0), rows.length - 1);
  if (start < 0) return null;
  const at = isChangedRow(rows[start]) ? start : stepChangedRow(rows, start, 1);
  const found = at >= 0 ? at : stepChangedRow(rows, start, -1);
  return found >= 0 ? { anchor: found, focus: found } : null;
}
