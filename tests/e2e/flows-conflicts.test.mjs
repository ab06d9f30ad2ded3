// Page flows that stop half-way: a merge and a rebase resolved in the conflict editor, an
// aborted merge, and an interactive rebase that stops on conflicts; and a restore that chooses
// among a branch's backups.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { commitFile, flow, rev, sel, write } from "./flows-helpers.mjs";

describe("stopped operations", () => {
  flow("merges with a conflict, resolves it in the editor, commits, then restores the backup", "flow-merge-conflict", async (scratch, open) => {
    const repo = scratch.makeRepo("merge", { files: { "story.txt": "start\n" } });
    scratch.git(repo, "checkout", "-q", "-b", "topic");
    commitFile(scratch, repo, "story.txt", "start\ntopic line\n", "Topic changes the story");
    scratch.git(repo, "checkout", "-q", "main");
    commitFile(scratch, repo, "story.txt", "start\nmain line\n", "Main changes the story");
    const before = rev(scratch, repo, "HEAD");

    const h = await open(repo);
    await h.contextMenu(`${sel("sidebar-branch")}[data-name="topic"]`);
    await h.menu("menu-merge");
    await h.waitCss(sel("merge-dialog"));
    await h.click(sel("modal-confirm"));

    // The merge stops and the editor opens on the conflicted file.
    await h.waitCss(`${sel("conflict-editor")}[data-file="story.txt"]`);
    await h.waitCss(sel("conflict-ours"));
    assert.equal(await h.text(sel("conflict-ours")), "main line");
    assert.equal(await h.text(sel("conflict-theirs")), "topic line");
    assert.equal(await (await h.waitCss(sel("conflict-mark-resolved"))).isEnabled(), false);
    await h.click(sel("take-both"));
    await h.click(sel("conflict-mark-resolved"));
    await h.waitGone(sel("conflict-editor"));
    assert.equal(fs.readFileSync(path.join(repo, "story.txt"), "utf8"), "start\nmain line\ntopic line\n");

    // The banner offers Continue, which commits the merge.
    await h.waitCss(`${sel("operation-banner")}[data-kind="merge"]`);
    await h.click(sel("operation-continue"));
    await h.waitGone(sel("operation-banner"));
    const parents = scratch.git(repo, "log", "-1", "--format=%P").trim().split(" ");
    assert.equal(parents.length, 2, "a merge commit");
    assert.equal(rev(scratch, repo, "backup/main"), before, "the backup holds the tip from before the merge");

    // Regretted: restore main to before the merge.
    await h.contextMenu(`${sel("sidebar-branch")}[data-name="main"]`);
    await h.menu("menu-restore-backup");
    await h.waitCss(sel("restore-dialog"));
    await h.click(sel("modal-confirm"));
    await h.waitFor("main back at the old tip", async () => rev(scratch, repo, "HEAD") === before);
    assert.equal(fs.readFileSync(path.join(repo, "story.txt"), "utf8"), "start\nmain line\n");
  });

  flow("resets twice, then restores the older tip chosen from the branch's backups", "flow-restore-older", async (scratch, open) => {
    const repo = scratch.makeRepo("restore", { files: { "a.txt": "a\n" } });
    commitFile(scratch, repo, "b.txt", "b\n", "Second");
    commitFile(scratch, repo, "c.txt", "c\n", "Third");
    const third = rev(scratch, repo, "HEAD");
    const second = rev(scratch, repo, "HEAD~1");
    const first = rev(scratch, repo, "HEAD~2");

    const h = await open(repo);
    for (const target of [second, first]) {
      await h.contextMenu(`${sel("graph-row")}[data-sha="${target}"]`);
      await h.menu("menu-reset-hard");
      await h.waitCss(sel("reset-dialog"));
      await h.click(sel("modal-confirm"));
      await h.waitFor("the reset", async () => rev(scratch, repo, "HEAD") === target);
    }

    // The branch menu offers restoring once the page has read the backup the resets kept.
    await h.waitFor("the backup listed", async () => (await h.text(sel("sidebar-backups-count"))) === "1");
    // Both earlier tips are offered, newest first; the older one is chosen.
    await h.contextMenu(`${sel("sidebar-branch")}[data-name="main"]`);
    await h.menu("menu-restore-backup");
    await h.waitCss(sel("restore-dialog"));
    const offered = () => h.app.driver.executeScript(`return [...document.querySelectorAll('[data-testid="restore-choice"]')].map((e) => e.dataset.sha);`);
    await h.waitFor("two backups", async () => (await offered()).length === 2);
    assert.deepEqual(await offered(), [second, third]);
    await h.click(`${sel("restore-choice")}[data-sha="${third}"] input`);
    await h.app.screenshot("restore-dialog");
    await h.click(sel("modal-confirm"));
    await h.waitFor("main back at the third commit", async () => rev(scratch, repo, "HEAD") === third);
    assert.equal(fs.readFileSync(path.join(repo, "c.txt"), "utf8"), "c\n");
  });

  flow("rebases onto main, stops on a conflict, resolves it and continues", "flow-rebase-conflict", async (scratch, open) => {
    const repo = scratch.makeRepo("rebase", { files: { "notes.txt": "one\n" } });
    scratch.git(repo, "checkout", "-q", "-b", "topic");
    commitFile(scratch, repo, "notes.txt", "one\nfrom topic\n", "Topic note");
    commitFile(scratch, repo, "other.txt", "other\n", "Topic other file");
    scratch.git(repo, "checkout", "-q", "main");
    commitFile(scratch, repo, "notes.txt", "one\nfrom main\n", "Main note");
    scratch.git(repo, "checkout", "-q", "topic");

    const h = await open(repo);
    await h.contextMenu(`${sel("sidebar-branch")}[data-name="main"]`);
    await h.menu("menu-rebase");
    await h.waitCss(sel("rebase-dialog"));
    await h.click(sel("modal-confirm"));

    await h.waitCss(`${sel("conflict-editor")}[data-file="notes.txt"]`);
    await h.click(sel("take-theirs"));
    await h.click(sel("conflict-mark-resolved"));
    await h.waitGone(sel("conflict-editor"));
    await h.waitCss(`${sel("operation-banner")}[data-kind="rebase"]`);
    await h.click(sel("operation-continue"));
    await h.waitGone(sel("operation-banner"), 20000);
    await h.currentBranch("topic");

    const subjects = scratch.git(repo, "log", "--format=%s").trim().split("\n");
    assert.deepEqual(subjects, ["Topic other file", "Topic note", "Main note", "Initial commit"]);
    assert.equal(fs.readFileSync(path.join(repo, "notes.txt"), "utf8"), "one\nfrom topic\n");
  });

  flow("aborts a merge that stopped on a conflict and keeps other uncommitted work", "flow-merge-abort", async (scratch, open) => {
    const repo = scratch.makeRepo("abort", { files: { "story.txt": "start\n", "other.txt": "other\n" } });
    scratch.git(repo, "checkout", "-q", "-b", "topic");
    commitFile(scratch, repo, "story.txt", "topic\n", "Topic");
    scratch.git(repo, "checkout", "-q", "main");
    commitFile(scratch, repo, "story.txt", "main\n", "Main");
    write(repo, "other.txt", "other, edited\n");
    const before = rev(scratch, repo, "HEAD");

    const h = await open(repo);
    await h.contextMenu(`${sel("sidebar-branch")}[data-name="topic"]`);
    await h.menu("menu-merge");
    await h.click(sel("modal-confirm"));
    await h.waitCss(sel("conflict-editor"));
    await h.click(sel("conflict-close"));
    await h.waitCss(`${sel("conflict-file-chip")}[data-path="story.txt"]`);
    await h.click(sel("operation-abort"));
    await h.waitCss(sel("abort-dialog"));
    await h.click(sel("modal-confirm"));
    await h.waitGone(sel("operation-banner"));
    assert.equal(rev(scratch, repo, "HEAD"), before);
    assert.equal(fs.readFileSync(path.join(repo, "story.txt"), "utf8"), "main\n");
    assert.equal(fs.readFileSync(path.join(repo, "other.txt"), "utf8"), "other, edited\n", "unrelated work is kept");
    assert.equal(fs.existsSync(path.join(repo, ".git", "MERGE_HEAD")), false, "no merge in progress");
  });

  flow("an interactive rebase that hits a conflict goes straight to the editor and continues", "flow-interactive-conflict", async (scratch, open) => {
    const repo = scratch.makeRepo("reorder", { files: { "list.txt": "a\n" } });
    commitFile(scratch, repo, "list.txt", "a\nb\n", "Add b");
    commitFile(scratch, repo, "list.txt", "a\nb\nc\n", "Add c");
    const base = rev(scratch, repo, "HEAD~2");
    const c = rev(scratch, repo, "HEAD");

    const h = await open(repo);
    await h.contextMenu(`${sel("graph-row")}[data-sha="${rev(scratch, repo, "HEAD~1")}"]`);
    await h.menu("menu-rebase-from-here");
    await h.waitCss(sel("rebase-planner"));
    // "Add c" before "Add b": replaying it on "a" alone conflicts.
    await h.click(`${sel("plan-row")}[data-sha="${c}"] ${sel("plan-up")}`);
    await h.click(sel("planner-start"));
    await h.waitCss(`${sel("conflict-editor")}[data-file="list.txt"]`, 20000);
    await h.waitCss(`${sel("operation-banner")}[data-kind="rebase"]`);
    await h.click(sel("take-theirs"));
    await h.click(sel("conflict-mark-resolved"));
    await h.waitGone(sel("conflict-editor"));
    await h.click(sel("operation-continue"));
    // "Add b" now conflicts in turn; keeping ours leaves it nothing to add, so git leaves it out.
    await h.waitCss(`${sel("conflict-editor")}[data-file="list.txt"]`, 20000);
    await h.click(sel("take-ours"));
    await h.click(sel("conflict-mark-resolved"));
    await h.waitGone(sel("conflict-editor"));
    await h.click(sel("operation-continue"));
    await h.waitGone(sel("operation-banner"), 20000);
    assert.deepEqual(scratch.git(repo, "log", "--format=%s").trim().split("\n"), ["Add c", "Initial commit"]);
    assert.equal(rev(scratch, repo, "HEAD~1"), base);
    assert.equal(fs.readFileSync(path.join(repo, "list.txt"), "utf8"), "a\nb\nc\n");
  });
});
