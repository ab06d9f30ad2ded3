import { test } from "node:test";
import assert from "node:assert/strict";
import { buildDiffModel } from "../../web/src/logic/diff";
import {
  changedLinesIn, hunkAt, hunksOf, selectionNear, stepChangedRow, stepHunk,
} from "../../web/src/logic/line-selection";
import type { DiffLine } from "../../web/src/bridge";

const ctx = (o: number, n: number): DiffLine => ({ type: "context", old_line: o, new_line: n, content: "x" });
const add = (n: number): DiffLine => ({ type: "add", old_line: null, new_line: n, content: "+" });
const del = (o: number): DiffLine => ({ type: "delete", old_line: o, new_line: null, content: "-" });

// Two hunks: rows 0-5 (a replaced pair and an added line), a separator at 6, rows 7-9.
const rows = buildDiffModel([
  ctx(1, 1), del(2), del(3), add(2), add(3), ctx(4, 4),
  ctx(40, 40), del(41), ctx(42, 41),
]).rows;

test("hunks are the runs of rows between separators that change something", () => {
  assert.deepEqual(hunksOf(rows), [{ first: 0, last: 5 }, { first: 7, last: 9 }]);
  assert.deepEqual(hunkAt(hunksOf(rows), 8), { first: 7, last: 9 });
  assert.equal(hunkAt(hunksOf(rows), 6), null);
  assert.deepEqual(hunksOf(buildDiffModel([ctx(1, 1), ctx(2, 2)]).rows), []);
});

test("a selection names its changed lines as the engine numbers them, context left out", () => {
  assert.deepEqual(changedLinesIn(rows, 0, 5), [[2, null], [3, null], [null, 2], [null, 3]]);
  assert.deepEqual(changedLinesIn(rows, 2, 3), [[3, null], [null, 2]]);
  assert.deepEqual(changedLinesIn(rows, 5, 8), [[41, null]]);
  assert.deepEqual(changedLinesIn(rows, 0, 0), []);
});

test("moving by changed line and by hunk", () => {
  assert.equal(stepChangedRow(rows, 4, 1), 8);  // over the context and the separator
  assert.equal(stepChangedRow(rows, 1, -1), -1);
  assert.deepEqual(stepHunk(hunksOf(rows), -1, 1), { first: 0, last: 5 });
  assert.deepEqual(stepHunk(hunksOf(rows), 3, 1), { first: 7, last: 9 });
  assert.equal(stepHunk(hunksOf(rows), 8, 1), null);
  assert.deepEqual(stepHunk(hunksOf(rows), 8, -1), { first: 0, last: 5 });
});

test("after the lines went, the selection moves to the nearest changed line", () => {
  const after = buildDiffModel([ctx(1, 1), add(2), ctx(2, 3), ctx(40, 41), del(41), ctx(42, 42)]).rows;
  assert.deepEqual(selectionNear(after, 1), { anchor: 1, focus: 1 });  // still a changed line
  assert.deepEqual(selectionNear(after, 2), { anchor: 5, focus: 5 });  // the next one below
  assert.deepEqual(selectionNear(after, 9), { anchor: 5, focus: 5 });  // past the end: the last
  assert.equal(selectionNear(buildDiffModel([ctx(1, 1)]).rows, 0), null);
});
