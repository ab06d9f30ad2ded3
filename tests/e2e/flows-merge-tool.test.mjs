// Conflicts seen before they happen and resolved in the merge tool: the merge dialog's
// prediction, a three-block conflict resolved by ours, theirs and single lines (with the
// keyboard moving between blocks), and a file deleted on one side resolved by deleting it. The
// merge tool is shown in both themes.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { launchApp, makeScratch, repoRoot } from "./harness.mjs";
import { commitFile, flow, helpers, rev, sel } from "./flows-helpers.mjs";

const { Key } = createRequire(path.join(repoRoot, "web", "package.json"))("selenium-webdriver");

// Thirty lines; main and topic each change lines 3, 13 and 23, far enough apart for git to leave
// three blocks.
const lines = (change) => Array.from({ length: 30 }, (_, i) => change(i + 1) ?? `line ${i + 1}`).join("\n") + "\n";
const base = lines(() => null);
const onMain = lines((n) => (n === 3 ? "main three" : n === 13 ? "main thirteen" : n === 23 ? "main 23\nmain 23 b" : null));
const onTopic = lines((n) => (n === 3 ? "topic three" : n === 13 ? "topic thirteen" : n === 23 ? "topic 23\ntopic 23 b" : null));

function threeBlocks(scratch) {
  const repo = scratch.makeRepo("three", { files: { "notes.txt": base, "gone.txt": "keep me?\n" } });
  scratch.git(repo, "checkout", "-q", "-b", "topic");
  commitFile(scratch, repo, "notes.txt", onTopic, "Topic edits the notes");
  scratch.git(repo, "rm", "-q", "gone.txt");
  scratch.git(repo, "commit", "-q", "-m", "Topic deletes gone.txt");
  scratch.git(repo, "checkout", "-q", "-b", "clean", "main");
  commitFile(scratch, repo, "other.txt", "other\n", "Clean change");
  scratch.git(repo, "checkout", "-q", "main");
  commitFile(scratch, repo, "notes.txt", onMain, "Main edits the notes");
  commitFile(scratch, repo, "gone.txt", "keep me?\nchanged on main\n", "Main changes gone.txt");
  return repo;
}

async function mergeTopic(h) {
  await h.contextMenu(`${sel("sidebar-branch")}[data-name="topic"]`);
  await h.menu("menu-merge");
  await h.waitCss(sel("merge-dialog"));
}

const blockCss = (n) => `${sel("conflict-block")}[data-number="${n}"]`;

describe("merge tool", () => {
  flow("the merge dialog says which files will conflict before anything is merged", "flow-merge-prediction", async (scratch, open) => {
    const repo = threeBlocks(scratch);
    const before = rev(scratch, repo, "HEAD");
    const h = await open(repo);

    await mergeTopic(h);
    await h.waitCss(`${sel("prediction")}[data-tone="conflicts"]`);
    assert.equal(await h.text(sel("prediction-text")),
      "Conflicts in 2 files: gone.txt (changed on one side, deleted on the other), notes.txt");
    await h.app.screenshot("merge-dialog-prediction");
    await h.click(sel("modal-cancel"));
    await h.waitGone(sel("merge-dialog"));
    // Predicting changed nothing.
    assert.equal(rev(scratch, repo, "HEAD"), before);
    assert.ok(!fs.existsSync(path.join(repo, ".git", "MERGE_HEAD")));
    assert.equal(scratch.git(repo, "status", "--porcelain").trim(), "");

    await h.contextMenu(`${sel("sidebar-branch")}[data-name="clean"]`);
    await h.menu("menu-merge");
    await h.waitCss(`${sel("merge-dialog")} ${sel("prediction")}[data-tone="clean"]`);
    assert.equal(await h.text(sel("prediction-text")), "Merges cleanly");
  });

  flow("the rebase dialog says at which commit the rebase would stop, and in which files", "flow-rebase-prediction", async (scratch, open) => {
    const repo = threeBlocks(scratch);
    scratch.git(repo, "checkout", "-q", "topic");
    const h = await open(repo);
    await h.contextMenu(`${sel("sidebar-branch")}[data-name="main"]`);
    await h.menu("menu-rebase");
    await h.waitCss(`${sel("rebase-dialog")} ${sel("prediction")}[data-tone="conflicts"]`);
    assert.equal(await h.text(sel("prediction-text")), "Stops at commit 1 of 2, ‘Topic edits the notes’, in 1 file: notes.txt");
    await h.app.screenshot("rebase-dialog-prediction");
    await h.click(sel("modal-cancel"));
    await h.waitGone(sel("rebase-dialog"));
    assert.ok(!fs.existsSync(path.join(repo, ".git", "rebase-merge")));
  });

  flow("three conflict blocks resolved by ours, theirs and single lines, moving between them by key", "flow-merge-tool-lines", async (scratch, open) => {
    const repo = threeBlocks(scratch);
    const h = await open(repo);
    const driver = h.app.driver;
    await mergeTopic(h);
    await h.click(sel("modal-confirm"));

    // gone.txt comes first; its own screen is tested below. Go to notes.txt.
    await h.waitCss(sel("conflict-editor"));
    if (!(await h.exists(`${sel("conflict-editor")}[data-file="notes.txt"]`))) await h.setSelect(sel("conflict-file-select"), "notes.txt");
    await h.waitCss(`${sel("conflict-editor")}[data-file="notes.txt"]`);
    await h.waitCss(sel("conflict-block"));
    assert.equal(await h.text(sel("conflicts-left")), "3 conflicts left");

    // Alt+Down moves to the first block, then the next.
    await driver.actions().keyDown(Key.ALT).sendKeys(Key.ARROW_DOWN).keyUp(Key.ALT).perform();
    await h.waitCss(`${blockCss(1)}.current`);
    await driver.actions().keyDown(Key.ALT).sendKeys(Key.ARROW_DOWN).keyUp(Key.ALT).perform();
    await h.waitCss(`${blockCss(2)}.current`);

    // Each side shows its own line numbers.
    const gutter = (n, side) => driver.executeScript(
      `return document.querySelectorAll('[data-testid="conflict-block"]')[${n - 1}].querySelector('.side-${side} .merge-gutter').innerText.trim();`);
    assert.equal(await gutter(3, "ours"), "23\n24");
    assert.equal(await gutter(3, "theirs"), "23\n24");

    await h.click(`${blockCss(1)} ${sel("take-ours")}`);
    await h.waitFor("two left", async () => (await h.text(sel("conflicts-left"))) === "2 conflicts left");
    await h.click(`${blockCss(2)} ${sel("take-theirs")}`);
    // Block three: the second line of ours and the first of theirs.
    await h.click(`${blockCss(3)} ${sel("pick-ours-line")}[data-line="1"]`);
    await h.click(`${blockCss(3)} ${sel("pick-theirs-line")}[data-line="0"]`);
    await h.waitFor("none left", async () => (await h.text(sel("conflicts-left"))) === "No conflicts left");
    await h.click(sel("toggle-base"));
    await h.waitCss(`${blockCss(3)} ${sel("conflict-base")}`);
    assert.equal(await h.text(`${blockCss(3)} ${sel("conflict-base")}`), "line 23");
    await h.click(sel("toggle-base"));

    await h.click(sel("conflict-mark-resolved"));
    await h.waitFor("notes.txt resolved", async () => scratch.git(repo, "ls-files", "-u", "--", "notes.txt").trim() === "");
    assert.equal(fs.readFileSync(path.join(repo, "notes.txt"), "utf8"),
      lines((n) => (n === 3 ? "main three" : n === 13 ? "topic thirteen" : n === 23 ? "main 23 b\ntopic 23" : null)));
  });

  flow("a file changed on main and deleted on the branch is resolved by deleting it", "flow-merge-tool-delete", async (scratch, open) => {
    const repo = threeBlocks(scratch);
    const h = await open(repo);
    await mergeTopic(h);
    await h.click(sel("modal-confirm"));
    await h.waitCss(sel("conflict-editor"));
    if (!(await h.exists(`${sel("conflict-editor")}[data-file="gone.txt"]`))) await h.setSelect(sel("conflict-file-select"), "gone.txt");
    await h.waitCss(`${sel("conflict-editor")}[data-file="gone.txt"] ${sel("whole-file-conflict")}[data-kind="modify_delete"]`);
    assert.equal(await h.text(sel("whole-file-theirs-state")), "Deleted");
    assert.equal(await h.text(sel("whole-file-ours-state")), "2 lines, 25 bytes");
    assert.notEqual(await h.text(sel("conflicts-left")), "No conflicts left");
    await h.click(sel("whole-file-theirs")); // "Delete the file": theirs deleted it
    await h.waitFor("gone.txt resolved", async () => scratch.git(repo, "ls-files", "-u", "--", "gone.txt").trim() === "");
    assert.ok(!fs.existsSync(path.join(repo, "gone.txt")));
    assert.equal(scratch.git(repo, "ls-files", "--", "gone.txt").trim(), "", "gone from the index too");
    // What the work tree held is kept, as a discard keeps it.
    assert.ok(fs.readdirSync(path.join(repo, ".git", "quorvel")).length > 0);
  });

  flow("a branch dragged onto the current one in the side panel or the graph says what the merge would do before the drop", "flow-merge-drag", async (scratch, open) => {
    const repo = threeBlocks(scratch);
    const h = await open(repo);
    const driver = h.app.driver;
    const topic = await h.waitCss(`${sel("sidebar-branch")}[data-name="topic"]`);
    const main = await h.waitCss(`${sel("sidebar-branch")}[data-name="main"]`);
    await driver.actions().move({ origin: topic }).press().move({ origin: topic, x: 12, y: 4 }).move({ origin: main }).perform();
    await h.waitCss(`${sel("drag-prediction")} ${sel("prediction")}[data-tone="conflicts"]`);
    assert.match(await h.text(`${sel("drag-prediction")} ${sel("prediction-text")}`), /^Conflicts in 2 files/);
    await h.app.screenshot("drag-prediction");
    await driver.actions().release().perform();
    await h.waitCss(sel("merge-dialog"));
    await h.click(sel("modal-cancel"));
    await h.waitGone(sel("merge-dialog"));

    // The same from the graph's labels: topic's label dropped on main's.
    const label = (name) => h.waitCss(`${sel("graph-pane")} ${sel("ref-badge")}[data-name="${name}"]`);
    const fromLabel = await label("topic");
    await driver.actions().move({ origin: fromLabel }).press().move({ origin: fromLabel, x: 12, y: 4 }).move({ origin: await label("main") }).perform();
    await h.waitCss(`${sel("drag-prediction")} ${sel("prediction")}[data-tone="conflicts"]`);
    await driver.actions().release().perform();
    await h.waitCss(sel("merge-dialog"));
    await h.click(sel("modal-cancel"));
    assert.ok(!fs.existsSync(path.join(repo, ".git", "MERGE_HEAD")));
  });

  flow("the user's own merge tool, once asked for, resolves the file", "flow-merge-tool-external", async (scratch, open) => {
    const repo = threeBlocks(scratch);
    fs.appendFileSync(path.join(scratch.home, ".gitconfig"),
      "[merge]\n\ttool = fake\n[mergetool \"fake\"]\n\tcmd = printf 'from the tool\\\\n' > \"$MERGED\"\n\ttrustExitCode = true\n");
    const h = await open(repo);
    await mergeTopic(h);
    await h.click(sel("modal-confirm"));
    await h.waitCss(sel("conflict-editor"));
    if (!(await h.exists(`${sel("conflict-editor")}[data-file="notes.txt"]`))) await h.setSelect(sel("conflict-file-select"), "notes.txt");
    await h.waitCss(`${sel("conflict-editor")}[data-file="notes.txt"] ${sel("conflict-block")}`);
    await h.click(sel("enable-merge-tool"));
    await h.click(sel("open-merge-tool"));
    await h.waitFor("notes.txt resolved by the tool", async () => scratch.git(repo, "ls-files", "-u", "--", "notes.txt").trim() === "");
    assert.equal(fs.readFileSync(path.join(repo, "notes.txt"), "utf8"), "from the tool\n");
  });
});

// The merge tool in each theme, for the record: a block taken by lines, one open, the base shown.
for (const theme of ["light", "dark"]) {
  it(`the merge tool in the ${theme} theme`, async () => {
    const scratch = makeScratch();
    const repo = threeBlocks(scratch);
    assert.throws(() => scratch.git(repo, "merge", "-q", "topic"), "the merge stops on its conflicts");
    scratch.writeSettings({ open_tabs: [repo], active_tab: repo, theme });
    const app = await launchApp({ scratch });
    try {
      const h = helpers(app);
      await h.waitCss(sel("repo-header"), 20000);
      await h.click(`${sel("conflict-file-chip")}[data-path="notes.txt"]`);
      await h.waitCss(`${sel("conflict-editor")}[data-file="notes.txt"] ${sel("conflict-block")}`);
      await h.click(`${blockCss(1)} ${sel("take-ours")}`);
      await h.click(`${blockCss(3)} ${sel("pick-theirs-line")}[data-line="1"]`);
      await h.click(sel("toggle-base"));
      await h.waitCss(`${blockCss(2)} ${sel("conflict-base")}`);
      await app.screenshot(`merge-tool-${theme}`);
      await h.setSelect(sel("conflict-file-select"), "gone.txt");
      await h.waitCss(sel("whole-file-conflict"));
      await app.screenshot(`merge-tool-delete-${theme}`);
    } finally {
      await app.quit();
      scratch.cleanup();
    }
  });
}

// A binary image changed on both sides: both images with their sizes, and the two choices.
const PNG = {
  base: "iVBORw0KGgoAAAANSUhEUgAAADAAAAAgCAIAAADbtmxLAAAANUlEQVR4nO3OQQ0AAAgEIIPZf8ayheeDjQDUdL9S8YGQkJBQeiAkJCSUHggJCQmlB0JCQscWVhGAahCQ8qEAAAAASUVORK5CYII=",
  ours: "iVBORw0KGgoAAAANSUhEUgAAADAAAAAgCAIAAADbtmxLAAAAN0lEQVR4nO3OQQ0AMAgEMIShBMWTNRccjyYV0Op5p1R8ICQkJJQeCAkJCaUHQkJCQumBkJDQsg9lSDR5kFUMvAAAAABJRU5ErkJggg==",
  theirs: "iVBORw0KGgoAAAANSUhEUgAAADAAAAAgCAIAAADbtmxLAAAANUlEQVR4nO3OQQ0AAAgEIHMa0ZS28HywEYDq6VcqPhASEhJKD4SEhITSAyEhIaH0QEhI6NgCrXU0eUAH8DgAAAAASUVORK5CYII=",
};
for (const theme of ["light", "dark"]) {
  it(`an image conflict shows both images and takes theirs, in the ${theme} theme`, async () => {
    const scratch = makeScratch();
    const repo = scratch.makeRepo("image", { files: { "logo.png": Buffer.from(PNG.base, "base64") } });
    scratch.git(repo, "checkout", "-q", "-b", "topic");
    fs.writeFileSync(path.join(repo, "logo.png"), Buffer.from(PNG.theirs, "base64"));
    scratch.git(repo, "commit", "-q", "-am", "Topic's logo");
    scratch.git(repo, "checkout", "-q", "main");
    fs.writeFileSync(path.join(repo, "logo.png"), Buffer.from(PNG.ours, "base64"));
    scratch.git(repo, "commit", "-q", "-am", "Main's logo");
    assert.throws(() => scratch.git(repo, "merge", "-q", "topic"), "the merge stops on the image");
    scratch.writeSettings({ open_tabs: [repo], active_tab: repo, theme });
    const app = await launchApp({ scratch });
    try {
      const h = helpers(app);
      await h.waitCss(sel("repo-header"), 20000);
      await h.click(`${sel("conflict-file-chip")}[data-path="logo.png"]`);
      await h.waitCss(`${sel("whole-file-conflict")}[data-kind="binary"]`);
      const shown = () => app.driver.executeScript(
        "return [...document.querySelectorAll('.whole-file-image')].map((i) => i.complete && i.naturalWidth);");
      await h.waitFor("both images drawn", async () => JSON.stringify(await shown()) === "[48,48]");
      assert.match(await h.text(sel("whole-file-ours-state")), /^Binary file, \d+ bytes$/);
      await app.screenshot(`merge-tool-image-${theme}`);
      await h.click(sel("whole-file-theirs"));
      await h.waitFor("logo.png resolved", async () => scratch.git(repo, "ls-files", "-u").trim() === "");
      assert.deepEqual(fs.readFileSync(path.join(repo, "logo.png")), Buffer.from(PNG.theirs, "base64"));
    } finally {
      await app.quit();
      scratch.cleanup();
    }
  });
}
