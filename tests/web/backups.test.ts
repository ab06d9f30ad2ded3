import { test } from "node:test";
import assert from "node:assert/strict";
import type { RefLabel } from "../../web/src/bridge";
import { backupOnlyCommits } from "../../web/src/logic/backups";

const local = (name: string): RefLabel => ({ name, type: "local" }) as RefLabel;
const head = (name: string): RefLabel => ({ name, type: "head" }) as RefLabel;
const c = (sha: string, parents: string[], ...refs: RefLabel[]) => ({ sha, parents, refs });

test("commits only a backup branch reaches are found; shared history and other tips are not", () => {
  // main was rebased: o2-o1 are the old commits kept by backup/main, n2-n1 the rewritten ones.
  const commits = [
    c("n2", ["n1"], head("main")),
    c("o2", ["o1"], local("backup/main")),
    c("n1", ["base"]),
    c("o1", ["base"]),
    c("f1", ["base"], local("backup/feature"), local("feature")), // a backup that also is a branch's tip
    c("base", []),
  ];
  assert.deepEqual([...backupOnlyCommits(commits)].sort(), ["o1", "o2"]);
});

test("a backup pointing into kept history hides nothing, and an unlabelled tip stays", () => {
  const commits = [c("m", ["a"], head("main")), c("a", ["b"], local("backup/main")), c("lone", []), c("b", [])];
  assert.deepEqual([...backupOnlyCommits(commits)], []);
});
