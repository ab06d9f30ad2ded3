import { test } from "node:test";
import assert from "node:assert/strict";
import type { FileEntry, RepoInfo, SidebarData, StatusLists } from "../../web/src/bridge";
import {
  backupName, conflictedFiles, currentBranch, hasBackup, localNameOfRemote, StoppedOp, stoppedKind, withBackupNote,
} from "../../web/src/logic/git-rules";

const info = (current_branch: string, is_rebasing = false): RepoInfo =>
  ({ valid: true, path: "/r", name: "r", current_branch, unstaged_count: 0, staged_count: 0, is_rebasing });
const file = (path: string, status: string): FileEntry => ({ path, status, name: path });
const status = (...unstaged: FileEntry[]): StatusLists => ({ unstaged, staged: [] });
const sidebar = (...branches: string[]): SidebarData =>
  ({ branches: branches.map((name) => ({ name, is_current: false })), remotes: [], tags: [], stashes: [], submodules: [] });

test("the current branch is none on a detached head or outside a repository", () => {
  assert.equal(currentBranch({ info: info("main") }), "main");
  assert.equal(currentBranch({ info: info("HEAD") }), null);
  assert.equal(currentBranch({ info: { valid: false, name: "x" } }), null);
  assert.equal(currentBranch({ info: null }), null);
});

test("a branch's backup, and a backup branch being its own", () => {
  assert.equal(backupName("main"), "backup/main");
  assert.equal(backupName("backup/main"), "backup/main");
  assert.equal(hasBackup({ sidebar: sidebar("main", "backup/main") }, "main"), true);
  assert.equal(hasBackup({ sidebar: sidebar("main") }, "main"), false);
  assert.equal(hasBackup({ sidebar: sidebar("backup/main") }, "backup/main"), false);
});

test("the note on the saved tip follows git's text, or stands alone", () => {
  assert.deepEqual(withBackupNote("main", [true, "Fast-forward\n"]), [true, "Fast-forward\n\nThe previous tip of main is saved as backup/main."]);
  assert.deepEqual(withBackupNote("main", [false, "  \n"]), [false, "The previous tip of main is saved as backup/main."]);
  assert.deepEqual(withBackupNote(null, [true, "x"]), [true, "x"]);
});

test("a remote branch checks out under its name without the remote", () => {
  assert.equal(localNameOfRemote("origin/feature/x"), "feature/x");
  assert.equal(localNameOfRemote("main"), "main");
});

test("conflicted files are named by their new path", () => {
  assert.deepEqual(conflictedFiles({ status: status(file("a.txt", "C"), file("b.txt", "M"), file("old.txt\tnew.txt", "C")) }), ["a.txt", "new.txt"]);
});

test("what stopped half-way: a rebase from git, a merge or stash apply from what the page remembers", () => {
  const clean = { info: info("main"), sidebar: null, status: status(), headSha: "h1" };
  const conflicted = { ...clean, status: status(file("a.txt", "C")) };
  const merge: StoppedOp = { kind: "merge", source: "topic", headSha: "h1" };
  const stash: StoppedOp = { kind: "stash", source: "stash@{0}", headSha: "h1" };
  const cases: [string, Parameters<typeof stoppedKind>[0], StoppedOp | undefined, ReturnType<typeof stoppedKind>][] = [
    ["nothing", clean, undefined, null],
    ["a rebase, whatever is remembered", { ...clean, info: info("main", true) }, merge, "rebase"],
    ["conflicts with nothing remembered", conflicted, undefined, "merge"],
    ["a merge resolved but not committed", clean, merge, "merge"],
    ["a merge committed (HEAD moved)", { ...clean, headSha: "h2" }, merge, null],
    ["a stash apply in conflict", conflicted, stash, "stash"],
    ["a stash apply resolved", clean, stash, null],
  ];
  for (const [what, state, remembered, kind] of cases) assert.equal(stoppedKind(state, remembered), kind, what);
});
