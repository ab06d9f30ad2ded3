import { test } from "node:test";
import assert from "node:assert/strict";
import { extendLayout, GraphLayout, layoutGraph, Part, WORKDIR_COLOR, LayoutCommit } from "../../web/src/logic/graph";
import { graphColumn, lanesInView, LANE, MIN_LANE } from "../../web/src/logic/graph-columns";

const c = (sha: string, ...parents: string[]): LayoutCommit => ({ sha, parents });
const rowsOf = (layout: GraphLayout) => Array.from({ length: layout.rows.length }, (_, i) => layout.rows.at(i));

// Checks the invariants every layout must keep, whatever the history: each edge drawn below a
// row arrives at the top of the row of its parent, in the parent's column.
function checkContinuity(commits: LayoutCommit[]) {
  const layout = layoutGraph(commits);
  const { index } = layout;
  const rows = rowsOf(layout);
  for (let r = 0; r < rows.length; r++) {
    assert.equal(layout.rows.widthAt(r), rows[r].width, `width of row ${r}`);
    assert.equal(layout.rows.colorAt(r), rows[r].color, `colour of row ${r}`);
  }
  for (let r = 0; r < commits.length; r++) {
    const row = rows[r];
    const below = rows[r + 1];
    if (!below) continue;
    // Columns leaving row r at its bottom edge must equal the columns entering row r+1 at the top.
    const leaving = new Set<number>();
    for (const s of row.segments) if (s.part !== Part.Top) leaving.add(s.to);
    const entering = new Set<number>();
    for (const s of below.segments) if (s.part !== Part.Bottom) entering.add(s.from);
    assert.deepEqual([...leaving].sort(), [...entering].sort(), `lanes between rows ${r} and ${r + 1}`);
  }
  // Each commit leaves its node downwards, and each parent shown in the list sits further down
  // with a line arriving at its node from above (a parent outside the list may be unloaded).
  commits.forEach((commit, r) => {
    assert.equal(index.get(commit.sha), r, `row of ${commit.sha}`);
    if (commit.parents.length === 0) return;
    assert.ok(rows[r].segments.some((s) => s.part === Part.Bottom && s.from === rows[r].col), `${commit.sha} leaves its node`);
    for (const p of commit.parents) {
      const pr = index.get(p);
      if (pr === undefined) continue;
      assert.ok(pr > r, `${p} is drawn below its child ${commit.sha}`);
      assert.ok(rows[pr].segments.some((s) => s.part === Part.Top && s.to === rows[pr].col), `a line reaches ${p}`);
    }
  });
  return rows;
}

test("a linear history stays in one lane with one colour", () => {
  const rows = checkContinuity([c("d", "c"), c("c", "b"), c("b", "a"), c("a")]);
  assert.deepEqual(rows.map((r) => r.col), [0, 0, 0, 0]);
  assert.equal(new Set(rows.map((r) => r.color)).size, 1);
  assert.deepEqual(rows[0].segments, [{ from: 0, to: 0, part: Part.Bottom, color: rows[0].color }]);
  assert.deepEqual(rows[3].segments, [{ from: 0, to: 0, part: Part.Top, color: rows[3].color }]);
});

test("a branch opens a second lane that merges back and frees its column", () => {
  // m merges f (feature) into b (main); f and b both come from a.
  const commits = [c("m", "b", "f"), c("f", "a"), c("b", "a"), c("a"), ];
  const rows = checkContinuity(commits);
  assert.equal(rows[0].col, 0);
  const mergeEdge = rows[0].segments.find((s) => s.part === Part.Bottom && s.to === 1);
  assert.ok(mergeEdge, "merge commit draws an edge into the second lane");
  assert.equal(rows[1].col, 1, "the merged branch sits in the second lane");
  assert.equal(rows[2].col, 0);
  assert.notEqual(rows[1].color, rows[2].color, "branches have different colours");
  // At the fork point both lanes bend into a's node in column 0.
  const tops = rows[3].segments.filter((s) => s.part === Part.Top).map((s) => s.from).sort();
  assert.deepEqual(tops, [0, 1]);
  assert.equal(rows[3].col, 0);
  assert.equal(layoutGraph(commits).maxColumns, 2);
});

test("two branch tips that nobody waits for get their own lanes", () => {
  const rows = checkContinuity([c("x", "a"), c("y", "a"), c("a")]);
  assert.equal(rows[0].col, 0);
  assert.equal(rows[1].col, 1);
  // x's lane passes by y's row.
  assert.ok(rows[1].segments.some((s) => s.part === Part.Full && s.from === 0));
  assert.equal(rows[2].col, 0);
});

test("an octopus merge opens one lane per extra parent", () => {
  const commits = [c("o", "a", "b", "c", "d"), c("d", "r"), c("c", "r"), c("b", "r"), c("a", "r"), c("r")];
  const rows = checkContinuity(commits);
  const bottoms = rows[0].segments.filter((s) => s.part === Part.Bottom).map((s) => s.to);
  assert.deepEqual(bottoms, [0, 1, 2, 3]);
  assert.equal(new Set(rows[0].segments.map((s) => s.color)).size, 4, "each parent lane has its own colour");
  assert.equal(rows[5].segments.filter((s) => s.part === Part.Top).length, 4, "all four lanes end at the root");
});

test("a lane keeps its colour from tip to fork while others come and go", () => {
  // Main line m1..m4 with short side branches merged in between.
  const commits = [
    c("m4", "m3", "s2"), c("s2", "m2"), c("m3", "m2"),
    c("m2", "m1", "s1"), c("s1", "m0"), c("m1", "m0"), c("m0"),
  ];
  const rows = checkContinuity(commits);
  const mainColour = rows[0].color;
  for (const sha of ["m4", "m3", "m2", "m1", "m0"]) {
    const r = commits.findIndex((x) => x.sha === sha);
    assert.equal(rows[r].col, 0, `${sha} in column 0`);
    assert.equal(rows[r].color, mainColour, `${sha} keeps the main colour`);
  }
  // The freed column 1 is reused by the second side branch instead of opening column 2.
  assert.equal(layoutGraph(commits).maxColumns, 2);
});

test("many parallel branches each get a lane, and the layout is linear in size", () => {
  const n = 300; // more columns than a byte holds
  const commits: LayoutCommit[] = [];
  for (let i = 0; i < n; i++) commits.push(c(`tip${i}`, `base`));
  commits.push(c("base"));
  const rows = checkContinuity(commits);
  assert.deepEqual(rows.slice(0, n).map((r) => r.col), [...Array(n).keys()]);
  assert.equal(rows[n].segments.filter((s) => s.part === Part.Top).length, n);

  // 10,000 commits with a merge every 10 lay out quickly (one pass).
  const big: LayoutCommit[] = [];
  for (let i = 10000; i > 0; i--) {
    const parents = [`c${i - 1}`];
    if (i % 10 === 0) parents.push(`side${i}`);
    big.push(c(`c${i}`, ...parents));
    if (i % 10 === 0) big.push(c(`side${i}`, `c${i - 5}`));
  }
  big.push(c("c0"));
  const start = performance.now();
  const layout = layoutGraph(big);
  const ms = performance.now() - start;
  assert.equal(layout.rows.length, big.length);
  assert.ok(ms < 1000, `layout of ${big.length} commits took ${ms.toFixed(0)} ms`);
});

test("the uncommitted-changes row draws a dashed lane into HEAD, which then gets a real colour", () => {
  const rows = rowsOf(layoutGraph([c("::wd", "h"), c("h", "g"), c("g")], "::wd"));
  assert.equal(rows[0].color, WORKDIR_COLOR);
  assert.equal(rows[0].segments[0].color, WORKDIR_COLOR);
  const intoHead = rows[1].segments.find((s) => s.part === Part.Top)!;
  assert.equal(intoHead.color, WORKDIR_COLOR, "the line into HEAD is dashed");
  assert.notEqual(rows[1].color, WORKDIR_COLOR, "HEAD itself is coloured");
  assert.equal(rows[2].color, rows[1].color);
});

test("a parent outside the loaded history leaves its lane open to the bottom", () => {
  const rows = checkContinuity([c("b", "a")]);
  assert.deepEqual(rows[0].segments, [{ from: 0, to: 0, part: Part.Bottom, color: rows[0].color }]);
});

test("the uncommitted-changes row leaves the commits' columns and colours as they were", () => {
  // HEAD ("m1") is not the newest commit: a feature tip sits above it, so the dashed line passes
  // a row before it reaches HEAD.
  const history = [c("f2", "f1"), c("m1", "base"), c("f1", "base"), c("base")];
  const clean = layoutGraph(history);
  const dirty = layoutGraph([c("::wd", "m1"), ...history], "::wd");
  for (const commit of history) {
    const a = clean.rows.at(clean.index.get(commit.sha)!);
    const b = dirty.rows.at(dirty.index.get(commit.sha)!);
    assert.equal(b.col, a.col, `${commit.sha} keeps its column`);
    assert.equal(b.color, a.color, `${commit.sha} keeps its colour`);
  }
  // The dashed line arrives at HEAD's node, and nothing but that line is dashed.
  const dirtyRows = rowsOf(dirty);
  const head = dirtyRows[dirty.index.get("m1")!];
  assert.ok(head.segments.some((s) => s.part === Part.Top && s.to === head.col && s.color === WORKDIR_COLOR));
  const dashedElsewhere = dirtyRows.slice(dirty.index.get("m1")! + 1).some((r) => r.segments.some((s) => s.color === WORKDIR_COLOR));
  assert.equal(dashedElsewhere, false);
  // Between the rows, the lanes leaving one row enter the next.
  for (let r = 0; r + 1 < dirtyRows.length; r++) {
    assert.equal(dirty.rows.widthAt(r), dirtyRows[r].width, `width of row ${r}`);
    const leaving = dirtyRows[r].segments.filter((s) => s.part !== Part.Top).map((s) => s.to).sort();
    const entering = dirtyRows[r + 1].segments.filter((s) => s.part !== Part.Bottom).map((s) => s.from).sort();
    assert.deepEqual([...new Set(leaving)], [...new Set(entering)], `rows ${r} and ${r + 1}`);
  }
});

test("the graph column fits the lanes in view: full spacing when there is room, closer lanes past the width given", () => {
  const widths = [1, 3, 2, 40, 1];
  const rows = { length: widths.length, widthAt: (i: number) => widths[i] };
  assert.equal(lanesInView(rows, 0, 3), 3, "the wide row further down does not widen the rows in view");
  assert.equal(lanesInView(rows, 2, 5), 40);
  assert.deepEqual(graphColumn(3, 240), { width: 3 * LANE + 8, lane: LANE });
  const many = graphColumn(30, 240);
  assert.ok(many.width <= 240 && many.lane < LANE && many.lane >= MIN_LANE, "30 lanes fit 240 px");
  // Beyond what the minimum spacing fits, the column grows rather than dropping lanes.
  const huge = graphColumn(100, 240);
  assert.equal(huge.lane, MIN_LANE);
  assert.ok(huge.width >= 100 * MIN_LANE);
});

test("a history laid out in pages gives the rows of one layout of all of it", () => {
  // Branches that open in one page and end in a later one, a merge across a page boundary and
  // the uncommitted-changes row on top.
  const commits: LayoutCommit[] = [c("::wd", "m")];
  commits.push(c("m", "a3", "b2"), c("t", "a1"), c("a3", "a2"), c("b2", "b1"), c("a2", "a1"), c("b1", "a0"));
  commits.push(c("a1", "a0"), c("a0"));
  const whole = layoutGraph(commits, "::wd");
  // The first page holds HEAD (the uncommitted row's line ends there), as the page's first read does.
  for (const cuts of [[2], [2, 5], [2, 3, 4, 5, 6, 7, 8], [8]]) {
    let layout = layoutGraph(commits.slice(0, cuts[0]), "::wd");
    cuts.forEach((cut, i) => (layout = extendLayout(layout, commits.slice(cut, cuts[i + 1] ?? commits.length))));
    assert.deepEqual(rowsOf(layout), rowsOf(whole), `pages cut at ${cuts}`);
    assert.deepEqual([...layout.index], [...whole.index]);
    assert.equal(layout.maxColumns, whole.maxColumns);
  }
});
