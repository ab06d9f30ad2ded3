// The rows the diff viewer draws: the engine's numbered lines plus a separator wherever the
// numbers jump (a new hunk), with tabs expanded so every row has a known width in columns.

import type { DiffHunk, DiffLine, FileDiff, FileKind } from "../bridge";
import { CR_MARK } from "./visible-text";

export const TAB_WIDTH = 4;

export type DiffRow =
  | { kind: "line"; type: DiffLine["type"]; oldLine: number | null; newLine: number | null; text: string }
  | {
      kind: "hunk";
      oldStart: number | null;
      newStart: number | null;
      skipped: number;
      header?: string; // git's "@@ -12,7 +12,8 @@", when the engine gave the hunk
      section?: string; // the function or section git names for the hunk
    };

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
  oldPath?: string; // the file was renamed from this name
  // A binary file's or an image's size on each side (null: no file on that side).
  sizes?: { old: number | null; new: number | null };
  // An image's two sides as data the page can show (null: no such side, or not shown).
  image?: { type: string; old: string | null; new: string | null };
  // The file's kind changed (a file became a link, ...): the rows are the old part removed
  // and the new part added.
  typeChange?: { from: FileKind; to: FileKind };
  // A submodule's entry: the commits it records and those between, shown instead of its lines.
  submodule?: NonNullable<FileDiff["submodule"]>;
  // White space was ignored and every change was one of white space.
  whitespaceOnly?: boolean;
  // The engine's hash of the diff the line operations act on, handed back with the lines.
  diffHash?: string;
}

const KIND_NAMES: Record<FileKind, string> = { file: "file", link: "symbolic link", submodule: "submodule" };

// "file → symbolic link"
export function typeChangeText(change: { from: FileKind; to: FileKind }): string {
  return `${KIND_NAMES[change.from] ?? change.from} → ${KIND_NAMES[change.to] ?? change.to}`;
}

// Which part of a type change a hunk is: the old one (only removed lines) or the new one
// (only added lines). Null for any other hunk.
export function typeChangePart(model: DiffModel, hunkRow: number): string | null {
  if (!model.typeChange) return null;
  let removed = 0;
  let added = 0;
  for (let i = hunkRow + 1; i < model.rows.length && model.rows[i].kind === "line"; i++) {
    const row = model.rows[i] as Extract<DiffRow, { kind: "line" }>;
    if (row.type === "delete") removed++;
    else if (row.type === "add") added++;
  }
  const { from, to } = model.typeChange;
  if (removed && !added) return `the ${KIND_NAMES[from] ?? from}, removed`;
  if (added && !removed) return to === "link" ? "the symbolic link, added (its target)" : `the ${KIND_NAMES[to] ?? to}, added`;
  return null;
}

// A line's text in pieces for drawing: a carriage return inside a line (not part of a CR LF
// line end, which the engine leaves out) is a character of that line as git counts it, drawn
// as a visible mark in its place so it neither breaks the row nor hides.
export { CR_MARK };
export function crPieces(text: string): { text: string; cr: boolean }[] {
  if (text.indexOf("\r") < 0) return [{ text, cr: false }];
  const out: { text: string; cr: boolean }[] = [];
  let at = 0;
  for (let i = text.indexOf("\r"); i >= 0; i = text.indexOf("\r", at)) {
    if (i > at) out.push({ text: text.slice(at, i), cr: false });
    out.push({ text: CR_MARK, cr: true });
    at = i + 1;
  }
  if (at < text.length) out.push({ text: text.slice(at), cr: false });
  return out;
}

// The model of one get_file_diff answer.
export function diffModelOf(answer: FileDiff, options: { separatorFirst?: boolean } = {}): DiffModel {
  // A type change's two parts each get their separator, where the part is named.
  const separatorFirst = options.separatorFirst || !!answer.type_change;
  const model = buildDiffModel(answer.lines ?? [], { ...options, separatorFirst, hunks: answer.hunks });
  if (answer.too_large) model.tooLargeBytes = answer.size ?? 0;
  if (answer.binary) model.binary = true;
  if (answer.old_path) model.oldPath = answer.old_path;
  if (answer.old_size !== undefined || answer.new_size !== undefined)
    model.sizes = { old: answer.old_size ?? null, new: answer.new_size ?? null };
  if (answer.image_type) model.image = { type: answer.image_type, old: answer.old_image ?? null, new: answer.new_image ?? null };
  if (answer.type_change) model.typeChange = answer.type_change;
  if (answer.submodule) model.submodule = answer.submodule;
  if (answer.whitespace_only) model.whitespaceOnly = true;
  if (answer.diff_hash) model.diffHash = answer.diff_hash;
  return model;
}

// A data URL for one side of an image: shown only through <img>, where an SVG's scripts and
// links do nothing.
export function imageSource(type: string, base64: string): string {
  return `data:${type};base64,${base64}`;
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
// With `hunks` (the engine's), each hunk's separator carries git's header and section.
export function buildDiffModel(
  lines: readonly DiffLine[],
  options: { separatorFirst?: boolean; hunks?: readonly DiffHunk[] } = {},
): DiffModel {
  const rows: DiffRow[] = [];
  const hunkAt = new Map<number, DiffHunk>();
  for (const hunk of options.hunks ?? []) hunkAt.set(hunk.line, hunk);
  let added = 0;
  let deleted = 0;
  let widest = 0;
  let largest = 0;
  // The numbers the next line would carry if it continued the current hunk.
  let expectOld: number | null = null;
  let expectNew: number | null = null;

  for (const [index, line] of lines.entries()) {
    const given = hunkAt.get(index);
    const jumpOld = line.old_line !== null && expectOld !== null && line.old_line !== expectOld;
    const jumpNew = line.new_line !== null && expectNew !== null && line.new_line !== expectNew;
    const first = rows.length === 0;
    const startsLate = first && (options.separatorFirst || (line.old_line ?? 1) > 1 || (line.new_line ?? 1) > 1);
    if (jumpOld || jumpNew || startsLate || (given && (!first || given.section))) {
      const skipped = line.new_line !== null && expectNew !== null ? line.new_line - expectNew : 0;
      const row: DiffRow = { kind: "hunk", oldStart: line.old_line, newStart: line.new_line, skipped: Math.max(0, skipped) };
      if (given) {
        row.header = given.header;
        row.section = given.section;
      }
      rows.push(row);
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

// The side-by-side view's rows, as indexes into the unified rows: a hunk separator, or a pair
// of an old line (left) and a new line (right). Unchanged lines sit on both sides; a run of
// removed lines is set against the run of added lines after it, row by row.
export type SplitRow = { kind: "hunk"; at: number } | { kind: "pair"; left: number | null; right: number | null };

export function splitRows(rows: readonly DiffRow[]): SplitRow[] {
  const out: SplitRow[] = [];
  let i = 0;
  while (i < rows.length) {
    const row = rows[i];
    if (row.kind === "hunk") {
      out.push({ kind: "hunk", at: i++ });
      continue;
    }
    if (row.type === "context") {
      out.push({ kind: "pair", left: i, right: i });
      i++;
      continue;
    }
    const deleted: number[] = [];
    const added: number[] = [];
    while (i < rows.length && rows[i].kind === "line" && (rows[i] as { type: string }).type === "delete") deleted.push(i++);
    while (i < rows.length && rows[i].kind === "line" && (rows[i] as { type: string }).type === "add") added.push(i++);
    for (let k = 0; k < Math.max(deleted.length, added.length); k++)
      out.push({ kind: "pair", left: deleted[k] ?? null, right: added[k] ?? null });
  }
  return out;
}

// How many lines a text takes when wrapped at `columns` characters of a monospace font the way
// the diff draws it (white-space: break-spaces, overflow-wrap: anywhere): a line breaks after its
// last space that still fits, and a run without spaces longer than a line breaks where it must.
export function wrappedLineCount(text: string, columns: number): number {
  const width = Math.max(1, Math.floor(columns));
  let lines = 1;
  let start = 0;
  while (text.length - start > width) {
    let end = start + width;
    const space = text.lastIndexOf(" ", end - 1);
    if (space >= start) end = space + 1;
    start = end;
    lines++;
  }
  return lines;
}
