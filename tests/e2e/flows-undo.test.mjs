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

  // The history and the discard list are read from files in the repository: a damaged journal
  // is set aside with a notice, an entry that came with the repository is listed and never
  // offered, and a damaged discard record is listed without Restore. Both themes.
  flow("a damaged journal, a received entry and a damaged discard record are listed, never acted on", "flow-undo-received",
    async (scratch, open) => {
      const repo = scratch.makeRepo("undo-received", { files: { "a.txt": "a\n" } });
      scratch.git(repo, "branch", "keep-me");
      const quorvel = path.join(repo, ".git", "quorvel");
      const record = path.join(quorvel, "discarded", `${Math.floor(Date.now() / 1000) - 3600}-00000000000000aa`);
      fs.mkdirSync(record, { recursive: true });
      fs.writeFileSync(path.join(record, "manifest.json"), "{\"files\": [");
      fs.writeFileSync(path.join(quorvel, "undo-journal.json"), "[".repeat(100000));
      fs.writeFileSync(path.join(repo, "a.txt"), "a changed\n");  // the changes view, where Recently discarded is

      const h = await open(repo);
      const driver = h.app.driver;
      await h.click(sel("toolbar-undo-history"));
      await h.waitCss(`${sel("undo-entry")}[data-action="journal_set_aside"]`);
      await h.click(sel("modal-confirm"));
      await h.waitGone(sel("undo-history-dialog"));
      assert.ok(fs.readdirSync(quorvel).some((f) => f.startsWith("undo-journal.damaged-")), "the damaged journal is set aside");

      // An entry as a received repository would hold it: well formed, not signed for this user.
      const journal = JSON.parse(fs.readFileSync(path.join(quorvel, "undo-journal.json"), "utf8"));
      const tip = rev(scratch, repo, "keep-me");
      journal.push({ id: "from-elsewhere", timestamp: Math.floor(Date.now() / 1000), action: "create_branch",
        description: "Create branch keep-me", kind: "refs", undone: false, stopped: false, args: { branch_name: "keep-me" },
        before: { head_ref: "refs/heads/main", head: tip, refs: {}, stopped: "" },
        after: { head_ref: "refs/heads/main", head: tip, refs: { "refs/heads/keep-me": tip }, stopped: "" } });
      fs.writeFileSync(path.join(quorvel, "undo-journal.json"), JSON.stringify(journal));

      for (const theme of ["light", "dark"]) {
        if (theme === "dark") {
          await h.click(sel("theme-menu"));
          await h.menu("theme-dark");
          await h.waitFor("the dark theme", async () => (await driver.executeScript("return document.documentElement.dataset.theme;")) === "dark");
        }
        await h.click(sel("toolbar-undo-history"));
        await h.waitCss(`${sel("undo-entry")}[data-action="create_branch"]`);
        assert.match(await h.text(`${sel("undo-entry")}[data-action="create_branch"]`), /came with the repository/);
        assert.equal(await h.exists(sel("undo-entry-undo")), false, "nothing is offered for undo");
        assert.match(await h.text(sel("undo-history-cap")), /newest 200 changes/);
        await h.app.screenshot(`flow-undo-received-history-${theme}`);
        await h.click(sel("modal-confirm"));
        await h.waitGone(sel("undo-history-dialog"));

        await h.click(sel("recently-discarded"));
        await h.waitCss(sel("discarded-damaged"));
        assert.equal(await h.exists(sel("discarded-restore")), false);
        assert.match(await h.text(sel("discarded-cap")), /newest 50 discards/);
        await h.app.screenshot(`flow-undo-received-discarded-${theme}`);
        await h.click(sel("modal-confirm"));
        await h.waitGone(sel("discarded-dialog"));
      }

      // Undo from the toolbar finds nothing it may take back, and the branch stays.
      await h.click(sel("toolbar-undo"));
      await h.waitFor("the answer", async () => (await h.toastTitles()).some((t) => /nothing to undo/i.test(t)));
      assert.equal(rev(scratch, repo, "refs/heads/keep-me"), tip);
    });
});
