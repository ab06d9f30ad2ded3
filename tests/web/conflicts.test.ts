import { test } from "node:test";
import assert from "node:assert/strict";
import {
  conflictCount, ConflictSegment, documentText, editBlock, hasConflictMarkers, parseConflicts, resolveAll, resolveBlock, setText, undoBlock,
} from "../../web/src/logic/conflicts";

const merged = [
  "line 1",
  "<<<<<<< HEAD",
  "ours a",
  "ours b",
  "=======",
  "theirs a",
  ">>>>>>> feature",
  "middle",
  "<<<<<<< HEAD",
  "=======",
  "only theirs",
  ">>>>>>> feature",
  "end",
  "",
].join("\n");

const blocks = (text: string) => parseConflicts(text).segments.filter((s): s is ConflictSegment => s.kind === "conflict");

test("splits a file into text and conflict blocks with both sides and their labels", () => {
  const doc = parseConflicts(merged);
  assert.deepEqual(doc.segments.map((s) => s.kind), ["text", "conflict", "text", "conflict", "text"]);
  const [first, second] = blocks(merged);
  assert.deepEqual(first.ours, ["ours a", "ours b"]);
  assert.deepEqual(first.theirs, ["theirs a"]);
  assert.equal(first.base, null);
  assert.equal(first.oursLabel, "HEAD");
  assert.equal(first.theirsLabel, "feature");
  assert.deepEqual(second.ours, []);
  assert.deepEqual(second.theirs, ["only theirs"]);
});

test("an untouched document is written back byte for byte", () => {
  for (const text of [merged, merged.slice(0, -1), "", "\n", "plain\ntext\n", "a\n\n\nb"]) {
    assert.equal(documentText(parseConflicts(text)), text, JSON.stringify(text));
  }
});

test("take ours, theirs or both replaces only the chosen block", () => {
  const cases: [Parameters<typeof resolveBlock>[2], string][] = [
    ["ours", "line 1\nours a\nours b\nmiddle\n"],
    ["theirs", "line 1\ntheirs a\nmiddle\n"],
    ["both", "line 1\nours a\nours b\ntheirs a\nmiddle\n"],
  ];
  for (const [choice, start] of cases) {
    const doc = resolveBlock(parseConflicts(merged), 1, choice);
    assert.equal(conflictCount(doc), 1);
    const text = documentText(doc);
    assert.ok(text.startsWith(start), `${choice}: ${text}`);
    assert.ok(text.includes("<<<<<<< HEAD\n=======\nonly theirs\n>>>>>>> feature\nend\n"), "the second block keeps its markers");
  }
});

test("resolving every block leaves no markers; undo brings a block back", () => {
  const doc = resolveAll(parseConflicts(merged), "theirs");
  assert.equal(conflictCount(doc), 0);
  assert.equal(documentText(doc), "line 1\ntheirs a\nmiddle\nonly theirs\nend\n");
  assert.equal(hasConflictMarkers(documentText(doc)), false);
  const back = undoBlock(doc, 1);
  assert.equal(conflictCount(back), 1);
  assert.equal(documentText(undoBlock(back, 3)), merged);
});

test("diff3 style keeps the base apart from both sides", () => {
  const text = "<<<<<<< HEAD\nmine\n||||||| merged common ancestors\nold\n=======\nyours\n>>>>>>> topic\n";
  const [block] = blocks(text);
  assert.deepEqual(block.ours, ["mine"]);
  assert.deepEqual(block.base, ["old"]);
  assert.equal(block.baseLabel, "merged common ancestors");
  assert.deepEqual(block.theirs, ["yours"]);
  assert.equal(documentText(resolveBlock(parseConflicts(text), 0, "both")), "mine\nyours\n");
  assert.equal(documentText(parseConflicts(text)), text);
});

test("marker-like text that is not at the start of a line, or a block that never ends, stays text", () => {
  const inline = "x <<<<<<< HEAD\n  =======\ny >>>>>>> z\n";
  assert.equal(conflictCount(parseConflicts(inline)), 0);
  const unfinished = "a\n<<<<<<< HEAD\nb\n=======\nc\n";
  const doc = parseConflicts(unfinished);
  assert.equal(conflictCount(doc), 0);
  assert.equal(documentText(doc), unfinished);
  // A longer run of the marker character is not a marker either.
  assert.equal(conflictCount(parseConflicts("<<<<<<<< HEAD\na\n========\nb\n>>>>>>>> x\n")), 0);
  // A second opening marker before the first block ended: the first opening line is text.
  const nested = "<<<<<<< A\n<<<<<<< HEAD\nx\n=======\ny\n>>>>>>> B\n";
  const nd = parseConflicts(nested);
  assert.equal(conflictCount(nd), 1);
  assert.equal(documentText(nd), nested);
});

test("a block edited by hand becomes text with its markers, which the save check notices", () => {
  const doc = editBlock(parseConflicts(merged), 1);
  assert.equal(conflictCount(doc), 1);
  assert.equal(documentText(doc), merged);
  assert.equal(hasConflictMarkers(documentText(doc)), true);
  const fixed = setText(resolveAll(doc, "ours"), 1, ["hand made"]);
  assert.equal(documentText(fixed), "line 1\nhand made\nmiddle\nend\n");
});

import { blocksLeft, matchLines, pickLine, placeBlocks, picksOf, resultLineStarts, setPickOrder } from "../../web/src/logic/conflicts";

test("single lines of each side are picked into the result, in the order asked, and can be put back", () => {
  const doc = parseConflicts(merged);
  let next = pickLine(doc, 1, "theirs", 0);
  next = pickLine(next, 1, "ours", 1);
  assert.deepEqual((next.segments[1] as { lines: string[] }).lines, ["ours b", "theirs a"]);
  next = setPickOrder(next, 1, true);
  assert.deepEqual((next.segments[1] as { lines: string[] }).lines, ["theirs a", "ours b"]);
  assert.equal(conflictCount(next), 1, "the other block is still open");
  // Picking after a whole choice starts from that choice.
  const both = resolveBlock(doc, 1, "both");
  assert.deepEqual(picksOf(both.segments[1])?.ours, [true, true]);
  const fewer = pickLine(both, 1, "ours", 0);
  assert.deepEqual((fewer.segments[1] as { lines: string[] }).lines, ["ours b", "theirs a"]);
  assert.equal(documentText(undoBlock(fewer, 1)), merged);
  // Theirs first for a whole choice.
  assert.deepEqual((resolveBlock(doc, 1, "both-theirs-first").segments[1] as { lines: string[] }).lines, ["theirs a", "ours a", "ours b"]);
});

test("the blocks left count markers typed or left in the text, so it never says none while markers remain", () => {
  const doc = parseConflicts(merged);
  const edited = editBlock(resolveBlock(doc, 3, "theirs"), 1);
  assert.equal(conflictCount(edited), 0);
  assert.equal(blocksLeft(edited), 1, "the block edited by hand still has its markers");
  const cleaned = setText(edited, 1, ["ours a"]);
  assert.equal(blocksLeft(cleaned), 0);
  assert.equal(blocksLeft(setText(cleaned, 0, ["<<<<<<< x", "a", "=======", "b", ">>>>>>> y"])), 1);
});

test("result line numbers count what the file will hold, markers of open blocks included", () => {
  const doc = parseConflicts(merged);
  assert.deepEqual(resultLineStarts(doc), [1, 2, 8, 9, 13]);
  assert.deepEqual(resultLineStarts(resolveBlock(doc, 1, "ours")), [1, 2, 4, 5, 9]);
});

// The length of a longest common subsequence, the plain way.
function lcsLength(a: string[], b: string[]): number {
  const t = Array.from({ length: a.length + 1 }, () => new Array<number>(b.length + 1).fill(0));
  for (let i = 1; i <= a.length; i++)
    for (let j = 1; j <= b.length; j++) t[i][j] = a[i - 1] === b[j - 1] ? t[i - 1][j - 1] + 1 : Math.max(t[i - 1][j], t[i][j - 1]);
  return t[a.length][b.length];
}

test("matched lines are a longest common subsequence, in order", () => {
  let seed = 7;
  const rand = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n);
  for (let round = 0; round < 200; round++) {
    const a = Array.from({ length: rand(12) }, () => "abcd"[rand(4)]);
    const b = Array.from({ length: rand(12) }, () => "abcd"[rand(4)]);
    const match = matchLines(a, b)!;
    let last = -1, count = 0;
    match.forEach((ai, bi) => {
      if (ai < 0) return;
      assert.equal(a[ai], b[bi]);
      assert.ok(ai > last, "in order");
      last = ai;
      count++;
    });
    assert.equal(count, lcsLength(a, b), `${a.join("")} / ${b.join("")}`);
  }
});

test("each block is placed in ours and theirs, and its base found through the lines around it", () => {
  const base = "one\ntwo\nold\nfour\nfive\n";
  const ours = "zero\none\ntwo\nmine\nfour\nfive\n";
  const theirs = "one\ntwo\nyours\nfour\nfive\nsix\n";
  const text = "zero\none\ntwo\n<<<<<<< HEAD\nmine\n=======\nyours\n>>>>>>> topic\nfour\nfive\nsix\n";
  const doc = parseConflicts(text);
  const place = placeBlocks(doc, { base, ours, theirs }).get(1)!;
  assert.equal(place.oursStart, 4);
  assert.equal(place.theirsStart, 3);
  assert.deepEqual(place.base, ["old"]);
  assert.equal(place.baseStart, 3);
  // A side that deleted the block's lines: the base is found through the other side.
  const gone = parseConflicts("one\ntwo\n<<<<<<< HEAD\n=======\nyours\n>>>>>>> topic\nfour\nfive\n");
  const deleted = placeBlocks(gone, { base, ours: "one\ntwo\nfour\nfive\n", theirs: "one\ntwo\nyours\nfour\nfive\n" }).get(1)!;
  assert.equal(deleted.oursStart, null);
  assert.deepEqual(deleted.base, ["old"]);
});
