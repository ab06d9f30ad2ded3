import { test } from "node:test";
import assert from "node:assert/strict";
import { oldestFirst, Picking, pickingAfterRefresh, pickRange, togglePicked } from "../../web/src/logic/picking";

const none: Picking = { picked: [], anchor: null };
const order = ["e", "d", "c", "b", "a"]; // the graph's rows, newest first

test("Ctrl-click adds the clicked commit to the selected one, takes it out again, and a set of one is a plain selection", () => {
  const two = togglePicked(none, "d", "b");
  assert.deepEqual(two, { picking: { picked: ["d", "b"], anchor: "d" }, show: "b" });
  const three = togglePicked(two.picking, "b", "a");
  assert.deepEqual(three.picking.picked, ["d", "b", "a"]);
  // Taking out the shown commit shows the last one left; taking out another keeps the shown one.
  assert.deepEqual(togglePicked(three.picking, "a", "a"), { picking: { picked: ["d", "b"], anchor: "d" }, show: "b" });
  assert.equal(togglePicked(three.picking, "a", "d").show, "a");
  // Down to one: nothing is picked, the one left is shown.
  assert.deepEqual(togglePicked(two.picking, "b", "b"), { picking: none, show: "d" });
  // Ctrl-click on the only selected commit leaves it selected; with nothing selected it selects.
  assert.deepEqual(togglePicked(none, "d", "d"), { picking: none, show: "d" });
  assert.deepEqual(togglePicked(none, null, "c"), { picking: none, show: "c" });
});

test("Shift-click takes every row between the anchor and the clicked commit, in either direction", () => {
  const cases: [string, string | null, string, string[]][] = [
    ["down from the anchor", "d", "b", ["d", "c", "b"]],
    ["up from the anchor", "a", "c", ["c", "b", "a"]],
    ["the anchor itself", "c", "c", []],
    ["no anchor", null, "c", []],
    ["an anchor the graph no longer shows", "zz", "c", []],
  ];
  for (const [what, anchor, sha, picked] of cases) assert.deepEqual(pickRange(order, anchor, sha).picked, picked, what);
  // The anchor stays, so a second Shift-click re-ranges from it rather than growing the set.
  const first = pickRange(order, "d", "a");
  assert.deepEqual(pickRange(order, first.anchor, "c").picked, ["d", "c"]);
});

test("picked commits are applied oldest first whatever order they were clicked in", () => {
  const row = (sha: string) => order.indexOf(sha);
  assert.deepEqual(oldestFirst(["b", "e", "c"], row), ["b", "c", "e"]);
});

test("after a refresh the set keeps the commits still shown, and falls back to one selection", () => {
  const shown = new Set(["a", "b", "c"]);
  assert.deepEqual(pickingAfterRefresh({ picked: ["a", "b", "x"], anchor: "a" }, (s) => shown.has(s)), { picked: ["a", "b"], anchor: "a" });
  assert.deepEqual(pickingAfterRefresh({ picked: ["a", "x"], anchor: "a" }, (s) => shown.has(s)), none);
});
