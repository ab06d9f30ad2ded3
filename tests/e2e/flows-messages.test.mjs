// Messages that say what happened and offer the next step: a checkout stopped by local changes
// offers "Stash and switch"; checking out a tag explains the detached HEAD and offers a branch;
// a tag pushed is marked as on the remote; the undo history lists what was done and undoes the
// newest entry.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { commitFile, flow, rev, sel } from "./flows-helpers.mjs";

const BASE = "1\n2\n3\n4\n5\n6\n7\n8\n";

describe("messages", () => {
  flow("a checkout stopped by local changes offers Stash and switch, which switches with the changes", "flow-stash-and-switch", async (scratch, open) => {
    const repo = scratch.makeRepo("stash-switch", { files: { "f.txt": BASE } });
    scratch.git(repo, "checkout", "-q", "-b", "side");
    commitFile(scratch, repo, "f.txt", BASE.replace("1\n", "ONE\n"), "Side changes the first line");
    scratch.git(repo, "checkout", "-q", "main");
    fs.writeFileSync(path.join(repo, "f.txt"), BASE.replace("8\n", "EIGHT\n"));
    fs.writeFileSync(path.join(repo, "notes.txt"), "untracked\n");

    const h = await open(repo);
    await h.contextMenu(`${sel("sidebar-branch")}[data-name="side"]`);
    await h.menu("menu-checkout");
    await h.waitCss(sel("toast-stash-and-switch"));
    assert.match(await h.text(sel("toast-note")), /Stash them and switch/);
    assert.equal(scratch.git(repo, "symbolic-ref", "--short", "HEAD").trim(), "main");
    await h.app.screenshot("flow-checkout-stopped");

    await h.click(sel("toast-stash-and-switch"));
    await h.currentBranch("side");
    assert.equal(fs.readFileSync(path.join(repo, "f.txt"), "utf8"), BASE.replace("1\n", "ONE\n").replace("8\n", "EIGHT\n"));
    assert.equal(fs.readFileSync(path.join(repo, "notes.txt"), "utf8"), "untracked\n");
    assert.equal(scratch.git(repo, "stash", "list").trim(), "");
    await h.waitFor("the success message", async () => (await h.toastTitles()).includes("Switched to side with your changes"));
  });

  flow("checking out a tag explains the detached HEAD and offers a branch there", "flow-tag-checkout", async (scratch, open) => {
    const repo = scratch.makeRepo("tag-checkout", { files: { "a.txt": "a\n" } });
    scratch.git(repo, "tag", "v1");
    const tagged = rev(scratch, repo, "HEAD");
    commitFile(scratch, repo, "a.txt", "a2\n", "Later");

    const h = await open(repo);
    await h.contextMenu(`${sel("sidebar-tag")}[data-name="v1"]`);
    await h.menu("menu-checkout-tag");
    await h.waitCss(sel("toast-branch-from-tag"));
    assert.match(await h.text(sel("toast-note")), /detached HEAD/);
    await h.app.screenshot("flow-tag-checkout-message");
    await h.click(sel("toast-branch-from-tag"));
    await h.type(sel("branch-name-input"), "from-v1");
    await h.click(sel("modal-confirm"));
    await h.currentBranch("from-v1");
    assert.equal(rev(scratch, repo, "from-v1"), tagged);
  });

  flow("a tag pushed from its menu is marked as on the remote", "flow-tag-on-remote", async (scratch, open) => {
    const repo = scratch.makeRepo("tag-remote", { files: { "a.txt": "a\n" } });
    const bare = path.join(scratch.root, "origin.git");
    scratch.git(scratch.root, "init", "-q", "--bare", bare);
    scratch.git(repo, "remote", "add", "origin", bare);
    scratch.git(repo, "push", "-q", "-u", "origin", "main");
    scratch.git(repo, "tag", "v1");
    scratch.git(repo, "tag", "v2");

    const h = await open(repo);
    await h.contextMenu(`${sel("sidebar-tag")}[data-name="v1"]`);
    await h.menu("menu-push-tag");
    await h.waitCss(`${sel("sidebar-tag")}[data-name="v1"] ${sel("sidebar-tag-on-remote")}`);
    assert.match(scratch.git(bare, "tag", "--list"), /v1/);
    assert.ok(!(await h.exists(`${sel("sidebar-tag")}[data-name="v2"] ${sel("sidebar-tag-on-remote")}`)));
  });

  flow("the undo history lists the changes made and undoes the newest", "flow-undo-history", async (scratch, open) => {
    const repo = scratch.makeRepo("undo-history", { files: { "a.txt": "a\n" } });
    const h = await open(repo);
    await h.contextMenu(`${sel("sidebar-branch")}[data-name="main"]`);
    await h.menu("menu-create-branch");
    await h.type(sel("branch-name-input"), "topic");
    await h.click(sel("branch-checkout")); // only created, so the newest change is the creation
    await h.click(sel("modal-confirm"));
    await h.waitCss(`${sel("sidebar-branch")}[data-name="topic"]`);

    await h.click(sel("toolbar-undo-history"));
    await h.waitCss(sel("undo-entry"));
    assert.match(await h.text(sel("undo-entry")), /Create branch topic/);
    await h.click(sel("undo-entry-undo"));
    await h.waitGone(`${sel("sidebar-branch")}[data-name="topic"]`);
    await h.waitFor("the entry marked undone", async () => /undone/.test((await h.text(sel("undo-entry"))) ?? ""));
    assert.equal(scratch.git(repo, "branch", "--list", "topic").trim(), "");
    await h.app.screenshot("flow-undo-history-open");
  });
});
