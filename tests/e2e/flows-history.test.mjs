// Page flows over a long history: scrolling reads it page by page to its first commit.

import { describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { flow, rev, sel } from "./flows-helpers.mjs";

// `count` commits on top of main, written at once by git fast-import (each with its own date).
function addCommits(scratch, repo, count) {
  const start = 1500000000;
  let stream = "";
  for (let i = 1; i <= count; i++) {
    const message = `Step ${i}\n`;
    stream += `commit refs/heads/main\ncommitter Ada <ada@example.org> ${start + i * 60} +0000\n` +
      `data ${Buffer.byteLength(message)}\n${message}${i === 1 ? "from refs/heads/main^0\n" : ""}\n`;
  }
  execFileSync("git", ["fast-import", "--quiet", "--force"], { cwd: repo, env: scratch.gitEnv, input: stream });
  scratch.git(repo, "reset", "-q", "--hard", "main");
}

describe("long history", () => {
  flow("scrolls a history of 10,500 commits to its first commit, each once, keeping the selection", "flow-long-history", async (scratch, open) => {
    const repo = scratch.makeRepo("long");
    const root = rev(scratch, repo, "HEAD");
    scratch.git(repo, "tag", "first", root);
    addCommits(scratch, repo, 10500);
    const top = rev(scratch, repo, "HEAD");
    const h = await open(repo);
    await h.click(`${sel("graph-row")}[data-sha="${top}"]`);
    await h.waitCss(`${sel("graph-row")}.selected[data-sha="${top}"]`);

    const rowsShown = () => h.app.driver.executeScript(`
      const list = document.querySelector('[data-testid="graph-list"]');
      list.scrollTop = list.scrollHeight;
      list.dispatchEvent(new Event("scroll"));
      return Math.round(list.querySelector('.vlist-inner').offsetHeight / list.querySelector('[data-testid="graph-row"]').offsetHeight);`);
    await h.waitFor("the first commit at the end of the list", async () => {
      await rowsShown();
      return h.exists(`${sel("graph-row")}[data-sha="${root}"]`);
    }, 60000);
    assert.equal(await rowsShown(), 10501, "every commit once");

    await h.app.driver.executeScript(`document.querySelector('[data-testid="graph-list"]').scrollTop = 0;`);
    await h.waitCss(`${sel("graph-row")}.selected[data-sha="${top}"]`);

    // The side panel finds a reference whose commit came with the last page, and marks it
    // once its commit is selected.
    await h.click(`${sel("sidebar-tag")}[data-name="first"]`);
    await h.waitCss(`${sel("graph-row")}.selected[data-sha="${root}"]`);
    await h.waitCss(`${sel("sidebar-tag")}.selected[data-name="first"]`);
  });
});
