import { test } from "node:test";
import assert from "node:assert/strict";
import { fuzzyMatch, rankEntries, uniqueEntries, withRecentCommand, PaletteEntry } from "../../web/src/logic/palette";

test("a query matches its letters in order, wherever they are, and nothing else", () => {
  const cases: [string, string, boolean][] = [
    ["crb", "Create branch…", true],
    ["create branch", "Create branch…", true], // spaces ignore
    ["CREATE", "Create branch…", true],
    ["hb", "Create branch…", false], // letters out of order
    ["x", "Create branch…", false],
    ["", "Anything", true],
    ["sta", "Stage the selected file", true],
    ["fh", "File history", true],
  ];
  for (const [q, text, matches] of cases) assert.equal(fuzzyMatch(q, text) !== null, matches, `${q} in ${text}`);
  assert.deepEqual(fuzzyMatch("cb", "Create branch…")?.positions, [0, 7], "word starts are preferred");
});

const entries: PaletteEntry[] = [
  { id: "a", name: "Fetch" },
  { id: "b", name: "File history" },
  { id: "c", name: "Create branch…", context: "commit 1a2b3c4" },
  { id: "d", name: "Cherry-pick onto main" },
  { id: "e", name: "Push" },
];

test("without a query recent commands come first, most recent first, the others as listed", () => {
  assert.deepEqual(rankEntries(entries, "", ["e", "c"]).map((e) => e.id), ["e", "c", "a", "b", "d"]);
  assert.deepEqual(rankEntries(entries, "", []).map((e) => e.id), ["a", "b", "c", "d", "e"]);
});

test("with a query the better match leads; recent use breaks a tie; context can match", () => {
  // "f" starts both Fetch and File history: the recent one leads.
  assert.deepEqual(rankEntries(entries, "f", ["b"]).map((e) => e.id).slice(0, 2), ["b", "a"]);
  // Letters that start words and follow each other beat scattered ones.
  assert.equal(rankEntries(entries, "cb", [])[0].id, "c");
  assert.equal(rankEntries(entries, "ch", [])[0].id, "d");
  const clone = [{ id: "clone", name: "Clone a repository…" }, { id: "create", name: "Create branch…" }];
  assert.equal(rankEntries(clone, "cre", [])[0].id, "create", "letters together beat a later word start");
  // The target of a command is searchable too.
  assert.deepEqual(rankEntries(entries, "1a2b", []).map((e) => e.id), ["c"]);
  assert.deepEqual(rankEntries(entries, "zzz", []), []);
});

test("the recent list keeps one of each, newest first, and is bounded", () => {
  let recent: string[] = [];
  for (const id of ["a", "b", "a", "c"]) recent = withRecentCommand(recent, id, 3);
  assert.deepEqual(recent, ["c", "a", "b"]);
  recent = withRecentCommand(recent, "d", 3);
  assert.deepEqual(recent, ["d", "c", "a"]);
});

test("an entry is listed once by id and once by name and target", () => {
  const list = uniqueEntries([
    { id: "command:createBranch", name: "Create branch…", context: "commit 1" },
    { id: "command:createBranch", name: "Create branch…" },
    { id: "menu:copy", name: "Copy name", context: "branch main" },
    { id: "menu:copy2", name: "Copy name", context: "branch main" },
    { id: "menu:copy3", name: "Copy name", context: "tag v1" },
  ]);
  assert.deepEqual(list.map((e) => e.id), ["command:createBranch", "menu:copy", "menu:copy3"]);
});
