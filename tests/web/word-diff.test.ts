import { test } from "node:test";
import assert from "node:assert/strict";
import { changedRanges, partnerRow, WordHighlights } from "../../web/src/logic/word-diff";
import { buildDiffModel } from "../../web/src/logic/diff";
import type { DiffLine } from "../../web/src/bridge";

const marked = (text: string, ranges: [number, number][]) => ranges.map(([a, b]) => text.slice(a, b));

test("the words two versions of a line do not share are marked on both", () => {
  const cases: [string, string, string[], string[]][] = [
    ["let total = price * count;", "let total = price * amount + tax;", ["count"], ["amount + tax"]],
    ["return a;", "return b;", ["a"], ["b"]],
    ["same", "same", [], []],
    // Nothing in common: the whole line changed, no word is singled out.
    ["alpha beta", "gamma delta", [], []],
    ["f(x)", "f(x, y)", [], [", y"]],
  ];
  for (const [before, after, old, fresh] of cases) {
    const [a, b] = changedRanges(before, after);
    assert.deepEqual(marked(before, a), old, before);
    assert.deepEqual(marked(after, b), fresh, after);
  }
});

test("very long lines are compared by their differing middle", () => {
  const before = "x ".repeat(500) + "old" + " y".repeat(500);
  const after = "x ".repeat(500) + "new" + " y".repeat(500);
  const [a, b] = changedRanges(before, after);
  assert.deepEqual(marked(before, a), ["old"]);
  assert.deepEqual(marked(after, b), ["new"]);
});

test("a changed row is compared with the row at its place in the neighbouring run", () => {
  const l = (type: DiffLine["type"], o: number | null, n: number | null, content: string): DiffLine => ({ type, old_line: o, new_line: n, content });
  const model = buildDiffModel([
    l("context", 1, 1, "a"), l("delete", 2, null, "one x"), l("delete", 3, null, "two x"), l("add", null, 2, "one y"),
    l("context", 4, 3, "b"), l("add", null, 4, "lonely"),
  ]);
  // rows: 0 ctx, 1 del, 2 del, 3 add, 4 ctx, 5 add
  assert.deepEqual([0, 1, 2, 3, 4, 5].map((i) => partnerRow(model.rows, i)), [-1, 3, -1, 1, -1, -1]);
  const words = new WordHighlights(model.rows);
  assert.deepEqual(marked("one y", words.of(3) as [number, number][]), ["y"]);
  assert.deepEqual(marked("one x", words.of(1) as [number, number][]), ["x"]);
});
