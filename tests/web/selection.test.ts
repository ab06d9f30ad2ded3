import { test } from "node:test";
import assert from "node:assert/strict";
import type { FileEntry, Outcome, StatusLists } from "../../web/src/bridge";
import { firstChangedFile, followFile, nextInList, selectedInLists, Selection, selectionAfterRefresh } from "../../web/src/logic/selection";
import { readAnswer } from "../../web/src/logic/operation-answer";

const entries = (...paths: string[]): FileEntry[] => paths.map((path) => ({ path, status: "M", name: path }));
const lists = (unstaged: string[], staged: string[]): StatusLists => ({ unstaged: entries(...unstaged), staged: entries(...staged) });

test("a selected file follows itself to the other list, else the first changed file is taken", () => {
  const after = lists(["b.txt"], ["a.txt"]);
  assert.deepEqual(followFile(after, { path: "a.txt", source: "unstaged" }), { path: "a.txt", source: "staged" });
  assert.deepEqual(followFile(after, { path: "b.txt", source: "unstaged" }), { path: "b.txt", source: "unstaged" });
  assert.deepEqual(followFile(after, { path: "gone.txt", source: "staged" }), { path: "b.txt", source: "unstaged" });
  assert.deepEqual(firstChangedFile(lists([], ["a.txt"])), { path: "a.txt", source: "staged" });
  assert.equal(firstChangedFile(lists([], [])), null);
  assert.equal(followFile(null, { path: "a.txt", source: "staged" }), null);
});

test("the selected file is found in the lists on screen before the selection follows them, never another file", () => {
  const now = lists(["a.txt", "b.txt"], ["b.txt", "c.txt"]);
  const cases: [string, Parameters<typeof selectedInLists>[1], ReturnType<typeof selectedInLists>][] = [
    ["unstaged since it was selected", { path: "a.txt", source: "staged" }, { path: "a.txt", source: "unstaged" }],
    ["staged since it was selected", { path: "c.txt", source: "unstaged" }, { path: "c.txt", source: "staged" }],
    ["in both lists: the list it was selected in", { path: "b.txt", source: "staged" }, { path: "b.txt", source: "staged" }],
    ["gone from both lists: nothing, not the first file", { path: "gone.txt", source: "unstaged" }, null],
    ["a file of a commit", { path: "a.txt", source: "commit", sha: "c1" }, null],
    ["nothing selected", null, null],
  ];
  for (const [what, file, expected] of cases) assert.deepEqual(selectedInLists(now, file), expected, what);
  assert.equal(selectedInLists(null, { path: "a.txt", source: "staged" }), null, "before the lists are read");
});

test("after a refresh the selection stays where it still makes sense", () => {
  const known = new Set(["c1", "c2", "c3"]);
  const view = (dirty: boolean, headSha: string | null = "c1", headMoved = false) =>
    ({ dirty, headSha, hasCommit: (sha: string) => known.has(sha), headMoved });
  const cases: [string, Selection, ReturnType<typeof view>, Selection][] = [
    ["first load with changes", null, view(true), { kind: "changes" }],
    ["first load, clean", null, view(false), { kind: "commit", sha: "c1" }],
    ["empty repository", null, view(false, null), null],
    ["a commit still in the graph", { kind: "commit", sha: "c2" }, view(true), { kind: "commit", sha: "c2" }],
    ["a commit gone (reset away)", { kind: "commit", sha: "c9" }, view(false), { kind: "commit", sha: "c1" }],
    ["everything committed", { kind: "changes" }, view(false), { kind: "commit", sha: "c1" }],
    ["changes still there", { kind: "changes" }, view(true), { kind: "changes" }],
    ["HEAD moved (checkout, merge, reset, rebase)", { kind: "commit", sha: "c1" }, view(false, "c2", true), { kind: "commit", sha: "c2" }],
    ["HEAD moved, a commit elsewhere was selected", { kind: "commit", sha: "c3" }, view(true, "c2", true), { kind: "commit", sha: "c2" }],
    ["a commit undone: it is gone and its changes are back", { kind: "commit", sha: "c9" }, view(true, "c2", true), { kind: "changes" }],
    ["HEAD moved with changes still being worked on", { kind: "changes" }, view(true, "c2", true), { kind: "changes" }],
  ];
  for (const [what, before, v, after] of cases) assert.deepEqual(selectionAfterRefresh(before, v), after, what);
});

test("a change's reply: its value (a pair or a boolean) with the engine's outcome and sentence beside it, or nothing for success", () => {
  const reply = <R>(result: R, outcome: Outcome | null = null, sentence = "") => ({ result, outcome, sentence });
  assert.deepEqual(readAnswer(reply([false, "fatal: x"])), { ok: false, message: "fatal: x", outcome: null, sentence: "" });
  assert.deepEqual(readAnswer(reply([false, "KONFLIKT"], "conflicts")), { ok: false, message: "KONFLIKT", outcome: "conflicts", sentence: "" });
  assert.deepEqual(readAnswer(reply([false, "! [rejected]"], "remote_ahead", "The remote has commits.")),
    { ok: false, message: "! [rejected]", outcome: "remote_ahead", sentence: "The remote has commits." });
  assert.deepEqual(readAnswer(reply([true, ""])), { ok: true, message: "", outcome: null, sentence: "" });
  assert.deepEqual(readAnswer(reply(false, null, "fatal: pathspec")), { ok: false, message: "", outcome: null, sentence: "fatal: pathspec" });
  assert.deepEqual(readAnswer(reply(true)), { ok: true, message: "", outcome: null, sentence: "" });
  assert.deepEqual(readAnswer(undefined), { ok: true, message: "", outcome: null, sentence: "" });
});

test("staging from the keyboard goes on to the next file of the list", () => {
  const list = entries("a", "b", "c");
  assert.equal(nextInList(list, "a"), "b");
  assert.equal(nextInList(list, "c"), "b", "the last one goes back to the one before");
  assert.equal(nextInList(entries("a"), "a"), null, "the only one: nothing to go on to");
  assert.equal(nextInList(list, "gone"), null);
});
