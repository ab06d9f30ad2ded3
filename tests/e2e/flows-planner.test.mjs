// The interactive rebase planner: dragging a commit with a real pointer (xdotool), since
// WebDriver cannot drive the page's native drag and drop, and rewording a commit's subject.

import { describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { commitFile, flow, rev, sel } from "./flows-helpers.mjs";

describe("rebase planner", () => {
  flow("drags a commit to the top of the rebase plan", "flow-drag-plan", async (scratch, open) => {
    const repo = scratch.makeRepo("drag");
    commitFile(scratch, repo, "a.txt", "a\n", "Add a");
    commitFile(scratch, repo, "b.txt", "b\n", "Add b");
    commitFile(scratch, repo, "c.txt", "c\n", "Add c");
    const [a, b, c] = ["HEAD~2", "HEAD~1", "HEAD"].map((r) => rev(scratch, repo, r));

    const h = await open(repo);
    await h.contextMenu(`${sel("graph-row")}[data-sha="${a}"]`);
    await h.menu("menu-rebase-from-here");
    await h.waitCss(sel("rebase-planner"));
    const driver = h.app.driver;
    // The dialog rises into place: the rows are measured where they stop.
    await h.waitFor("the planner to settle", () =>
      driver.executeScript("return document.getAnimations().every((a) => a.playState !== 'running');"));
    // What the page saw of the pointer, for the failure message: a drag that never starts is
    // otherwise silent.
    await driver.executeScript(`window.__pointerSeen = [];
      for (const type of ["mousedown", "mouseup", "dragstart", "dragend", "drop"])
        document.addEventListener(type, (e) => window.__pointerSeen.push(
          type + " " + Math.round(e.clientX) + "," + Math.round(e.clientY) + " " + (e.target.className || e.target.tagName)), true);`);
    const pointerSeen = async () => (await driver.executeScript("return window.__pointerSeen.join('; ');")) || "nothing";
    const handles = await driver.executeScript(`return [...document.querySelectorAll('[data-testid="plan-row"] .drag-handle')]
      .map((e) => { const r = e.getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; });`);
    // The window has no decorations under Xvfb: page and screen coordinates differ by its position.
    const { x: wx, y: wy } = await driver.manage().window().getRect();
    const [[, topY], , [x, fromY]] = handles;
    const pointer = (...args) => execFileSync("xdotool", args.map(String));
    const rowClass = (i) =>
      driver.executeScript(`return document.querySelectorAll('[data-testid="plan-row"]')[${i}].className;`);
    pointer("mousemove", wx + x, wy + fromY, "mousedown", "1");
    // The native drag begins some time after the pointer moves off its start (later under load);
    // a release before the page has seen it start drops nothing, so each step waits for the page.
    let nudge = 0;
    await h.waitFor("the drag to start", async () => {
      nudge = Math.min(nudge + 1, 4);
      pointer("mousemove", wx + x, wy + fromY - 3 * nudge);
      return /\bdragging\b/.test(await rowClass(2));
    }).catch(async (e) => {
      throw new Error(`${e.message}; pressed at ${x},${fromY} in the page, window at ${wx},${wy}; the page saw: ${await pointerSeen()}`);
    });
    let wiggle = 0;
    await h.waitFor("the top row to show the drop place", async () => {
      wiggle ^= 1;
      pointer("mousemove", wx + x, wy + topY - 8 + wiggle);
      return /\bdrop-above\b/.test(await rowClass(0));
    }).catch(async (e) => {
      throw new Error(`${e.message}; the page saw: ${await pointerSeen()}`);
    });
    pointer("mouseup", "1");
    await h.waitFor("the new order", async () =>
      (await driver.executeScript(`return [...document.querySelectorAll('[data-testid="plan-row"]')].map((r) => r.dataset.sha).join(" ");`)) ===
      [c, a, b].join(" "));
  });

  flow("rewords two commits and keeps an edit stop for the user", "flow-reword", async (scratch, open) => {
    const repo = scratch.makeRepo("reword");
    commitFile(scratch, repo, "a.txt", "a\n", "Add a");
    commitFile(scratch, repo, "b.txt", "b\n", "add b (typo)");
    commitFile(scratch, repo, "c.txt", "c\n", "Add c");
    commitFile(scratch, repo, "d.txt", "d\n", "add d");
    const [a, b, c, d] = ["HEAD~3", "HEAD~2", "HEAD~1", "HEAD"].map((r) => rev(scratch, repo, r));

    const h = await open(repo);
    await h.contextMenu(`${sel("graph-row")}[data-sha="${a}"]`);
    await h.menu("menu-rebase-from-here");
    await h.waitCss(sel("rebase-planner"));
    const row = (sha) => `${sel("plan-row")}[data-sha="${sha}"]`;
    await h.setSelect(`${row(b)} ${sel("plan-action")}`, "reword");
    await h.type(`${row(b)} ${sel("plan-new-subject")}`, "Add b");
    await h.setSelect(`${row(c)} ${sel("plan-action")}`, "edit");
    await h.setSelect(`${row(d)} ${sel("plan-action")}`, "reword");
    await h.type(`${row(d)} ${sel("plan-new-subject")}`, "Add d");
    assert.match(await h.text(sel("plan-summary")), /Gives 2 commits a new subject/);
    await h.click(sel("planner-start"));

    // b is reworded on the way; the rebase then stops at c as asked.
    await h.waitCss(`${sel("operation-banner")}[data-kind="rebase"]`, 20000);
    await h.waitFor("the stop at c", async () => scratch.git(repo, "log", "-1", "--format=%s").trim() === "Add c");
    assert.equal(scratch.git(repo, "log", "-1", "--format=%s", "HEAD~1").trim(), "Add b");
    await h.click(sel("operation-continue"));
    await h.waitGone(sel("operation-banner"), 20000);
    await h.waitFor("the reworded history", async () =>
      scratch.git(repo, "log", "--format=%s").trim().split("\n").join("|") === "Add d|Add c|Add b|Add a|Initial commit");
  });
});
