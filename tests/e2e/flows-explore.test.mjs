// Exploring history in the window: a file's history, blame, searching the graph and comparing
// commits, each from the menus and keys a user would use.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { repoRoot } from "./harness.mjs";
import { commitFile, flow, rev, sel, write } from "./flows-helpers.mjs";

async function pointerClick(h, css) {
  const el = await h.waitCss(css);
  await h.app.driver.actions().move({ origin: el }).press().release().perform();
}

const { Key } = createRequire(path.join(repoRoot, "web", "package.json"))("selenium-webdriver");

const row = (sha) => `${sel("graph-row")}[data-sha="${sha}"]`;

// Ctrl+click as the page sees it: a mouse press with the Control key held.
const ctrlClick = (h, css) => h.clickWith(css, Key.CONTROL);

async function count(h, css) {
  return h.app.driver.executeScript("return document.querySelectorAll(arguments[0]).length;", css);
}

describe("exploring history", () => {
  flow("a file's history follows its rename and shows each commit's change", "flow-file-history", async (scratch, open) => {
    const repo = scratch.makeRepo("history", { files: { "old name.txt": "one\ntwo\nthree\nfour\nfive\n" } });
    commitFile(scratch, repo, "old name.txt", "one\nTWO\nthree\nfour\nfive\n", "Edit two");
    scratch.git(repo, "mv", "old name.txt", "new <b>name.txt");
    scratch.git(repo, "commit", "-q", "-m", "Rename");
    commitFile(scratch, repo, "new <b>name.txt", "one\nTWO\nthree\nFOUR\nfive\n", "Edit four");
    const head = rev(scratch, repo, "HEAD");

    const h = await open(repo);
    await h.click(row(head));
    await h.contextMenu(`${sel("commit-files")} ${sel("file-row")}`);
    await h.menu("menu-file-history");
    await h.waitCss(sel("explore-history"));
    await h.waitFor("four commits", async () => (await count(h, sel("file-history-row"))) === 4);
    const paths = await h.app.driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="file-history-path"]')].map((e) => e.textContent);`);
    assert.deepEqual(paths, ["new <b>name.txt", "new <b>name.txt", "old name.txt", "old name.txt"]);
    // Repository text stays text.
    assert.equal(await count(h, `${sel("explore-history")} b`), 0);

    await h.click(`${sel("file-history-row")}:nth-child(3)`);
    await h.app.screenshot("flow-file-history-view");
    await h.waitFor("the diff of Edit two", async () => /TWO/.test((await h.text(`.explore-body ${sel("diff-view")}`)) ?? ""));
    await h.app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await h.waitGone(sel("explore-history"));
  });

  flow("blame marks uncommitted lines, goes to a line's commit and blames its parent", "flow-blame", async (scratch, open) => {
    const repo = scratch.makeRepo("blame", { files: { "a.txt": "one\ntwo\nthree\n" } });
    const first = rev(scratch, repo, "HEAD");
    commitFile(scratch, repo, "a.txt", "one\nTWO\nthree\n", "Change two");
    const second = rev(scratch, repo, "HEAD");
    write(repo, "a.txt", "one\nTWO\nthree changed\n");

    const h = await open(repo);
    await h.contextMenu(`${sel("unstaged-files")} ${sel("file-row")}[data-path="a.txt"]`);
    await h.menu("menu-blame");
    await h.waitCss(sel("explore-blame"));
    await h.waitFor("three lines", async () => (await count(h, sel("blame-line"))) === 3);
    const shas = await h.app.driver.executeScript(
      `return [...document.querySelectorAll('[data-testid="blame-line"]')].map((e) => e.dataset.sha);`);
    assert.deepEqual(shas, [first, second, "0".repeat(40)]);
    assert.match(await h.text(`${sel("blame-line")}:last-child`), /Not committed yet/);
    await h.app.screenshot("flow-blame-view");

    // Step back past "Change two": line 2 comes from the first commit there.
    await h.click(`${sel("blame-line")}[data-sha="${second}"] ${sel("blame-parent")}`);
    await h.waitCss(sel("explore-back"));
    await h.waitFor("the parent's blame", async () =>
      h.app.driver.executeScript(`return [...document.querySelectorAll('[data-testid="blame-line"]')].every((e) => e.dataset.sha === arguments[0]);`, first));
    await h.click(sel("explore-back"));
    await h.waitCss(`${sel("blame-line")}[data-sha="${second}"]`);

    await h.click(`${sel("blame-line")}[data-sha="${second}"] ${sel("blame-label")}`);
    await h.waitGone(sel("explore-blame"));
    await h.waitCss(`${row(second)}.selected`);
  });

  flow("Ctrl+F finds commits by literal text and steps through them; Ctrl+G goes to a tag", "flow-search", async (scratch, open) => {
    const repo = scratch.makeRepo("search", { files: { "a.txt": "a\n" } });
    commitFile(scratch, repo, "b.txt", "b\n", "Fix [bug] in the parser");
    const one = rev(scratch, repo, "HEAD");
    commitFile(scratch, repo, "c.txt", "c\n", "Fix bug elsewhere");
    scratch.git(repo, "tag", "v1.0");
    const tagged = rev(scratch, repo, "HEAD");
    commitFile(scratch, repo, "d.txt", "d\n", "Also fix [BUG] again");
    const two = rev(scratch, repo, "HEAD");

    const h = await open(repo);
    const driver = h.app.driver;
    await h.waitCss(row(two));
    await driver.actions().keyDown(Key.CONTROL).sendKeys("f").keyUp(Key.CONTROL).perform();
    await h.waitCss(sel("search-bar"));
    await h.type(sel("search-input"), "[bug]");
    await driver.actions().sendKeys(Key.ENTER).perform();
    await h.waitFor("two hits", async () => (await h.text(sel("search-count"))) === "1 of 2");
    assert.equal(await count(h, `${sel("graph-row")}.search-hit`), 2);
    await h.app.screenshot("flow-search-hits");
    await h.waitCss(`${row(two)}.selected`);
    await driver.actions().sendKeys(Key.ENTER).perform();
    await h.waitCss(`${row(one)}.selected`);
    // The bar with its count in both themes (the theme menu takes the focus; a click gives it back).
    for (const name of ["dark", "light"]) {
      await pointerClick(h, sel("theme-menu"));
      await pointerClick(h, `${sel("context-menu")} ${sel(`theme-${name}`)}`);
      await h.waitFor(`the ${name} theme`, async () =>
        (await driver.executeScript("return document.documentElement.dataset.theme;")) === name);
      await h.app.screenshot(`flow-search-${name}`);
    }
    await pointerClick(h, sel("search-input"));
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await h.waitGone(sel("search-bar"));
    assert.equal(await count(h, `${sel("graph-row")}.search-hit`), 0);

    await driver.actions().keyDown(Key.CONTROL).sendKeys("g").keyUp(Key.CONTROL).perform();
    await h.waitCss(`${sel("search-input")}[placeholder^="Go to"]`);
    await h.type(sel("search-input"), "v1.0");
    await driver.actions().sendKeys(Key.ENTER).perform();
    await h.waitCss(`${row(tagged)}.selected`);
    await h.waitGone(sel("search-bar"));
  });

  flow("two commits picked with Ctrl+click are compared from their menu; a commit's menu compares it with the working tree", "flow-compare", async (scratch, open) => {
    const repo = scratch.makeRepo("compare", { files: { "a.txt": "a\n", "b.txt": "b\n" } });
    const base = rev(scratch, repo, "HEAD");
    commitFile(scratch, repo, "a.txt", "a changed\n", "Change a");
    commitFile(scratch, repo, "c.txt", "c\n", "Add c");
    const target = rev(scratch, repo, "HEAD");
    write(repo, "b.txt", "b changed\n");

    const h = await open(repo);
    await h.click(row(target));
    await ctrlClick(h, row(base));
    await h.waitCss(`${row(target)}[data-picked="true"]`);
    await h.contextMenu(row(base));
    await h.menu("menu-compare-picked");
    await h.waitCss(sel("explore-compare"));
    await h.waitFor("two files", async () => (await count(h, `${sel("compare-file-list")} ${sel("file-row")}`)) === 2);
    await h.click(`${sel("compare-file-list")} ${sel("file-row")}[data-path="a.txt"]`);
    await h.waitFor("the diff of a.txt", async () => /a changed/.test((await h.text(`.explore-body ${sel("diff-view")}`)) ?? ""));
    await h.click(sel("explore-close"));
    await h.waitGone(sel("explore-compare"));

    await h.click(row(target)); // a plain click ends the picking
    await h.waitGone(`${row(base)}[data-picked="true"]`);
    await h.contextMenu(row(target));
    await h.menu("menu-compare-worktree");
    await h.waitCss(`${sel("compare-file-list")} ${sel("file-row")}[data-path="b.txt"]`);
    assert.equal(await count(h, `${sel("compare-file-list")} ${sel("file-row")}`), 1);
  });

  flow("a comparison git cannot make says why instead of showing no differences", "flow-compare-failure", async (scratch, open) => {
    const repo = scratch.makeRepo("compare-broken", { files: { "a.txt": "a\n" } });
    const base = rev(scratch, repo, "HEAD");
    commitFile(scratch, repo, "a.txt", "a changed\n", "Change a");
    const target = rev(scratch, repo, "HEAD");

    const h = await open(repo);
    await h.click(row(target));
    await ctrlClick(h, row(base));
    await h.waitCss(`${row(target)}[data-picked="true"]`);
    // The target's tree goes missing (a damaged repository): git cannot compare the two.
    const tree = rev(scratch, repo, `${target}^{tree}`);
    fs.rmSync(path.join(repo, ".git", "objects", tree.slice(0, 2), tree.slice(2)));
    await h.contextMenu(row(base));
    await h.menu("menu-compare-picked");
    await h.waitCss(sel("compare-error"));
    assert.match(await h.text(sel("compare-error")), /Git could not compare these two commits/);
    await h.click(sel("compare-error-show-detail"));
    // git's own text, one click away, names the missing tree
    assert.match(await h.text(sel("compare-error-detail")), new RegExp(tree.slice(0, 7)));
    assert.equal(await count(h, sel("compare-empty")), 0);
  });
});
