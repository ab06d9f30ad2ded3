import { test } from "node:test";
import assert from "node:assert/strict";
import type { FileEntry, Outcome, Reply, RepoInfo, SidebarData, StatusLists, StoppedOperation } from "../../web/src/bridge";
import {
  backupName, conflictedFiles, currentBranch, gitContinues, hasBackup, localNameOfRemote, StoppedOp, stoppedKind, withBackupNote,
} from "../../web/src/logic/git-rules";

const info = (current_branch: string, operation: StoppedOperation | null = null, conflicted_count = 0): RepoInfo => ({
  valid: true, path: "/r", name: "r", current_branch, unstaged_count: 0, staged_count: 0,
  is_rebasing: operation === "rebase", operation, conflicted_count,
});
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
  const reply = (ok: boolean, message: string, outcome: Outcome | null = null): Reply => ({ result: [ok, message], outcome, sentence: "" });
  assert.deepEqual(withBackupNote("main", reply(true, "Fast-forward\n")), reply(true, "Fast-forward\n\nThe previous tip of main is saved as backup/main."));
  assert.deepEqual(withBackupNote("main", reply(false, "  \n")), reply(false, "The previous tip of main is saved as backup/main."));
  assert.deepEqual(withBackupNote(null, reply(true, "x")), reply(true, "x"));
  // The outcome stays beside the pair; a backup that could not be written gets no note.
  assert.deepEqual(withBackupNote("main", reply(false, "CONFLICT", "conflicts")),
    reply(false, "CONFLICT\n\nThe previous tip of main is saved as backup/main.", "conflicts"));
  assert.deepEqual(withBackupNote("main", reply(false, "Nothing was changed", "backup_failed")), reply(false, "Nothing was changed", "backup_failed"));
});

test("a remote branch checks out under its name without the remote", () => {
  assert.equal(localNameOfRemote("origin/feature/x"), "feature/x");
  assert.equal(localNameOfRemote("main"), "main");
});

test("conflicted files are named by their new path", () => {
  assert.deepEqual(conflictedFiles({ status: status(file("a.txt", "C"), file("b.txt", "M"), file("old.txt\tnew.txt", "C")) }), ["a.txt", "new.txt"]);
});

test("what stopped half-way: what git reports, else conflicts a stash apply or something else left", () => {
  const state = (i: RepoInfo) => ({ info: i, sidebar: null, status: status(), headSha: "h1" });
  const merge: StoppedOp = { kind: "merge", source: "topic", squash: true, headSha: "h1" };
  const stash: StoppedOp = { kind: "stash", source: "stash@{0}", headSha: "h1" };
  const cases: [string, RepoInfo, StoppedOp | undefined, ReturnType<typeof stoppedKind>][] = [
    ["nothing", info("main"), undefined, null],
    ["nothing, whatever is remembered", info("main"), stash, null],
    ["a rebase, whatever is remembered", info("main", "rebase"), stash, "rebase"],
    ["a merge resolved but not committed", info("main", "merge"), undefined, "merge"],
    ["a cherry-pick in conflict", info("main", "cherry-pick", 1), undefined, "cherry-pick"],
    ["a revert", info("main", "revert", 2), undefined, "revert"],
    ["a stash apply in conflict", info("main", null, 1), stash, "stash"],
    ["a squash merge in conflict", info("main", null, 1), merge, "conflicts"],
    ["conflicts with nothing remembered", info("main", null, 3), undefined, "conflicts"],
    ["outside a repository", { valid: false, name: "x" }, stash, null],
  ];
  for (const [what, i, remembered, kind] of cases) assert.equal(stoppedKind(state(i), remembered), kind, what);
  assert.deepEqual(["merge", "rebase", "cherry-pick", "revert", "stash", "conflicts", null].map((k) => gitContinues(k as never)),
    [true, true, true, true, false, false, false]);
});
