// Page flow in the real window: a file whose name is not UTF-8 (a Latin-1 byte, as old tools
// wrote names) is listed with U+FFFD, its diff is shown, and staging and unstaging it change
// exactly that file, as git sees it byte for byte.

import { describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { flow, helpers, sel } from "./flows-helpers.mjs";
import { launchApp, makeScratch } from "./harness.mjs";
import { it } from "node:test";

const name = Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x2e, 0x74, 0x78, 0x74]); // "caf\xe9.txt"

describe("names that are not UTF-8", () => {
  flow("a file named with a Latin-1 byte is shown, staged and unstaged", "flow-names", async (scratch, open) => {
    const repo = scratch.makeRepo("names");
    const file = Buffer.concat([Buffer.from(repo + path.sep), name]);
    fs.writeFileSync(file, "one\ntwo\n");
    scratch.git(repo, "add", "-A");
    scratch.git(repo, "commit", "-q", "-m", "Add the file");
    fs.writeFileSync(file, "one\ntwo\nthree\n");
    const staged = () => execFileSync("git", ["diff", "--cached", "--name-only", "-z"], { cwd: repo, env: scratch.gitEnv });

    const h = await open(repo);
    await h.waitCss(`${sel("diff-line")}[data-new="3"]`);
    assert.equal(await h.text(`${sel("unstaged-files")} ${sel("file-row")}`).then((t) => t.includes("caf\uFFFD.txt")), true);
    await h.app.screenshot("names-diff");

    await h.click(`${sel("unstaged-files")} ${sel("stage-file")}`);
    await h.waitFor("the file staged", () => staged().equals(Buffer.concat([name, Buffer.from([0])])));
    await h.waitCss(`${sel("staged-files")} ${sel("file-row")}`);
    await h.click(`${sel("staged-files")} ${sel("unstage-file")}`);
    await h.waitFor("the file unstaged", () => staged().length === 0);
    await h.waitCss(`${sel("unstaged-files")} ${sel("file-row")}`);
  });
});

describe("a stop with nothing left to commit", () => {
  flow("a cherry-pick of a change already on the branch is skipped from the banner", "flow-skip", async (scratch, open) => {
    const repo = scratch.makeRepo("skip");
    const git = (...args) => scratch.git(repo, ...args);
    git("checkout", "-q", "-b", "side");
    fs.writeFileSync(path.join(repo, "f.txt"), "same\n");
    git("add", "f.txt");
    git("commit", "-q", "-m", "Same as main");
    fs.writeFileSync(path.join(repo, "g.txt"), "g\n");
    git("add", "g.txt");
    git("commit", "-q", "-m", "Another change");
    git("checkout", "-q", "main");
    fs.writeFileSync(path.join(repo, "f.txt"), "same\n");
    git("add", "f.txt");
    git("commit", "-q", "-m", "Already here");
    try {
      git("cherry-pick", "side~1", "side");
    } catch {
      // git stops: the first pick has nothing to commit
    }
    assert.ok(fs.existsSync(path.join(repo, ".git", "CHERRY_PICK_HEAD")));

    const h = await open(repo);
    await h.waitCss(sel("operation-skip"));
    assert.match(await h.text(sel("operation-banner-title")), /Nothing left to commit/);
    assert.equal(await h.exists(sel("operation-continue")), false);
    await h.app.screenshot("skip-banner-light");
    await h.click(sel("theme-menu"));
    await h.menu("theme-dark");
    await h.waitFor("the dark theme", async () => (await h.app.driver.executeScript("return document.documentElement.dataset.theme;")) === "dark");
    await h.app.screenshot("skip-banner-dark");

    await h.click(sel("operation-skip"));
    await h.waitFor("the pick skipped and the next one made", () =>
      !fs.existsSync(path.join(repo, ".git", "CHERRY_PICK_HEAD")) && git("log", "--format=%s", "-2").trim() === "Another change\nAlready here");
    await h.waitGone(sel("operation-banner"));
  });
});

describe("a repository in a folder whose name is not UTF-8", () => {
  it("opens again from the last session and acts in that folder", async () => {
    const scratch = makeScratch();
    let app;
    try {
      const folder = Buffer.concat([Buffer.from(scratch.root + path.sep), Buffer.from([0x72, 0x65, 0x70, 0x6f, 0x2d, 0xe9])]);
      fs.mkdirSync(folder);
      // git and the test reach it through a link with a plain name; the app by its own bytes.
      const alias = path.join(scratch.root, "alias");
      fs.symlinkSync(folder, alias);
      scratch.git(alias, "init", "-q");
      fs.writeFileSync(path.join(alias, "a.txt"), "a\n");
      scratch.git(alias, "add", "a.txt");
      scratch.git(alias, "commit", "-q", "-m", "First");
      fs.writeFileSync(path.join(alias, "a.txt"), "a\nb\n");
      const shown = `${scratch.root}${path.sep}repo-\uFFFD`;
      scratch.writeSettings({ open_tabs: [shown], active_tab: shown, folder_bytes: { [shown]: folder.toString("base64") } });

      app = await launchApp({ scratch });
      const h = helpers(app);
      await h.waitCss(sel("repo-header"), 20000);
      assert.equal(await h.text(sel("repo-name")), "repo-\uFFFD");
      await h.waitCss(`${sel("diff-line")}[data-new="2"]`);
      await h.click(`${sel("unstaged-files")} ${sel("stage-file")}`);
      await h.waitFor("a.txt staged", () => scratch.git(alias, "diff", "--cached", "--name-only") === "a.txt\n");
    } finally {
      if (app) {
        try {
          await app.screenshot("flow-folder-name");
        } finally {
          await app.quit();
        }
      }
      scratch.cleanup();
    }
  });
});
