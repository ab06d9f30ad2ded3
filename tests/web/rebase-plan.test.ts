import { test } from "node:test";
import assert from "node:assert/strict";
import type { CommitEntry } from "../../web/src/bridge";
import {
  isReordered, moveItem, planActions, planFromCommits, planProblems, planRewords, planSummary, setAction, setNewSubject,
} from "../../web/src/logic/rebase-plan";

const commit = (sha: string, parents = ["p"]): CommitEntry => ({
  sha, short_sha: sha.slice(0, 7), parents, author_name: "A", author_email: "a@x", timestamp: 0, subject: `subject ${sha}`,
});

// As get_commits_for_rebase answers: newest first.
const listed = [commit("c3"), commit("c2"), commit("c1")];

test("the plan starts with the oldest commit and picks every commit", () => {
  const { items } = planFromCommits(listed);
  assert.deepEqual(items.map((i) => i.sha), ["c1", "c2", "c3"]);
  assert.deepEqual(planActions(items), [
    { action: "pick", sha: "c1" },
    { action: "pick", sha: "c2" },
    { action: "pick", sha: "c3" },
  ]);
});

test("merge commits are left out of the plan and reported", () => {
  const plan = planFromCommits([commit("c3"), commit("m", ["a", "b"]), commit("c1")]);
  assert.deepEqual(plan.items.map((i) => i.sha), ["c1", "c3"]);
  assert.deepEqual(plan.skippedMerges.map((c) => c.sha), ["m"]);
});

test("moving and dropping shape the actions sent to git", () => {
  const { items } = planFromCommits(listed);
  let plan = moveItem(items, 2, 0); // c3 first
  plan = setAction(plan, 2, "drop"); // drop c2
  assert.deepEqual(planActions(plan), [
    { action: "pick", sha: "c3" },
    { action: "pick", sha: "c1" },
    { action: "drop", sha: "c2" },
  ]);
  assert.equal(isReordered(plan, items), true);
  assert.equal(isReordered(items, items), false);
  // Out-of-range moves and actions change nothing.
  assert.equal(moveItem(items, 5, 0), items);
  assert.equal(setAction(items, -1, "drop"), items);
  assert.deepEqual(moveItem(items, 0, 99).map((i) => i.sha), ["c2", "c3", "c1"]);
});

test("a plan cannot start with a squash or fixup, not even after dropped commits", () => {
  const { items } = planFromCommits(listed);
  const table: [string, ReturnType<typeof setAction>, number][] = [
    ["all picks", items, 0],
    ["squash second", setAction(items, 1, "squash"), 0],
    ["squash first", setAction(items, 0, "squash"), 1],
    ["fixup first", setAction(items, 0, "fixup"), 1],
    ["fixup after a dropped first", setAction(setAction(items, 0, "drop"), 1, "fixup"), 1],
    ["empty plan", [], 1],
  ];
  for (const [name, plan, problems] of table) assert.equal(planProblems(plan).length, problems, name);
});

test("the summary says what will happen", () => {
  const { items } = planFromCommits(listed);
  const plan = setAction(setAction(moveItem(items, 2, 0), 2, "drop"), 1, "fixup");
  const text = planSummary(plan, items, "main").join("\n");
  assert.match(text, /Replays 2 commits of 3 on top of main/);
  assert.match(text, /order/);
  assert.match(text, /Drops 1 commit\./);
  assert.match(text, /Melts 1 commit/);
  const all = planSummary(items.map((i) => ({ ...i, action: "drop" as const })), items, "main").join("\n");
  assert.match(all, /Every commit is dropped/);
});

test("a reword with a new subject carries its message, the commit's body kept", () => {
  const { items } = planFromCommits(listed);
  const renamed = setNewSubject(setAction(items, 1, "reword"), 1, "  Better subject  ");
  assert.deepEqual(planActions(renamed, { c2: "Why it matters.\n\nMore.\n" }), [
    { action: "pick", sha: "c1" },
    { action: "reword", sha: "c2", message: "Better subject\n\nWhy it matters.\n\nMore.\n" },
    { action: "pick", sha: "c3" },
  ]);
  assert.deepEqual(planActions(renamed)[1], { action: "reword", sha: "c2", message: "Better subject\n" });
  assert.deepEqual(planRewords(renamed), [{ sha: "c2", subject: "subject c2", newSubject: "Better subject" }]);
  assert.match(planSummary(renamed, items, "main").join("\n"), /new subject/);
  // An unchanged subject needs no stop; an empty one stops the plan from starting.
  const same = setAction(items, 1, "reword");
  assert.deepEqual(planActions(same).map((a) => a.action), ["pick", "pick", "pick"]);
  assert.deepEqual(planRewords(same), []);
  assert.equal(planProblems(setNewSubject(same, 1, "   ")).length, 1);
});
