// Page flows of the daily work, acted as a person does (pointer and keys): a branch renamed from
// its menu, a pull with rebase on a work tree with changes through the offer to put them aside,
// a clone that brings its submodule and the submodule opened as its own tab, a worktree added
// and opened. The side panel with submodules and worktrees is looked at in both themes.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { By } from "./harness.mjs";
import { commitFile, flow, rev, sel, write } from "./flows-helpers.mjs";

async function pointerClick(h, css) {
  const el = await h.waitCss(css);
  await h.app.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", el);
  await h.waitFor(`${css} to be enabled`, async () => el.isEnabled());
  await h.app.driver.actions().move({ origin: el }).press().release().perform();
}

async function rightClick(h, css) {
  const el = await h.waitCss(css);
  await h.app.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", el);
  await h.app.driver.actions().contextClick(el).perform();
  await h.waitCss(sel("context-menu"));
}

async function menuItem(h, testid) {
  await pointerClick(h, `${sel("context-menu")} ${sel(testid)}`);
}

async function typeInto(h, css, text) {
  const el = await h.waitCss(css);
  await pointerClick(h, css);
  await el.clear();
  await el.sendKeys(text);
}

async function theme(h, name) {
  await pointerClick(h, sel("theme-menu"));
  await menuItem(h, `theme-${name}`);
  await h.waitFor(`the ${name} theme`, async () =>
    (await h.app.driver.executeScript("return document.documentElement.dataset.theme;")) === name);
}

const tabCount = async (h) => (await h.app.driver.findElements(By.css(sel("tab")))).length;

// The test's own git settings let submodules be cloned from local folders (git refuses the file
// protocol for them by default); Quorvel itself never sets this.
function allowFileSubmodules(scratch) {
  fs.appendFileSync(path.join(scratch.root, "home", ".gitconfig"), '[protocol "file"]\n\tallow = always\n');
}

// A library and a project that has it as the submodule vendor/lib.
function projectWithSubmodule(scratch) {
  allowFileSubmodules(scratch);
  const lib = scratch.makeRepo("lib", { files: { "lib.txt": "one\n" } });
  const project = scratch.makeRepo("project", { files: { "readme.txt": "r\n" } });
  scratch.git(project, "submodule", "add", "-q", lib, "vendor/lib");
  scratch.git(project, "commit", "-q", "-m", "Add lib as a submodule");
  commitFile(scratch, lib, "lib.txt", "two\n", "Lib two");
  return { lib, project };
}

describe("daily work", () => {
  flow("renames a branch from its menu", "flow-rename-branch", async (scratch, open) => {
    const repo = scratch.makeRepo("rename", { files: { "a.txt": "a\n" } });
    scratch.git(repo, "branch", "topic");
    scratch.git(repo, "config", "branch.topic.remote", "origin");
    scratch.git(repo, "config", "branch.topic.merge", "refs/heads/topic");
    const h = await open(repo);
    await rightClick(h, `${sel("sidebar-branch")}[data-name="topic"]`);
    await menuItem(h, "menu-rename-branch");
    await h.waitCss(sel("rename-branch-dialog"));
    await typeInto(h, sel("rename-branch-input"), "feature/renamed");
    await pointerClick(h, sel("modal-confirm"));
    await h.waitCss(`${sel("sidebar-branch")}[data-name="feature/renamed"]`);
    await h.waitGone(`${sel("sidebar-branch")}[data-name="topic"]`);
    assert.equal(scratch.git(repo, "branch", "--list", "--format=%(refname:short)").trim().split("\n").sort().join(","), "feature/renamed,main");
    assert.equal(scratch.git(repo, "config", "branch.feature/renamed.merge").trim(), "refs/heads/topic");
  });

  flow("pulls with rebase on a work tree with changes through the offer to stash them", "flow-pull-autostash", async (scratch, open) => {
    const remote = path.join(scratch.root, "origin.git");
    scratch.git(scratch.root, "init", "-q", "--bare", remote);
    const repo = scratch.makeRepo("mine", { files: { "f.txt": "1\n2\n3\n4\n5\n6\n7\n" } });
    scratch.git(repo, "remote", "add", "origin", remote);
    scratch.git(repo, "push", "-q", "-u", "origin", "main");
    const theirs = path.join(scratch.root, "theirs");
    scratch.git(scratch.root, "clone", "-q", remote, theirs);
    commitFile(scratch, theirs, "f.txt", "1 theirs\n2\n3\n4\n5\n6\n7\n", "Their change");
    scratch.git(theirs, "push", "-q", "origin", "main");
    const theirTip = rev(scratch, theirs, "HEAD");
    commitFile(scratch, repo, "g.txt", "g\n", "My commit");
    scratch.git(repo, "fetch", "-q");
    write(repo, "f.txt", "1\n2\n3\n4\n5\n6\n7 mine\n");

    const h = await open(repo);
    await pointerClick(h, sel("toolbar-pull"));
    await h.waitCss(sel("pull-dialog"));
    await pointerClick(h, sel("pull-mode-rebase"));
    // The dialog predicts the rebase onto the upstream as last fetched.
    await h.waitFor("the prediction", async () => (await h.text(`${sel("pull-dialog")} ${sel("prediction-text")}`)) === "Rebases cleanly (1 commit)");
    await pointerClick(h, sel("modal-confirm"));
    await h.waitCss(sel("toast-autostash"), 30000);
    await h.app.screenshot("pull-autostash-offer");
    await pointerClick(h, sel("toast-autostash"));
    await h.waitFor("the rebased branch", async () => rev(scratch, repo, "HEAD~1") === theirTip, 30000);
    await h.waitFor("the changes back", async () => fs.readFileSync(path.join(repo, "f.txt"), "utf8") === "1 theirs\n2\n3\n4\n5\n6\n7 mine\n");
    assert.equal(scratch.git(repo, "stash", "list").trim(), "");
  });

  flow("clones a repository with a submodule and opens the submodule's tab", "flow-clone-submodule", async (scratch, open) => {
    const { project } = projectWithSubmodule(scratch);
    const remote = path.join(scratch.root, "project.git");
    scratch.git(scratch.root, "clone", "-q", "--bare", project, remote);
    const parent = path.join(scratch.root, "clones");
    const other = scratch.makeRepo("other", { files: { "x.txt": "x\n" } });

    const h = await open(other);
    await pointerClick(h, sel("clone-repository"));
    await h.waitCss(sel("clone-dialog"));
    await typeInto(h, sel("clone-url"), remote);
    await typeInto(h, sel("clone-parent"), parent);
    await pointerClick(h, sel("clone-start"));
    await h.waitGone(sel("clone-dialog"), 30000);
    const cloned = path.join(parent, "project");
    await h.waitCss(`${sel("repo-view")}[data-path="${cloned}"]`);
    assert.equal(fs.readFileSync(path.join(cloned, "vendor", "lib", "lib.txt"), "utf8"), "one\n");
    const row = `${sel("sidebar-submodule")}[data-path="vendor/lib"]`;
    await h.waitCss(`${row}[data-state="up_to_date"]`);
    await pointerClick(h, `${row} ${sel("sidebar-submodule-open")}`);
    const sub = path.join(cloned, "vendor", "lib");
    await h.waitCss(`${sel("repo-view")}[data-path="${sub}"]`);
    assert.equal(await tabCount(h), 3);
  });

  flow("adds a worktree from a branch's menu and opens it", "flow-add-worktree", async (scratch, open) => {
    const repo = scratch.makeRepo("trees", { files: { "a.txt": "a\n" } });
    scratch.git(repo, "branch", "topic");
    const h = await open(repo);
    await rightClick(h, `${sel("sidebar-branch")}[data-name="topic"]`);
    await menuItem(h, "menu-add-worktree");
    await h.waitCss(sel("add-worktree-dialog"));
    // The folder offered: beside the repository, named after it and the branch.
    const folder = path.join(scratch.root, "trees-topic");
    await h.waitFor("the offered folder", async () =>
      (await h.app.driver.executeScript(`return document.querySelector('[data-testid="worktree-folder"]').value;`)) === folder);
    await pointerClick(h, sel("modal-confirm"));
    const row = `${sel("sidebar-worktree")}[data-path="${folder}"]`;
    await h.waitFor(`the worktree ${folder} listed`, async () => h.exists(row), 20000).catch(async (e) => {
      const listed = await h.app.driver.executeScript(
        `return [...document.querySelectorAll('[data-testid="sidebar-worktree"]')].map((e) => e.dataset.path);`);
      throw new Error(`${e.message}; listed: ${JSON.stringify(listed)}`);
    });
    await h.waitCss(`${sel("sidebar-branch")}[data-name="topic"] ${sel("sidebar-branch-worktree")}`);
    await h.waitCss(`${sel("ref-badge")}[data-name="topic"] ${sel("ref-badge-worktree")}`);
    assert.equal(scratch.git(folder, "symbolic-ref", "HEAD").trim(), "refs/heads/topic");
    await pointerClick(h, `${row} ${sel("sidebar-worktree-open")}`);
    await h.waitCss(`${sel("repo-view")}[data-path="${folder}"]`);
    assert.equal(await tabCount(h), 2);
    // Here, topic is the current branch, and main is marked as checked out elsewhere.
    const there = `${sel("repo-view")}[data-path="${folder}"]`;
    await h.waitFor("topic current there", async () => (await h.text(`${there} ${sel("current-branch")}`)) === "topic");
    await h.waitCss(`${there} ${sel("sidebar-branch")}[data-name="main"] ${sel("sidebar-branch-worktree")}`);
  });

  flow("the side panel with submodules and worktrees, in both themes", "flow-side-panel-daily", async (scratch, open) => {
    const { project } = projectWithSubmodule(scratch);
    scratch.git(project, "branch", "review");
    scratch.git(project, "worktree", "add", "-q", path.join(scratch.root, "project-review"), "review");
    const h = await open(project);
    await h.waitCss(`${sel("sidebar-submodule")}[data-path="vendor/lib"]`);
    await h.waitCss(`${sel("sidebar-worktree")}[data-path="${path.join(scratch.root, "project-review")}"]`);
    // The bump of the submodule shows its commits instead of the raw line.
    const lib = path.join(project, "vendor", "lib");
    scratch.git(lib, "pull", "-q", "origin", "main");
    scratch.git(project, "commit", "-q", "-am", "Bump lib");
    const bump = rev(scratch, project, "HEAD");
    await pointerClick(h, sel("toolbar-refresh"));
    await pointerClick(h, `${sel("graph-row")}[data-sha="${bump}"]`);
    await pointerClick(h, `${sel("commit-details-files")} ${sel("file-row")}[data-path="vendor/lib"], ${sel("file-row")}[data-path="vendor/lib"]`);
    await h.waitCss(sel("diff-submodule-commit"));
    assert.match(await h.text(sel("diff-submodule-commits")), /Lib two/);
    for (const name of ["light", "dark"]) {
      await theme(h, name);
      await h.app.screenshot(`side-panel-submodules-worktrees-${name}`);
    }
  });
});
