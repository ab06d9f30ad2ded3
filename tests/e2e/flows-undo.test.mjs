// Undo from the window: Ctrl+Z takes back a commit (its changes staged again), and the toast of
// a deleted branch offers "Undo", which brings the branch back where it was.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { repoRoot } from "./harness.mjs";
import { flow, rev, sel } from "./flows-helpers.mjs";

const { Key } = createRequire(path.join(repoRoot, "web", "package.json"))("selenium-webdriver");

describe("undo", () => {
  flow("commit, then Ctrl+Z: the commit goes and its changes are staged again", "flow-undo-commit", async (scratch, open) => {
    const repo = scratch.makeRepo("undo-commit", { files: { "a.txt": "a\n" } });
    const before = rev(scratch, repo, "HEAD");
    fs.writeFileSync(path.join(repo, "a.txt"), "a changed\n");
    scratch.git(repo, "add", "a.txt");

    const h = await open(repo);
    const driver = h.app.driver;
    await h.waitCss(`${sel("staged-files")} ${sel("file-row")}[data-path="a.txt"]`);
    await h.type(sel("commit-subject"), "Too early");
    await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.ENTER).keyUp(Key.CONTROL).perform();
    await h.waitFor("the commit", async () => scratch.git(repo, "log", "-1", "--format=%s").trim() === "Too early");
    await h.waitCss(sel("toast-action"));

    // Ctrl+Z outside a text field is the app's undo.
    await driver.executeScript("document.activeElement && document.activeElement.blur()");
    await driver.actions().keyDown(Key.CONTROL).sendKeys("z").keyUp(Key.CONTROL).perform();
    await h.waitFor("the commit undone", async () => rev(scratch, repo, "HEAD") === before);
    await h.waitCss(`${sel("staged-files")} ${sel("file-row")}[data-path="a.txt"]`);
    assert.equal(scratch.git(repo, "diff", "--cached", "--name-only").trim(), "a.txt");
    assert.equal(fs.readFileSync(path.join(repo, "a.txt"), "utf8"), "a changed\n");
  });

  flow("delete a branch, then Undo on its toast: the branch is back", "flow-undo-delete-branch", async (scratch, open) => {
    const repo = scratch.makeRepo("undo-branch", { files: { "a.txt": "a\n" } });
    scratch.git(repo, "branch", "keep-me");
    const tip = rev(scratch, repo, "keep-me");

    const h = await open(repo);
    await h.contextMenu(`${sel("sidebar-branch")}[data-name="keep-me"]`);
    await h.menu("menu-delete-branch");
    await h.click(sel("modal-confirm"));
    await h.waitGone(`${sel("sidebar-branch")}[data-name="keep-me"]`);
    await h.click(sel("toast-action"));
    await h.waitCss(`${sel("sidebar-branch")}[data-name="keep-me"]`);
    assert.equal(rev(scratch, repo, "refs/heads/keep-me"), tip);
  });
});
