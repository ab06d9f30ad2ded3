import { test } from "node:test";
import assert from "node:assert/strict";
import { buildDiffModel, CR_MARK, crPieces, diffModelOf, expandTabs, imageSource, splitRows, typeChangePart, typeChangeText, wrappedLineCount } from "../../web/src/logic/diff";
import type { DiffLine } from "../../web/src/bridge";
import { withVisibleCr } from "../../web/src/logic/visible-text";

const ctx = (o: number, n: number, content = "x"): DiffLine => ({ type: "context", old_line: o, new_line: n, content });
const add = (n: number, content = "+"): DiffLine => ({ type: "add", old_line: null, new_line: n, content });
const del = (o: number, content = "-"): DiffLine => ({ type: "delete", old_line: o, new_line: null, content });

test("a single hunk from the top has no separator and counts its changes", () => {
  const model = buildDiffModel([ctx(1, 1), del(2), add(2), add(3), ctx(3, 4)]);
  assert.equal(model.rows.filter((r) => r.kind === "hunk").length, 0);
  assert.equal(model.added, 2);
  assert.equal(model.deleted, 1);
  assert.deepEqual(model.rows.map((r) => (r.kind === "line" ? r.type : "hunk")), ["context", "delete", "add", "add", "context"]);
});

test("a jump in line numbers starts a new hunk and says how many lines were skipped", () => {
  const model = buildDiffModel([ctx(1, 1), add(2), ctx(2, 3), ctx(40, 41), del(41), ctx(42, 42)]);
  const kinds = model.rows.map((r) => r.kind);
  assert.deepEqual(kinds, ["line", "line", "line", "hunk", "line", "line", "line"]);
  const hunk = model.rows[3];
  assert.equal(hunk.kind, "hunk");
  if (hunk.kind === "hunk") {
    assert.equal(hunk.oldStart, 40);
    assert.equal(hunk.newStart, 41);
    assert.equal(hunk.skipped, 37);
  }
});

test("a diff that starts below line 1 opens with a separator", () => {
  const model = buildDiffModel([ctx(10, 10), add(11)]);
  assert.equal(model.rows[0].kind, "hunk");
});

test("a new file (all added lines) and a whole-file listing have no separators", () => {
  assert.equal(buildDiffModel([add(1), add(2), add(3)]).rows.length, 3);
  assert.equal(buildDiffModel([ctx(1, 1), ctx(2, 2)]).rows.length, 2);
  assert.equal(buildDiffModel([]).rows.length, 0);
});

test("tabs expand to the next tab stop and widths count columns", () => {
  assert.equal(expandTabs("\tx"), "    x");
  assert.equal(expandTabs("ab\tc"), "ab  c");
  assert.equal(expandTabs("abcd\te"), "abcd    e");
  assert.equal(expandTabs("no tabs"), "no tabs");
  const model = buildDiffModel([add(1, "\t\tdeep"), add(2, "short")]);
  assert.equal(model.widestColumns, 12);
  assert.equal(model.gutterDigits, 2);
  assert.equal(buildDiffModel([ctx(12345, 12345)]).gutterDigits, 5);
});

test("content stays text: markup is carried verbatim", () => {
  const model = buildDiffModel([add(1, "<img src=x onerror=alert(1)>")]);
  const row = model.rows[0];
  assert.ok(row.kind === "line" && row.text === "<img src=x onerror=alert(1)>");
});

test("the engine's hunks give their separators git's header and section", () => {
  const lines = [ctx(1, 1), del(2), add(2), ctx(3, 3), ctx(20, 20), add(21), ctx(21, 22)];
  const hunks = [
    { line: 0, header: "@@ -1,3 +1,3 @@", section: "" },
    { line: 4, header: "@@ -20,2 +20,3 @@", section: "int main(void)" },
  ];
  const model = buildDiffModel(lines, { hunks });
  const separators = model.rows.filter((r) => r.kind === "hunk");
  // A first hunk at the top without a section needs no separator in a commit's diff.
  assert.equal(separators.length, 1);
  const second = separators[0];
  assert.ok(second.kind === "hunk" && second.header === "@@ -20,2 +20,3 @@" && second.section === "int main(void)");
  const withSection = buildDiffModel(lines, { hunks: [{ ...hunks[0], section: "struct a" }, hunks[1]] });
  assert.equal(withSection.rows[0].kind, "hunk");
});

test("side by side sets each run of removed lines against the added lines after it", () => {
  const model = buildDiffModel([ctx(1, 1), del(2), del(3), add(2), ctx(4, 3), ctx(9, 8), add(9), del(10), add(10)]);
  const described = splitRows(model.rows).map((r) => (r.kind === "hunk" ? "hunk" : `${r.left ?? "-"}|${r.right ?? "-"}`));
  // rows: 0 ctx, 1 del, 2 del, 3 add, 4 ctx, 5 hunk, 6 ctx, 7 add, 8 del, 9 add
  assert.deepEqual(described, ["0|0", "1|3", "2|-", "4|4", "hunk", "6|6", "-|7", "8|9"]);
});

test("an image's sides and a binary file's sizes come through to the model", () => {
  const model = diffModelOf({
    file_path: "a.png", lines: [], binary: true, old_size: null, new_size: 12, image_type: "image/png", old_image: null,
    new_image: "iVBORw0KGgo=",
  });
  assert.deepEqual(model.sizes, { old: null, new: 12 });
  assert.deepEqual(model.image, { type: "image/png", old: null, new: "iVBORw0KGgo=" });
  assert.equal(imageSource("image/svg+xml", "PHN2Zy8+"), "data:image/svg+xml;base64,PHN2Zy8+");
  const renamed = diffModelOf({ file_path: "b.txt", lines: [], old_path: "a.txt" });
  assert.equal(renamed.oldPath, "a.txt");
  assert.equal(renamed.sizes, undefined);
});

test("a carriage return inside a line is one mark in its place, never a break", () => {
  assert.deepEqual(crPieces("plain"), [{ text: "plain", cr: false }]);
  assert.deepEqual(crPieces("b\rc"), [{ text: "b", cr: false }, { text: CR_MARK, cr: true }, { text: "c", cr: false }]);
  assert.deepEqual(crPieces("\r\r"), [{ text: CR_MARK, cr: true }, { text: CR_MARK, cr: true }]);
  // The numbers stay the engine's: the line with the CR is one row, the next keeps its number.
  const model = buildDiffModel([ctx(2, 2, "b\rc"), add(3, "KEEP"), add(4, "DROP")]);
  assert.deepEqual(model.rows.filter((r) => r.kind === "line").map((r) => r.kind === "line" && r.newLine), [2, 3, 4]);
  assert.equal(model.widestColumns, 4);
});

test("a type change names both kinds and tells its two parts apart", () => {
  const model = diffModelOf({
    file_path: "f.txt",
    lines: [del(1, "one"), del(2, "two"), add(1, "some/target")],
    hunks: [{ line: 0, header: "@@ -1,2 +0,0 @@", section: "" }, { line: 2, header: "@@ -0,0 +1 @@", section: "" }],
    type_change: { from: "file", to: "link" },
    diff_hash: "abc",
  }, { separatorFirst: true });
  assert.deepEqual(model.typeChange, { from: "file", to: "link" });
  assert.equal(model.diffHash, "abc");
  assert.equal(typeChangeText(model.typeChange!), "file → symbolic link");
  const hunkRows = model.rows.flatMap((r, i) => (r.kind === "hunk" ? [i] : []));
  assert.equal(hunkRows.length, 2);
  assert.equal(typeChangePart(model, hunkRows[0]), "the file, removed");
  assert.equal(typeChangePart(model, hunkRows[1]), "the symbolic link, added (its target)");
  // In a commit's diff too (no separator before a first hunk otherwise), both parts are named.
  const committed = diffModelOf({
    file_path: "f.txt", lines: [del(1, "one"), add(1, "t")], type_change: { from: "file", to: "link" },
    hunks: [{ line: 0, header: "@@ -1 +0,0 @@", section: "" }, { line: 1, header: "@@ -0,0 +1 @@", section: "" }],
  });
  assert.deepEqual(committed.rows.flatMap((r, i) => (r.kind === "hunk" ? [typeChangePart(committed, i)] : [])),
    ["the file, removed", "the symbolic link, added (its target)"]);
  // Another diff's hunks are no parts.
  assert.equal(typeChangePart(diffModelOf({ file_path: "g", lines: [del(1), add(1)] }), 0), null);
});

test("white space ignored on a white-space-only change is said, with no rows to act on", () => {
  const model = diffModelOf({ file_path: "f.txt", lines: [], whitespace_only: true, diff_hash: "h" });
  assert.equal(model.whitespaceOnly, true);
  assert.equal(model.rows.length, 0);
});

test("a carriage return in a subject is drawn as a mark, never a line break", () => {
  assert.equal(withVisibleCr("first\rsecond"), `first${CR_MARK}second`);
  assert.equal(withVisibleCr("plain"), "plain");
});

test("a wrapped line breaks after its last space that fits, and inside a run without spaces only when it must", () => {
  const cases: [string, number, number][] = [
    ["", 10, 1],
    ["short", 10, 1],
    ["exactly10c", 10, 1],
    ["aaaa bbbb cccc", 10, 2], // "aaaa bbbb " then "cccc"
    ["aaaaaaa bbbbbbb", 10, 2], // "aaaaaaa " then "bbbbbbb"
    ["aaaaaaaaaaaaaaaaaaaaaaaaa", 10, 3], // no space: cut at 10 and 20
    ["aaa bbbbbbbbbbbbbbbbbbbbbbbbb", 10, 4], // "aaa ", then the long word cut at 10s
    ["one two three four five six", 9, 4], // "one two ", "three ", "four " (its space after "five" would not fit), "five six"
  ];
  for (const [text, columns, lines] of cases) {
    // A browser with break-spaces wrapping and a monospace font, simulated greedily by hand.
    assert.equal(wrappedLineCount(text, columns), lines, `${JSON.stringify(text)} at ${columns}`);
  }
});
