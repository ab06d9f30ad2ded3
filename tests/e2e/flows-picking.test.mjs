// Cherry-pick and revert from the graph: commits picked with Ctrl- and Shift-click are
// cherry-picked oldest first, and reverting a merge asks which parent's side stays.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { commitFile, flow, rev, sel } from "./flows-helpers.mjs";
import { Key } from "./harness.mjs";

const row = (sha) => `${sel("graph-row")}[data-sha="${sha}"]`;

const clickWith = (h, css, modifier) => h.clickWith(css, modifier === "shiftKey" ? Key.SHIFT : Key.CONTROL);

describe("picking commits", () => {
  flow("three commits picked with Shift- and Ctrl-click are cherry-picked onto main oldest first", "flow-cherry-pick-picked", async (scratch, open) => {
    const repo = scratch.makeRepo("pick", { files: { "base.txt": "base\n" } });
    scratch.git(repo, "checkout", "-q", "-b", "feature");
    const shas = {};
    for (const n of ["one", "two", "three", "four"]) {
      commitFile(scratch, repo, `${n}.txt`, `${n}\n`, `Add ${n}`);
      shas[n] = rev(scratch, repo, "HEAD");
    }
    scratch.git(repo, "checkout", "-q", "main");
    const mainBefore = rev(scratch, repo, "main");

    const h = await open(repo);
    // one..three by a range from three down to one, then four in and out again with Ctrl.
    await h.click(row(shas.three));
    await clickWith(h, row(shas.one), "shiftKey");
    await h.waitCss(`${row(shas.two)}[data-picked="true"]`);
    await clickWith(h, row(shas.four), "ctrlKey");
    await h.waitCss(`${row(shas.four)}[data-picked="true"]`);
    await clickWith(h, row(shas.four), "ctrlKey");
    await h.waitGone(`${row(shas.four)}[data-picked="true"]`);

    await h.contextMenu(row(shas.two));
    await h.menu("menu-cherry-pick-picked");
    // The dialog says beforehand that the three apply cleanly.
    await h.waitCss(`${sel("cherry-pick-dialog")} ${sel("prediction")}[data-tone="clean"]`);
    assert.equal(await h.text(sel("prediction-text")), "Applies cleanly (3 commits)");
    await h.click(sel("modal-confirm"));
    await h.waitFor("three commits on main", async () =>
      scratch.git(repo, "log", "--format=%s", `${mainBefore}..main`).trim() === "Add three\nAdd two\nAdd one");
    assert.equal(scratch.git(repo, "symbolic-ref", "--short", "HEAD").trim(), "main");
    assert.ok(!fs.existsSync(path.join(repo, "four.txt")));
    assert.equal(scratch.git(repo, "status", "--porcelain").trim(), "");
  });

  flow("a right-click keeps the picks and the selection: two picked commits cherry-picked, then one compared with the selected", "flow-pick-right-click", async (scratch, open) => {
    const repo = scratch.makeRepo("pick-menu", { files: { "base.txt": "base\n" } });
    scratch.git(repo, "checkout", "-q", "-b", "feature");
    const shas = {};
    for (const n of ["one", "two", "three"]) {
      commitFile(scratch, repo, `${n}.txt`, `${n}\n`, `Add ${n}`);
      shas[n] = rev(scratch, repo, "HEAD");
    }
    scratch.git(repo, "checkout", "-q", "main");
    const mainBefore = rev(scratch, repo, "main");

    const h = await open(repo);
    await h.click(row(shas.one));
    await clickWith(h, row(shas.three), "ctrlKey");
    await h.waitCss(`${row(shas.one)}[data-picked="true"]`);
    // The right button's press lands on a picked row: both stay picked and the menu is the set's.
    await h.contextMenu(row(shas.three));
    assert.ok(await h.exists(`${row(shas.one)}[data-picked="true"]`));
    assert.ok(await h.exists(sel("menu-compare-picked")));
    await h.menu("menu-cherry-pick-picked");
    await h.click(sel("modal-confirm"));
    await h.waitFor("two commits on main", async () =>
      scratch.git(repo, "log", "--format=%s", `${mainBefore}..main`).trim() === "Add three\nAdd one");

    // A right-click on another row leaves the selection where it was, so the two compare.
    await h.click(row(shas.two));
    await h.contextMenu(row(shas.three));
    assert.ok(await h.exists(`${row(shas.three)}[data-menu-target="true"]`));
    assert.ok(!(await h.exists(`${row(shas.three)}.selected`)));
    await h.menu("menu-compare-selected");
    await h.waitCss(`${sel("compare-file-list")} ${sel("file-row")}`);
    const listed = await h.app.driver.executeScript(`return [...document.querySelectorAll('[data-testid="compare-file-list"] [data-testid="file-row"]')].map((e) => e.dataset.path);`);
    const gitSays = scratch.git(repo, "diff", "--name-only", shas.two, shas.three).trim().split("\n");
    assert.deepEqual(listed.sort(), gitSays.sort());
  });

  flow("reverting a merge asks which parent stays; the second parent's changes are taken back", "flow-revert-merge", async (scratch, open) => {
    const repo = scratch.makeRepo("revert-merge", { files: { "base.txt": "base\n" } });
    scratch.git(repo, "checkout", "-q", "-b", "topic");
    commitFile(scratch, repo, "topic.txt", "topic\n", "Add topic");
    scratch.git(repo, "checkout", "-q", "main");
    commitFile(scratch, repo, "main.txt", "main\n", "Add main");
    scratch.git(repo, "merge", "-q", "--no-ff", "-m", "Merge topic", "topic");
    const merge = rev(scratch, repo, "HEAD");

    const h = await open(repo);
    await h.contextMenu(row(merge));
    await h.menu("menu-revert");
    await h.waitCss(sel("revert-mainline"));
    const choices = await h.app.driver.executeScript("return document.querySelector(arguments[0]).textContent;", sel("revert-mainline"));
    assert.match(choices, /parent 1: \w+ Add main/);
    await h.click(sel("modal-confirm"));
    await h.waitFor("the revert commit", async () => rev(scratch, repo, "HEAD^") === merge);
    assert.ok(!fs.existsSync(path.join(repo, "topic.txt")));
    assert.ok(fs.existsSync(path.join(repo, "main.txt")));
  });
});
