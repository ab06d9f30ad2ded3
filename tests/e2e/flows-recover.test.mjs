// Recovering and finding from the window: a commit a terminal's `git reset --hard` lost is found
// in the reflog and made a branch again; a bisect is run from the commit menu to the first bad
// commit, which ends selected, and stopped back on the branch. Both themes are shot.

import { describe } from "node:test";
import assert from "node:assert/strict";
import { flow, commitFile, rev, sel } from "./flows-helpers.mjs";

async function darkTheme(h) {
  await h.click(sel("theme-menu"));
  await h.menu("theme-dark");
  await h.waitFor("the dark theme", async () => (await h.app.driver.executeScript("return document.documentElement.dataset.theme;")) === "dark");
}

describe("recover", () => {
  flow("reflog: a commit lost to a reset in a terminal becomes a branch again", "flow-recover-reflog", async (scratch, open) => {
    const repo = scratch.makeRepo("reflog-lost", { files: { "a.txt": "a\n" } });
    commitFile(scratch, repo, "a.txt", "precious\n", "Precious work");
    const lost = rev(scratch, repo, "HEAD");
    scratch.git(repo, "reset", "-q", "--hard", "HEAD~1");

    const h = await open(repo);
    for (const theme of ["light", "dark"]) {
      if (theme === "dark") await darkTheme(h);
      await h.click(sel("toolbar-reflog"));
      await h.waitCss(`${sel("reflog-entry")}[data-sha="${lost}"]`);
      assert.match(await h.text(`${sel("reflog-entry")}[data-sha="${lost}"]`), /on no branch/);
      await h.app.screenshot(`flow-recover-reflog-${theme}`);
      if (theme === "light") {
        await h.click(sel("modal-confirm"));
        await h.waitGone(sel("reflog-dialog"));
      }
    }
    await h.click(`${sel("reflog-entry")}[data-sha="${lost}"] ${sel("reflog-branch")}`);
    await h.waitCss(sel("create-branch-dialog"));
    await h.type(sel("branch-name-input"), "rescued");
    await h.click(sel("modal-confirm"));
    await h.currentBranch("rescued");
    assert.equal(rev(scratch, repo, "refs/heads/rescued"), lost);
    assert.equal(scratch.git(repo, "show", "rescued:a.txt"), "precious\n");
    await h.waitCss(`${sel("graph-row")}[data-sha="${lost}"]`);
  });

  flow("bisect: from the commit menu to the first bad commit, then back on the branch", "flow-recover-bisect", async (scratch, open) => {
    const repo = scratch.makeRepo("bisect", { files: { "value.txt": "0\n" } });
    const shas = [rev(scratch, repo, "HEAD")];
    for (let i = 1; i < 8; i++) {
      commitFile(scratch, repo, "value.txt", `${i}\n`, `Step ${i}`);
      shas.push(rev(scratch, repo, "HEAD"));
    }
    const branch = scratch.git(repo, "branch", "--show-current").trim();
    const firstBad = shas[5]; // from here on value.txt holds 5 or more
    const h = await open(repo);
    await h.contextMenu(`${sel("graph-row")}[data-sha="${shas[0]}"]`);
    await h.menu("menu-bisect-from");
    await h.waitCss(sel("bisect-banner"));
    await h.waitCss(`${sel("bisect-mark")}[data-mark="current"]`);
    assert.match(await h.text(sel("bisect-banner-title")), /about \d+ steps? left/);
    await h.app.screenshot("flow-recover-bisect-light");
    await darkTheme(h);
    await h.app.screenshot("flow-recover-bisect-dark");

    for (let marks = 0; marks < 8 && !(await h.exists(`${sel("bisect-banner")}[data-found="true"]`)); marks++) {
      const head = rev(scratch, repo, "HEAD");
      const value = Number(scratch.git(repo, "show", "HEAD:value.txt").trim());
      await h.click(sel(value >= 5 ? "bisect-bad" : "bisect-good"));
      await h.waitFor("the next step", async () =>
        (await h.exists(`${sel("bisect-banner")}[data-found="true"]`)) || rev(scratch, repo, "HEAD") !== head);
    }
    await h.waitCss(`${sel("bisect-banner")}[data-found="true"]`);
    assert.match(await h.text(sel("bisect-banner-title")), new RegExp(firstBad.slice(0, 7)));
    await h.waitCss(`${sel("graph-row")}[data-sha="${firstBad}"].selected`);
    await h.waitCss(`${sel("bisect-mark")}[data-mark="first-bad"]`);
    await h.app.screenshot("flow-recover-bisect-found-dark");

    await h.click(sel("bisect-stop"));
    await h.waitGone(sel("bisect-banner"));
    await h.currentBranch(branch);
    assert.equal(rev(scratch, repo, "HEAD"), shas[7]);
  });
});
