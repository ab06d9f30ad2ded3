import { test } from "node:test";
import assert from "node:assert/strict";
import type { Blame } from "../../web/src/bridge";
import { blameGroups, groupOfLine } from "../../web/src/logic/blame";

const ZERO = "0".repeat(40);
const commit = (timestamp: number) => ({ author_name: "A", author_email: "a@x", timestamp, subject: "s", previous_sha: null, previous_path: null });

function blameOf(shas: string[], times: Record<string, number>): Blame {
  return {
    commits: Object.fromEntries(Object.entries(times).map(([sha, t]) => [sha, commit(t)])),
    lines: shas.map((sha, i) => ({ sha, line: i + 1, original_line: i + 1, original_path: "f", content: "" })),
  };
}

test("consecutive lines of one commit form one group; a commit seen again starts a new group", () => {
  const blame = blameOf(["a", "a", "b", "a", ZERO, ZERO], { a: 100, b: 200, [ZERO]: 0 });
  const groups = blameGroups(blame);
  assert.deepEqual(groups.map((g) => [g.sha, g.first, g.count]), [["a", 0, 2], ["b", 2, 1], ["a", 3, 1], [ZERO, 4, 2]]);
  assert.deepEqual([...groupOfLine(groups, 6)], [0, 0, 1, 2, 3, 3]);
});

test("ages rank commits from the newest (uncommitted lines first) to the oldest", () => {
  const cases: [Record<string, number>, string[], Record<string, number>][] = [
    [{ a: 100, b: 200, [ZERO]: 0 }, ["a", "b", ZERO], { a: 1, b: 0.5, [ZERO]: 0 }],
    [{ a: 100 }, ["a"], { a: 0 }],
    // One ancient commit does not squeeze the others together.
    [{ old: 1, x: 1_000_000, y: 1_000_100, z: 1_000_200 }, ["old", "x", "y", "z"], { old: 1, x: 2 / 3, y: 1 / 3, z: 0 }],
  ];
  for (const [times, shas, want] of cases) {
    const groups = blameGroups(blameOf(shas, times));
    assert.deepEqual(Object.fromEntries(groups.map((g) => [g.sha, g.age])), want);
  }
});
