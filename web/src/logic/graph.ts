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

export interface GraphRow {
  col: number;
  color: number;
  segments: Segment[];
  width: number; // columns used by this row (for drawing)
}

export interface GraphLayout {
  rows: GraphRow[];
  maxColumns: number;
  index: Map<string, number>;
  // Where the lanes stand after the last row: more commits of the same history continue the
  // layout from here instead of laying out everything again.
  lanesAfter: LaneState;
}

interface LaneState {
  lanes: (string | null)[];
  laneColor: number[];
  nextColor: number;
}

export const WORKDIR_COLOR = -1;
export const PALETTE_SIZE = 10;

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
  const rows = [...below.rows];
  const headRow = headSha === undefined ? undefined : below.index.get(headSha);
  let col = 0;
  const segments: Segment[] = [];
  if (headRow !== undefined) {
    // The dashed line runs down HEAD's column when nothing else uses it above HEAD, otherwise
    // down the first column free all the way, bending into HEAD in HEAD's row.
    const head = rows[headRow].col;
    const used = new Set<number>();
    for (let r = 0; r < headRow; r++) {
      used.add(rows[r].col);
      for (const s of rows[r].segments) used.add(s.from).add(s.to);
    }
    col = head;
    if (used.has(head)) for (col = 0; used.has(col); col++);
    segments.push({ from: col, to: col, part: Part.Bottom, color: WORKDIR_COLOR });
    const line = (row: GraphRow, segment: Segment): GraphRow => ({
      ...row,
      segments: [...row.segments, segment],
      width: Math.max(row.width, segment.from + 1, segment.to + 1),
    });
    for (let r = 0; r < headRow; r++) rows[r] = line(rows[r], { from: col, to: col, part: Part.Full, color: WORKDIR_COLOR });
    rows[headRow] = line(rows[headRow], { from: col, to: head, part: Part.Top, color: WORKDIR_COLOR });
  }
  rows.unshift({ col, color: WORKDIR_COLOR, segments, width: col + 1 });
  const maxColumns = rows.reduce((m, r) => Math.max(m, r.width), 0);
  // Rows appended later sit far below HEAD: they continue the lanes of the commits alone.
  return { rows, maxColumns, index, lanesAfter: below.lanesAfter };
}

function layoutCommits(commits: readonly LayoutCommit[]): GraphLayout {
  return extendLayout({ rows: [], maxColumns: 0, index: new Map(), lanesAfter: { lanes: [], laneColor: [], nextColor: 0 } }, commits);
}

// The layout of the layout's commits followed by `more`. The rows, index and lanes of `layout`
// are taken over (and changed): the old object must not be used afterwards.
export function extendLayout(layout: GraphLayout, more: readonly LayoutCommit[]): GraphLayout {
  const { lanes, laneColor } = layout.lanesAfter;
  let nextColor = layout.lanesAfter.nextColor;
  const { rows, index } = layout;
  const firstRow = rows.length;
  let maxColumns = layout.maxColumns;

  const freeSlot = (): number => {
    const i = lanes.indexOf(null);
    if (i >= 0) return i;
    lanes.push(null);
    laneColor.push(0);
    return lanes.length - 1;
  };

  for (let m = 0; m < more.length; m++) {
    const r = firstRow + m;
    const commit = more[m];
    index.set(commit.sha, r);
    const segments: Segment[] = [];
    const entering = lanes.length;

    // Upper half: every lane waiting for this commit bends into the node, which sits in the
    // first of them; a branch tip that nobody waits for opens a lane.
    let col = -1;
    for (let j = 0; j < entering; j++) {
      if (lanes[j] !== commit.sha) continue;
      if (col < 0) col = j;
      segments.push({ from: j, to: col, part: Part.Top, color: laneColor[j] });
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
      else segments.push({ from: j, to: j, part: Part.Full, color: laneColor[j] });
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
        segments.push({ from: col, to: existing, part: Part.Bottom, color: laneColor[existing] });
      } else {
        const slot = p === 0 ? col : freeSlot();
        lanes[slot] = parent;
        laneColor[slot] = p === 0 ? color : nextColor++ % PALETTE_SIZE;
        segments.push({ from: col, to: slot, part: Part.Bottom, color: laneColor[slot] });
      }
    }

    while (lanes.length > 0 && lanes[lanes.length - 1] === null) {
      lanes.pop();
      laneColor.pop();
    }

    let width = col + 1;
    for (const s of segments) width = Math.max(width, s.from + 1, s.to + 1);
    if (width > maxColumns) maxColumns = width;
    rows.push({ col, color, segments, width });
  }

  return { rows, maxColumns, index, lanesAfter: { lanes, laneColor, nextColor } };
}

// Everything a layout depends on, to skip recomputing it when a refresh brings the same history.
export function layoutKey(commits: readonly LayoutCommit[], workdirSha?: string): string {
  let key = workdirSha ?? "";
  for (const c of commits) key += c.sha.slice(0, 12) + c.parents.length;
  return key;
}
