// Lane layout of the commit graph, computed in one pass over commits in topological order
// (children before parents). Every row says where its node sits and which line pieces cross it,
// so a row can be drawn on its own — the graph view only ever draws the rows on screen.
//
// Lanes never shift sideways: a lane keeps its column from the commit that opened it until the
// commit it waits for, and a freed column is reused by the next new lane. That keeps long
// branches straight and colours stable while scrolling.

export interface LayoutCommit {
  sha: string;
  parents: string[];
}

// One line piece inside a row. `part` is which vertical span it covers: the upper half (from the
// row's top edge to the node's centre), the lower half (centre to bottom edge) or the whole row.
export const enum Part {
  Top = 0,
  Bottom = 1,
  Full = 2,
}

export interface Segment {
  from: number; // column at the start of the span (top)
  to: number; // column at the end of the span (bottom)
  part: Part;
  color: number; // colour index; WORKDIR_COLOR draws as the dashed line of uncommitted changes
}

// One row as drawn: built on demand from the packed rows, only for the rows on screen.
export interface GraphRow {
  col: number;
  color: number;
  segments: Segment[];
  width: number; // columns used by this row (for drawing)
}

// The rows of a layout, read one at a time. A long history has hundreds of thousands of rows
// with dozens of lanes passing each: as objects they took most of the page's memory, so they
// are kept in typed arrays and a row is made into objects only when it is drawn.
export interface LaneRows {
  readonly length: number;
  at(i: number): GraphRow;
  widthAt(i: number): number;
  colorAt(i: number): number;
}

export interface GraphLayout {
  rows: LaneRows;
  maxColumns: number;
  index: Map<string, number>;
  // Where the lanes stand after the last row: more commits of the same history continue the
  // layout from here instead of laying out everything again.
  lanesAfter: LaneState;
  // The commits' own rows, which later pages are appended to (`rows` may show one more row of
  // uncommitted changes on top of them).
  packed: PackedRows;
}

interface LaneState {
  lanes: (string | null)[];
  laneColor: number[];
  nextColor: number;
}

export const WORKDIR_COLOR = -1;
export const PALETTE_SIZE = 10;

// Columns are kept in 16 bits: a history with 65,536 lanes open side by side is not drawable
// anyway.
const COLUMN_BITS = 16;
const COLUMN_MASK = (1 << COLUMN_BITS) - 1;

function grown<A extends Int32Array | Uint32Array | Int8Array | Uint8Array>(a: A, need: number): A {
  if (need <= a.length) return a;
  let size = a.length * 2;
  while (size < need) size *= 2;
  const b = new (a.constructor as { new (n: number): A })(size);
  b.set(a);
  return b;
}

// Append-only rows in typed arrays: per row its node's column and colour, its width and where
// its segments end; per segment its two columns in one word and its part and colour in a byte.
export class PackedRows implements LaneRows {
  length = 0;
  private col = new Int32Array(256);
  private color = new Int8Array(256);
  private width = new Int32Array(256);
  private segEnd = new Uint32Array(256);
  private segCols = new Uint32Array(1024);
  private segKind = new Uint8Array(1024);
  private segCount = 0;

  // `segments` holds four numbers per segment: from, to, part, colour.
  push(col: number, color: number, width: number, segments: readonly number[]): void {
    const r = this.length;
    if (r >= this.col.length) {
      this.col = grown(this.col, r + 1);
      this.color = grown(this.color, r + 1);
      this.width = grown(this.width, r + 1);
      this.segEnd = grown(this.segEnd, r + 1);
    }
    const n = segments.length / 4;
    const end = this.segCount + n;
    if (end > this.segCols.length) {
      this.segCols = grown(this.segCols, end);
      this.segKind = grown(this.segKind, end);
    }
    for (let k = 0, s = this.segCount; k < segments.length; k += 4, s++) {
      this.segCols[s] = (segments[k] & COLUMN_MASK) | ((segments[k + 1] & COLUMN_MASK) << COLUMN_BITS);
      this.segKind[s] = segments[k + 2] | ((segments[k + 3] + 1) << 2);
    }
    this.segCount = end;
    this.col[r] = col;
    this.color[r] = color;
    this.width[r] = width;
    this.segEnd[r] = end;
    this.length = r + 1;
  }

  at(i: number): GraphRow {
    const segments: Segment[] = [];
    for (let s = i > 0 ? this.segEnd[i - 1] : 0; s < this.segEnd[i]; s++) {
      const cols = this.segCols[s];
      const kind = this.segKind[s];
      segments.push({ from: cols & COLUMN_MASK, to: cols >>> COLUMN_BITS, part: (kind & 3) as Part, color: (kind >> 2) - 1 });
    }
    return { col: this.col[i], color: this.color[i], segments, width: this.width[i] };
  }

  widthAt(i: number): number {
    return this.width[i];
  }

  colorAt(i: number): number {
    return this.color[i];
  }
}

// The row of uncommitted changes on top of the commits' rows, with its dashed line down to
// HEAD laid over the rows above HEAD: the commits' rows stay as they are.
class RowsWithWorkdir implements LaneRows {
  constructor(
    private readonly below: PackedRows,
    private readonly col: number, // the dashed line's column
    private readonly headRow: number, // HEAD's row among the commits, -1 when not loaded
    private readonly headCol: number,
  ) {}

  get length(): number {
    return this.below.length + 1;
  }

  private extra(r: number): Segment | null {
    if (r < this.headRow) return { from: this.col, to: this.col, part: Part.Full, color: WORKDIR_COLOR };
    if (r === this.headRow) return { from: this.col, to: this.headCol, part: Part.Top, color: WORKDIR_COLOR };
    return null;
  }

  at(i: number): GraphRow {
    if (i === 0) {
      const segments = this.headRow >= 0 ? [{ from: this.col, to: this.col, part: Part.Bottom, color: WORKDIR_COLOR }] : [];
      return { col: this.col, color: WORKDIR_COLOR, segments, width: this.col + 1 };
    }
    const row = this.below.at(i - 1);
    const extra = this.extra(i - 1);
    if (!extra) return row;
    row.segments.push(extra);
    row.width = Math.max(row.width, extra.from + 1, extra.to + 1);
    return row;
  }

  widthAt(i: number): number {
    if (i === 0) return this.col + 1;
    const width = this.below.widthAt(i - 1);
    const extra = this.extra(i - 1);
    return extra ? Math.max(width, extra.from + 1, extra.to + 1) : width;
  }

  colorAt(i: number): number {
    return i === 0 ? WORKDIR_COLOR : this.below.colorAt(i - 1);
  }
}

// With `workdirSha` the first entry is the row of uncommitted changes (its one parent is HEAD).
// That row is laid over the layout of the commits alone, so the commits keep their columns and
// colours whether or not the working tree has changes.
export function layoutGraph(commits: readonly LayoutCommit[], workdirSha?: string): GraphLayout {
  if (workdirSha === undefined || commits[0]?.sha !== workdirSha) return layoutCommits(commits);
  const below = layoutCommits(commits.slice(1));
  return withWorkdirRow(below, workdirSha, commits[0].parents[0]);
}

function withWorkdirRow(below: GraphLayout, workdirSha: string, headSha: string | undefined): GraphLayout {
  const index = new Map<string, number>([[workdirSha, 0]]);
  for (const [sha, r] of below.index) index.set(sha, r + 1);
  const packed = below.packed;
  const headRow = headSha === undefined ? -1 : below.index.get(headSha) ?? -1;
  let col = 0;
  let head = 0;
  if (headRow >= 0) {
    // The dashed line runs down HEAD's column when nothing else uses it above HEAD, otherwise
    // down the first column free all the way, bending into HEAD in HEAD's row.
    head = packed.at(headRow).col;
    const used = new Set<number>();
    for (let r = 0; r < headRow; r++) {
      const row = packed.at(r);
      used.add(row.col);
      for (const s of row.segments) used.add(s.from).add(s.to);
    }
    col = head;
    if (used.has(head)) for (col = 0; used.has(col); col++);
  }
  const rows = new RowsWithWorkdir(packed, col, headRow, head);
  const maxColumns = Math.max(below.maxColumns, col + 1);
  // Rows appended later sit far below HEAD: they continue the lanes of the commits alone.
  return { rows, maxColumns, index, lanesAfter: below.lanesAfter, packed };
}

function layoutCommits(commits: readonly LayoutCommit[]): GraphLayout {
  const packed = new PackedRows();
  return extendLayout({ rows: packed, packed, maxColumns: 0, index: new Map(), lanesAfter: { lanes: [], laneColor: [], nextColor: 0 } }, commits);
}

// The layout of the layout's commits followed by `more`. The rows, index and lanes of `layout`
// are taken over (and changed): the old object must not be used afterwards.
export function extendLayout(layout: GraphLayout, more: readonly LayoutCommit[]): GraphLayout {
  const { lanes, laneColor } = layout.lanesAfter;
  let nextColor = layout.lanesAfter.nextColor;
  const { packed, index } = layout;
  // The row of uncommitted changes, when shown, sits above the commits.
  const firstRow = layout.rows.length;
  let maxColumns = layout.maxColumns;

  const freeSlot = (): number => {
    const i = lanes.indexOf(null);
    if (i >= 0) return i;
    lanes.push(null);
    laneColor.push(0);
    return lanes.length - 1;
  };

  // from, to, part, colour of each segment of the row being laid out
  const segments: number[] = [];
  for (let m = 0; m < more.length; m++) {
    const r = firstRow + m;
    const commit = more[m];
    index.set(commit.sha, r);
    segments.length = 0;
    const entering = lanes.length;

    // Upper half: every lane waiting for this commit bends into the node, which sits in the
    // first of them; a branch tip that nobody waits for opens a lane.
    let col = -1;
    for (let j = 0; j < entering; j++) {
      if (lanes[j] !== commit.sha) continue;
      if (col < 0) col = j;
      segments.push(j, col, Part.Top, laneColor[j]);
    }
    let color: number;
    if (col < 0) {
      col = freeSlot();
      color = nextColor++ % PALETTE_SIZE;
    } else {
      color = laneColor[col];
    }
    // Lanes that do not wait for this commit pass by the full height of the row.
    for (let j = 0; j < entering; j++) {
      const waiting = lanes[j];
      if (waiting === null) continue;
      if (waiting === commit.sha) lanes[j] = null;
      else segments.push(j, j, Part.Full, laneColor[j]);
    }
    laneColor[col] = color;

    // Lower half: edges to the parents. The first parent continues this lane, even when
    // another lane waits for it too: the lanes run side by side and meet at the parent's row,
    // which keeps a main line straight in its column. A further parent already awaited in a lane
    // is joined there; otherwise it opens a lane.
    const parents = commit.parents;
    for (let p = 0; p < parents.length; p++) {
      const parent = parents[p];
      const existing = p === 0 ? -1 : lanes.indexOf(parent);
      if (existing >= 0) {
        segments.push(col, existing, Part.Bottom, laneColor[existing]);
      } else {
        const slot = p === 0 ? col : freeSlot();
        lanes[slot] = parent;
        laneColor[slot] = p === 0 ? color : nextColor++ % PALETTE_SIZE;
        segments.push(col, slot, Part.Bottom, laneColor[slot]);
      }
    }

    while (lanes.length > 0 && lanes[lanes.length - 1] === null) {
      lanes.pop();
      laneColor.pop();
    }

    let width = col + 1;
    for (let k = 0; k < segments.length; k += 4) width = Math.max(width, segments[k] + 1, segments[k + 1] + 1);
    if (width > maxColumns) maxColumns = width;
    packed.push(col, color, width, segments);
  }

  return { ...layout, maxColumns, lanesAfter: { lanes, laneColor, nextColor } };
}

// Everything a layout depends on, to skip recomputing it when a refresh brings the same history.
export function layoutKey(commits: readonly LayoutCommit[], workdirSha?: string): string {
  let key = workdirSha ?? "";
  for (const c of commits) key += c.sha.slice(0, 12) + c.parents.length;
  return key;
}
