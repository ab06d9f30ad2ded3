// Page flows in the real window: branches, deleting an unmerged branch, an interactive rebase
// that drops and reorders, stash and pop.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { commitFile, flow, rev, sel, write } from "./flows-helpers.mjs";

describe("page flows", () => {
  flow("creates a branch from the toolbar, checks it out, and checks out main by double-click", "flow-branch", async (scratch, open) => {
    const repo = scratch.makeRepo("branches");
    const h = await open(repo);
    await h.click(sel("toolbar-branch"));
    await h.waitCss(sel("create-branch-dialog"));
    await h.type(sel("branch-name-input"), "feature/login");
    await h.click(sel("modal-confirm"));
    await h.currentBranch("feature/login");
    assert.equal(scratch.git(repo, "branch", "--show-current").trim(), "feature/login");
    await h.doubleClick(`${sel("sidebar-branch")}[data-name="main"]`);
    await h.currentBranch("main");
    assert.equal(scratch.git(repo, "branch", "--show-current").trim(), "main");
  });

  flow("plans an interactive rebase that drops one commit and reorders the others", "flow-interactive-rebase", async (scratch, open) => {
    const repo = scratch.makeRepo("interactive");
    commitFile(scratch, repo, "a.txt", "a\n", "Add a");
    commitFile(scratch, repo, "b.txt", "b\n", "Add b");
    commitFile(scratch, repo, "c.txt", "c\n", "Add c");
    const a = rev(scratch, repo, "HEAD~2");
    const b = rev(scratch, repo, "HEAD~1");
    const c = rev(scratch, repo, "HEAD");

    const h = await open(repo);
    await h.contextMenu(`${sel("graph-row")}[data-sha="${a}"]`);
    await h.menu("menu-rebase-from-here");
    await h.waitCss(sel("rebase-planner"));
    const order = () => h.app.driver.executeScript(`return [...document.querySelectorAll('[data-testid="plan-row"]')].map((r) => r.dataset.sha);`);
    assert.deepEqual(await order(), [a, b, c], "oldest first");

    await h.setSelect(`${sel("plan-row")}[data-sha="${b}"] ${sel("plan-action")}`, "drop");
    // c to the top: twice up.
    await h.click(`${sel("plan-row")}[data-sha="${c}"] ${sel("plan-up")}`);
    await h.click(`${sel("plan-row")}[data-sha="${c}"] ${sel("plan-up")}`);
    assert.deepEqual(await order(), [c, a, b]);
    assert.match(await h.text(sel("plan-summary")), /Drops 1 commit/);
    await h.click(sel("planner-start"));
    await h.waitGone(sel("rebase-planner"));

    await h.waitFor("the rewritten history", async () =>
      scratch.git(repo, "log", "--format=%s").trim().split("\n").join("|") === "Add a|Add c|Initial commit");
    assert.equal(fs.existsSync(path.join(repo, "b.txt")), false);
    assert.equal(rev(scratch, repo, "backup/main"), c);
  });

  flow("refuses to delete an unmerged branch until asked to delete it anyway", "flow-delete-branch", async (scratch, open) => {
    const repo = scratch.makeRepo("delete");
    scratch.git(repo, "checkout", "-q", "-b", "spike");
    commitFile(scratch, repo, "spike.txt", "idea\n", "Unmerged idea");
    scratch.git(repo, "checkout", "-q", "main");

    const h = await open(repo);
    await h.contextMenu(`${sel("sidebar-branch")}[data-name="spike"]`);
    await h.menu("menu-delete-branch");
    await h.waitCss(sel("delete-branch-dialog"));
    await h.click(sel("modal-confirm"));
    await h.waitCss(sel("force-delete-dialog"));
    // The page's own sentence: git's message beside it is in the user's language.
    assert.match(await h.text(sel("force-delete-dialog")), /spike has commits that main does not contain/);
    assert.match(scratch.git(repo, "branch", "--list", "spike"), /spike/, "still there after the refusal");
    await h.click(sel("modal-confirm"));
    await h.waitGone(`${sel("sidebar-branch")}[data-name="spike"]`);
    assert.equal(scratch.git(repo, "branch", "--list", "spike").trim(), "");
  });

  flow("stashes a change with a message and pops it back", "flow-stash", async (scratch, open) => {
    const repo = scratch.makeRepo("stash", { files: { "draft.txt": "first\n" } });
    write(repo, "draft.txt", "first\nsecond\n");

    const h = await open(repo);
    await h.click(sel("toolbar-stash"));
    await h.waitCss(sel("stash-dialog"));
    await h.type(sel("stash-message"), "half-done draft");
    await h.click(sel("modal-confirm"));
    await h.waitFor("the stash entry", async () => ((await h.text(sel("sidebar-stash"))) ?? "").includes("half-done draft"));
    assert.equal(fs.readFileSync(path.join(repo, "draft.txt"), "utf8"), "first\n");

    await h.contextMenu(sel("sidebar-stash"));
    await h.menu("menu-stash-pop");
    await h.waitGone(sel("sidebar-stash"));
    assert.equal(fs.readFileSync(path.join(repo, "draft.txt"), "utf8"), "first\nsecond\n");
    assert.equal(scratch.git(repo, "stash", "list").trim(), "");
  });
});
