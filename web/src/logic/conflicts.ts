// A conflicted file split into plain text and the conflict blocks git wrote into it, so that
// each block can be resolved on its own and the file put back together exactly.
//
// git writes (marker size 7, markers only at the start of a line):
//   <<<<<<< ours-label
//   ours…
//   ||||||| base-label        (diff3 / zdiff3 style only)
//   base…
//   =======
//   theirs…
//   >>>>>>> theirs-label
// A marker-looking text that is not at the start of a line, or a block that never ends, is
// left as plain text: saving must never lose a line of the file.

export interface TextSegment {
  kind: "text";
  lines: string[];
  resolved?: Choice | "edit" | "lines"; // how a resolved block was resolved, for highlighting
  from?: ConflictSegment; // the block it replaced, so the choice can be undone
  picks?: LinePicks; // the single lines taken, when resolved by lines
}

// The lines of each side taken into a block's result, and which side's come first.
export interface LinePicks {
  ours: boolean[];
  theirs: boolean[];
  theirsFirst: boolean;
}

export interface ConflictSegment {
  kind: "conflict";
  ours: string[];
  base: string[] | null;
  theirs: string[];
  oursLabel: string;
  baseLabel: string;
  theirsLabel: string;
}

export type Segment = TextSegment | ConflictSegment;

export interface ConflictDocument {
  segments: Segment[];
  finalNewline: boolean; // the text ended with a line feed
}

const OURS = "<<<<<<<";
const BASE = "|||||||";
const SPLIT = "=======";
const THEIRS = ">>>>>>>";

// A marker line: the seven characters, then the end of the line or a blank and a label.
function markerLabel(line: string, marker: string): string | null {
  if (!line.startsWith(marker)) return null;
  const rest = line.slice(marker.length);
  if (rest === "") return "";
  if (rest[0] === " " || rest[0] === "\t") return rest.slice(1);
  return null;
}

const isSplit = (line: string) => line === SPLIT || /^=======[ \t]*$/.test(line);

export function parseConflicts(text: string): ConflictDocument {
  const finalNewline = text.endsWith("\n");
  const lines = text === "" ? [] : (finalNewline ? text.slice(0, -1) : text).split("\n");
  const segments: Segment[] = [];
  let plain: string[] = [];
  const flushPlain = () => {
    if (plain.length) segments.push({ kind: "text", lines: plain });
    plain = [];
  };

  let i = 0;
  while (i < lines.length) {
    const oursLabel = markerLabel(lines[i], OURS);
    if (oursLabel === null) {
      plain.push(lines[i++]);
      continue;
    }
    // Read one block; on anything unexpected, keep the opening line as text and go on.
    const block = readBlock(lines, i, oursLabel);
    if (!block) {
      plain.push(lines[i++]);
      continue;
    }
    flushPlain();
    segments.push(block.segment);
    i = block.next;
  }
  flushPlain();
  return { segments, finalNewline };
}

function readBlock(lines: string[], start: number, oursLabel: string): { segment: ConflictSegment; next: number } | null {
  const ours: string[] = [];
  let base: string[] | null = null;
  let baseLabel = "";
  const theirs: string[] = [];
  let part: "ours" | "base" | "theirs" = "ours";
  for (let i = start + 1; i < lines.length; i++) {
    const line = lines[i];
    if (markerLabel(line, OURS) !== null) return null; // a new block before this one ended
    if (part === "ours") {
      const label = markerLabel(line, BASE);
      if (label !== null) {
        part = "base";
        base = [];
        baseLabel = label;
        continue;
      }
    }
    if (part !== "theirs" && isSplit(line)) {
      part = "theirs";
      continue;
    }
    if (part === "theirs") {
      const label = markerLabel(line, THEIRS);
      if (label !== null) {
        return { segment: { kind: "conflict", ours, base, theirs, oursLabel, baseLabel, theirsLabel: label }, next: i + 1 };
      }
    }
    (part === "ours" ? ours : part === "base" ? base! : theirs).push(line);
  }
  return null;
}

// "both": ours first, then theirs; "both-theirs-first" the other way round.
export type Choice = "ours" | "theirs" | "both" | "both-theirs-first";

export function chosenLines(block: ConflictSegment, choice: Choice): string[] {
  if (choice === "ours") return [...block.ours];
  if (choice === "theirs") return [...block.theirs];
  if (choice === "both-theirs-first") return [...block.theirs, ...block.ours];
  return [...block.ours, ...block.theirs];
}

// The picks a block starts from when lines are picked after a whole choice (or none).
export function picksOf(seg: Segment): LinePicks | null {
  const block = seg.kind === "conflict" ? seg : seg.from;
  if (!block) return null;
  if (seg.kind === "text" && seg.picks) return seg.picks;
  const choice = seg.kind === "text" && seg.resolved !== "edit" && seg.resolved !== "lines" ? seg.resolved : undefined;
  const takeOurs = choice === "ours" || choice === "both" || choice === "both-theirs-first";
  const takeTheirs = choice === "theirs" || choice === "both" || choice === "both-theirs-first";
  return {
    ours: block.ours.map(() => takeOurs),
    theirs: block.theirs.map(() => takeTheirs),
    theirsFirst: choice === "both-theirs-first",
  };
}

// Takes (or leaves out) one line of one side of block `index`, which may already be resolved:
// the result is the picked lines, each side in its own order.
export function pickLine(doc: ConflictDocument, index: number, side: "ours" | "theirs", line: number): ConflictDocument {
  const seg = doc.segments[index];
  const block = seg?.kind === "conflict" ? seg : seg?.from;
  const current = seg && picksOf(seg);
  if (!block || !current || line < 0 || line >= block[side].length) return doc;
  const picks: LinePicks = { ...current, [side]: current[side].map((on, i) => (i === line ? !on : on)) };
  return withPicks(doc, index, block, picks);
}

// Which side's picked lines come first.
export function setPickOrder(doc: ConflictDocument, index: number, theirsFirst: boolean): ConflictDocument {
  const seg = doc.segments[index];
  const block = seg?.kind === "conflict" ? seg : seg?.from;
  const current = seg && picksOf(seg);
  if (!block || !current) return doc;
  return withPicks(doc, index, block, { ...current, theirsFirst });
}

function withPicks(doc: ConflictDocument, index: number, block: ConflictSegment, picks: LinePicks): ConflictDocument {
  const ours = block.ours.filter((_, i) => picks.ours[i]);
  const theirs = block.theirs.filter((_, i) => picks.theirs[i]);
  const segments = [...doc.segments];
  segments[index] = { kind: "text", lines: picks.theirsFirst ? [...theirs, ...ours] : [...ours, ...theirs], resolved: "lines", from: block, picks };
  return { ...doc, segments };
}

// Replaces block `index` by the chosen side(s).
export function resolveBlock(doc: ConflictDocument, index: number, choice: Choice): ConflictDocument {
  const seg = doc.segments[index];
  if (!seg || seg.kind !== "conflict") return doc;
  const segments = [...doc.segments];
  segments[index] = { kind: "text", lines: chosenLines(seg, choice), resolved: choice, from: seg };
  return { ...doc, segments };
}

export function resolveAll(doc: ConflictDocument, choice: Choice): ConflictDocument {
  return {
    ...doc,
    segments: doc.segments.map((s): Segment => (s.kind === "conflict" ? { kind: "text", lines: chosenLines(s, choice), resolved: choice, from: s } : s)),
  };
}

// The block as git wrote it becomes plain text, to be edited by hand.
export function editBlock(doc: ConflictDocument, index: number): ConflictDocument {
  const seg = doc.segments[index];
  if (!seg || seg.kind !== "conflict") return doc;
  const segments = [...doc.segments];
  segments[index] = { kind: "text", lines: blockAsText(seg), resolved: "edit", from: seg };
  return { ...doc, segments };
}

// Puts a resolved block back as it was.
export function undoBlock(doc: ConflictDocument, index: number): ConflictDocument {
  const seg = doc.segments[index];
  if (!seg || seg.kind !== "text" || !seg.from) return doc;
  const segments = [...doc.segments];
  segments[index] = seg.from;
  return { ...doc, segments };
}

export function setText(doc: ConflictDocument, index: number, lines: string[]): ConflictDocument {
  const seg = doc.segments[index];
  if (!seg || seg.kind !== "text") return doc;
  const segments = [...doc.segments];
  segments[index] = { ...seg, lines };
  return { ...doc, segments };
}

// The block as git wrote it.
export function blockAsText(block: ConflictSegment): string[] {
  return [
    OURS + (block.oursLabel ? " " + block.oursLabel : ""),
    ...block.ours,
    ...(block.base ? [BASE + (block.baseLabel ? " " + block.baseLabel : ""), ...block.base] : []),
    SPLIT,
    ...block.theirs,
    THEIRS + (block.theirsLabel ? " " + block.theirsLabel : ""),
  ];
}

export function conflictCount(doc: ConflictDocument): number {
  return doc.segments.filter((s) => s.kind === "conflict").length;
}

// The conflict blocks the file would still hold if saved now: those not yet resolved, and any
// complete block of markers in the text (one edited by hand, or typed in). The count shown is
// this one, so it never says none are left while markers remain.
export function blocksLeft(doc: ConflictDocument): number {
  let left = 0;
  for (const s of doc.segments) {
    if (s.kind === "conflict") left++;
    else if (s.lines.some((l) => l.startsWith(OURS))) left += conflictCount(parseConflicts(s.lines.join("\n") + "\n"));
  }
  return left;
}

// The number of the first line of each segment in the file as it would be saved.
export function resultLineStarts(doc: ConflictDocument): number[] {
  const starts: number[] = [];
  let line = 1;
  for (const s of doc.segments) {
    starts.push(line);
    line += s.kind === "text" ? s.lines.length : blockAsText(s).length;
  }
  return starts;
}

// ---- where each block sits in the three versions ----

// The index of the first run of `lines` in `file` at or after `from`; -1 when absent or empty.
export function findRun(file: readonly string[], lines: readonly string[], from: number): number {
  if (!lines.length) return -1;
  outer: for (let i = Math.max(0, from); i + lines.length <= file.length; i++) {
    for (let k = 0; k < lines.length; k++) if (file[i + k] !== lines[k]) continue outer;
    return i;
  }
  return -1;
}

// For each line of `b`, the line of `a` it is the same line as (Myers' shortest edit script), or
// -1 for an inserted line. Null when the two differ too much to work out quickly.
export function matchLines(a: readonly string[], b: readonly string[], budget = 4_000_000): Int32Array | null {
  const n = a.length, m = b.length, max = n + m;
  const offset = max + 1;
  const v = new Int32Array(2 * max + 3);
  const trace: Int32Array[] = [];
  let found = -1;
  let cost = 0;
  for (let d = 0; d <= max && found < 0; d++) {
    trace.push(v.slice());
    cost += v.length;
    if (cost > budget) return null;
    for (let k = -d; k <= d; k += 2) {
      let x = k === -d || (k !== d && v[offset + k - 1] < v[offset + k + 1]) ? v[offset + k + 1] : v[offset + k - 1] + 1;
      let y = x - k;
      while (x < n && y < m && a[x] === b[y]) { x++; y++; }
      v[offset + k] = x;
      if (x >= n && y >= m) { found = d; break; }
    }
  }
  const match = new Int32Array(m).fill(-1);
  let x = n, y = m;
  for (let d = found; d > 0; d--) {
    const prev = trace[d];
    const k = x - y;
    const down = k === -d || (k !== d && prev[offset + k - 1] < prev[offset + k + 1]);
    const pk = down ? k + 1 : k - 1;
    const px = prev[offset + pk], py = px - pk;
    while (x > px && y > py) { x--; y--; match[y] = x; }
    x = px; y = py;
  }
  while (x > 0 && y > 0) { x--; y--; match[y] = x; }
  return match;
}

export interface BlockPlace {
  oursStart: number | null; // 1-based line numbers in each side's file, where found
  theirsStart: number | null;
  base: string[] | null; // the base's lines for the block, when known
  baseStart: number | null;
}

// Where each conflict block of the document sits in ours, theirs and the base (null where it
// cannot be told). git's markers carry the base only in the diff3 styles; otherwise it is found
// through the lines around the block that ours (or theirs) shares with the base.
export function placeBlocks(doc: ConflictDocument, sides: { base: string | null; ours: string | null; theirs: string | null }): Map<number, BlockPlace> {
  const split = (t: string | null) => (t === null ? null : (t.endsWith("\n") ? t.slice(0, -1) : t).split("\n"));
  const base = split(sides.base), ours = split(sides.ours), theirs = split(sides.theirs);
  let oursMatch: Int32Array | null | undefined, theirsMatch: Int32Array | null | undefined;
  const places = new Map<number, BlockPlace>();
  let oursFrom = 0, theirsFrom = 0;
  doc.segments.forEach((seg, index) => {
    const block = seg.kind === "conflict" ? seg : seg.from;
    if (!block) return;
    const oi = ours ? findRun(ours, block.ours, oursFrom) : -1;
    const ti = theirs ? findRun(theirs, block.theirs, theirsFrom) : -1;
    if (oi >= 0) oursFrom = oi + block.ours.length;
    if (ti >= 0) theirsFrom = ti + block.theirs.length;
    const place: BlockPlace = { oursStart: oi >= 0 ? oi + 1 : null, theirsStart: ti >= 0 ? ti + 1 : null, base: block.base, baseStart: null };
    if (!place.base && base) {
      const through = (side: string[], match: Int32Array | null, at: number, length: number) => {
        if (!match) return null;
        let before = -1;
        for (let i = at - 1; i >= 0; i--) if (match[i] >= 0) { before = match[i]; break; }
        let after = base.length;
        for (let i = at + length; i < side.length; i++) if (match[i] >= 0) { after = match[i]; break; }
        return after > before ? { start: before + 1, lines: base.slice(before + 1, after) } : null;
      };
      let found: { start: number; lines: string[] } | null = null;
      if (ours && oi >= 0) {
        if (oursMatch === undefined) oursMatch = matchLines(base, ours);
        found = through(ours, oursMatch, oi, block.ours.length);
      }
      if (!found && theirs && ti >= 0) {
        if (theirsMatch === undefined) theirsMatch = matchLines(base, theirs);
        found = through(theirs, theirsMatch, ti, block.theirs.length);
      }
      if (found) {
        place.base = found.lines;
        place.baseStart = found.start + 1;
      }
    }
    places.set(index, place);
  });
  return places;
}

// The whole file again; unresolved blocks are written back with their markers.
export function documentText(doc: ConflictDocument): string {
  const lines: string[] = [];
  for (const s of doc.segments) lines.push(...(s.kind === "text" ? s.lines : blockAsText(s)));
  if (lines.length === 0) return "";
  return lines.join("\n") + (doc.finalNewline ? "\n" : "");
}

// True when text still holds a complete conflict block (for a warning before saving).
export function hasConflictMarkers(text: string): boolean {
  return conflictCount(parseConflicts(text)) > 0;
}
