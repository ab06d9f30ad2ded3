// Page flow in the real window over files git numbers in ways a text view might not: a line
// holding a lone carriage return, a file that became a symbolic link, and a change of white
// space only with "Ignore white space" on. Each is looked at in both themes; the picked line is
// the line git then holds, and a file rewritten after it was shown is refused.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { commitFile, flow, sel, write } from "./flows-helpers.mjs";

const row = (attr, n) => `${sel("diff-line")}[data-${attr}="${n}"]`;
const fileRow = (name) => `${sel("unstaged-files")} ${sel("file-row")}[data-path="${name}"]`;

// Clicks as a person does: the pointer moved onto the element, pressed and released, once the
// element stays where it is (a commit's details grow as their parts arrive, moving the list of
// its files below them; a person aims at where the row has come to rest).
async function pointerClick(h, css) {
  const el = await h.waitCss(css);
  await h.app.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", el);
  const where = () => h.app.driver.executeScript(
    "const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height].join(',');", el);
  let last = await where();
  let steady = 0;
  await h.waitFor(`${css} to come to rest`, async () => {
    const now = await where();
    steady = now === last ? steady + 1 : 0;
    last = now;
    return steady >= 3;
  });
  await h.app.driver.actions().move({ origin: el }).press().release().perform();
}

async function theme(h, name) {
  await h.click(sel("theme-menu"));
  await h.menu(`theme-${name}`);
  await h.waitFor(`the ${name} theme`, async () =>
    (await h.app.driver.executeScript("return document.documentElement.dataset.theme;")) === name);
}

async function bothThemes(h, shot) {
  await theme(h, "light");
  await h.app.screenshot(`${shot}-light`);
  await theme(h, "dark");
  await h.app.screenshot(`${shot}-dark`);
  await theme(h, "light");
}

describe("diff shapes", () => {
  flow("a lone CR, a type change and white space: shown as git numbers them, the picked line staged", "flow-diff-shapes",
    async (scratch, open) => {
      const repo = scratch.makeRepo("shapes");
      commitFile(scratch, repo, "cr.txt", "a\nb\rc\nz\n", "Add cr");
      commitFile(scratch, repo, "kind.txt", "one\ntwo\n", "Add kind");
      commitFile(scratch, repo, "indent.txt", "if x:\ny = 1\nz = 2\n", "Add indent");
      write(repo, "cr.txt", "a\nb\rc\nKEEP\nDROP\nz\n");
      fs.rmSync(path.join(repo, "kind.txt"));
      fs.symlinkSync("docs/target.md", path.join(repo, "kind.txt"));
      write(repo, "indent.txt", "if x:\n    y = 1\n    z = 2\n");

      const h = await open(repo);
      await pointerClick(h, fileRow("cr.txt"));
      // The line with the CR is one row, its CR a mark inside it; KEEP is git's line 3.
      await h.waitCss(row("new", 4));
      assert.match(await h.text(`${row("new", 2)} .code`), /^b\u21b5c$/);
      await h.waitCss(`${row("new", 2)} ${sel("cr-mark")}`);
      assert.match(await h.text(`${row("new", 3)} .code`), /^KEEP$/);
      assert.match(await h.text(`${row("new", 4)} .code`), /^DROP$/);
      await pointerClick(h, row("new", 3));
      await h.waitCss(sel("stage-lines"));
      await bothThemes(h, "diff-lone-cr");
      await h.click(sel("stage-lines"));
      await h.waitFor("KEEP staged", () => /\+KEEP/.test(scratch.git(repo, "diff", "--cached")));
      assert.doesNotMatch(scratch.git(repo, "diff", "--cached"), /DROP/);
      assert.equal(scratch.git(repo, "show", ":cr.txt"), "a\nb\rc\nKEEP\nz\n");

      // Rewritten after it was shown: DROP's line now holds another text, which is not staged.
      await h.waitFor("KEEP unchanged in the unstaged diff now", () => h.exists(`${row("new", 3)}[data-type="context"]`));
      assert.equal(await h.text(`${row("new", 4)} .code`), "DROP");
      write(repo, "cr.txt", "a\nb\rc\nKEEP\nDRAW\nz\n");
      await pointerClick(h, row("new", 4));
      await h.click(sel("stage-lines"));
      await h.waitFor("the refusal", async () => (await h.toastTitles()).some((t) => /Could not stage/.test(t)));
      assert.match(await h.text(sel("toast-note")), /changed since its changes were shown/);
      await h.app.screenshot("diff-changed-since-shown");
      assert.equal(scratch.git(repo, "show", ":cr.txt"), "a\nb\rc\nKEEP\nz\n");
      await h.waitFor("the diff read again", async () => (await h.text(`${row("new", 4)} .code`)) === "DRAW");

      // A file that became a link: both parts, the change named, no line or hunk actions.
      await pointerClick(h, fileRow("kind.txt"));
      await h.waitCss(sel("diff-type-change"));
      assert.equal(await h.text(sel("diff-type-change")), "file → symbolic link");
      await h.waitCss(row("new", 1));
      assert.equal(await h.text(`${row("new", 1)} .code`), "docs/target.md");
      assert.equal(await h.text(`${row("old", 2)} .code`), "two");
      const parts = await h.app.driver.executeScript(
        `return [...document.querySelectorAll('[data-testid="type-change-part"]')].map((e) => e.innerText.trim());`);
      assert.deepEqual(parts, ["the file, removed", "the symbolic link, added (its target)"]);
      assert.equal(await h.exists(sel("stage-hunk")), false);
      assert.doesNotMatch(await h.text(sel("diff-lines")), /diff --git|\/dev\/null|new file mode/);
      await bothThemes(h, "diff-type-change");

      // Only re-indented: with white space ignored the view says so and offers nothing to stage.
      await pointerClick(h, fileRow("indent.txt"));
      await h.waitCss(row("new", 3));
      await pointerClick(h, sel("ignore-whitespace"));
      await h.waitCss(sel("diff-empty"));
      assert.match(await h.text(sel("diff-empty")), /Only white space changed/);
      assert.equal(await h.exists(sel("stage-hunk")), false);
      assert.equal(await h.exists(sel("diff-stats")), false);
      await bothThemes(h, "diff-whitespace-only");

      // Committed, the type change reads the same in the commit's files, both parts named.
      scratch.git(repo, "add", "kind.txt");
      scratch.git(repo, "commit", "-q", "-m", "A link now");
      const sha = scratch.git(repo, "rev-parse", "HEAD").trim();
      await h.click(sel("toolbar-refresh"));
      await pointerClick(h, `${sel("graph-row")}[data-sha="${sha}"]`);
      await h.waitFor("the commit's details", async () => (await h.text(sel("details-sha"))) === sha);
      await pointerClick(h, `${sel("commit-files")} ${sel("file-row")}[data-path="kind.txt"]`);
      await h.waitCss(sel("diff-type-change"));
      await h.waitFor("both parts named", async () => (await h.app.driver.executeScript(
        `return [...document.querySelectorAll('[data-testid="type-change-part"]')].map((e) => e.innerText.trim()).join("|");`))
        === "the file, removed|the symbolic link, added (its target)");
      await h.app.screenshot("diff-type-change-commit");
    });
});
