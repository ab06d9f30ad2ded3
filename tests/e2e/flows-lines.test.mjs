// Page flow in the real window: pick two changed lines of a file in the diff, stage them,
// commit them, discard the other hunk and restore it from Recently discarded.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { commitFile, flow, sel, write } from "./flows-helpers.mjs";

const numbered = (changed = {}) =>
  Array.from({ length: 14 }, (_, i) => changed[i + 1] ?? `line ${i + 1}`).join("\n") + "\n";

describe("line flows", () => {
  flow("stages two lines, commits them, and restores a discarded hunk", "flow-lines", async (scratch, open) => {
    const repo = scratch.makeRepo("lines");
    commitFile(scratch, repo, "notes.txt", numbered(), "Add notes");
    write(repo, "notes.txt", numbered({ 2: "line 2, reworded", 12: "line 12, reworded" }));

    const h = await open(repo);
    const row = (attr, n) => `${sel("diff-line")}[data-${attr}="${n}"]`;
    await h.waitCss(row("new", 12));
    // Two hunks, each with its own actions at its start.
    assert.equal(await h.app.driver.executeScript(`return document.querySelectorAll('[data-testid="stage-hunk"]').length`), 2);

    // Click the removed line 2, shift-click the added line 2.
    const press = (css, shift) => h.app.driver.executeScript(`
      const el = document.querySelector(arguments[0]);
      el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, shiftKey: arguments[1] }));
      window.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));`, css, shift);
    await press(row("old", 2), false);
    await press(row("new", 2), true);
    await h.waitFor("two selected lines", async () =>
      (await h.app.driver.executeScript(`return document.querySelectorAll('[data-selected="true"]').length`)) === 2);
    assert.match(await h.text(sel("stage-lines")), /Stage 2 lines/);
    await h.app.screenshot("diff-line-selection");

    await h.click(sel("stage-lines"));
    await h.waitFor("line 2 staged", () =>
      /\+line 2, reworded/.test(scratch.git(repo, "diff", "--cached")) && !/line 12/.test(scratch.git(repo, "diff", "--cached")));
    assert.match(scratch.git(repo, "diff"), /\+line 12, reworded/);
    assert.doesNotMatch(scratch.git(repo, "diff"), /line 2, reworded/);
    // The file is in both lists now; the diff shown is still the unstaged one, with one hunk.
    await h.waitFor("one hunk left", async () =>
      (await h.app.driver.executeScript(`return document.querySelectorAll('[data-testid="stage-hunk"]').length`)) === 1);
    await h.waitCss(`${sel("staged-files")}`);

    await h.type(sel("commit-subject"), "Reword line 2");
    await h.click(sel("commit-button"));
    await h.waitFor("the commit", () => scratch.git(repo, "log", "-1", "--format=%s").trim() === "Reword line 2");
    assert.match(scratch.git(repo, "show", "HEAD"), /\+line 2, reworded/);
    assert.doesNotMatch(scratch.git(repo, "show", "HEAD"), /line 12, reworded/);

    // Discard the other hunk: asked first, then gone from the file.
    await h.waitCss(sel("discard-hunk"));
    await h.click(sel("discard-hunk"));
    await h.waitCss(sel("discard-lines-dialog"));
    assert.match(await h.text(sel("discard-lines-dialog")), /restored/);
    await h.click(sel("modal-confirm"));
    await h.waitFor("the hunk discarded", () => fs.readFileSync(path.join(repo, "notes.txt"), "utf8") === numbered({ 2: "line 2, reworded" }));
    // The working tree is clean now, so the view shows the commit: Undo on the message restores
    // (the discard's message, not the commit's before it, which offers to undo the commit).
    await h.waitFor("the discard's message", async () => (await h.toastTitles()).some((t) => /^Discarded/.test(t)));
    await h.click(sel("toast-action"));
    await h.waitFor("the hunk restored", () =>
      fs.readFileSync(path.join(repo, "notes.txt"), "utf8") === numbered({ 2: "line 2, reworded", 12: "line 12, reworded" }));
  });
});
