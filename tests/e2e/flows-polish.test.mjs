// Page flows of the daily window with real pointer and key actions: side by side on a long
// line, going to a branch and to the root of a history longer than the graph reads at first,
// and every toolbar and commit-box control inside the window at each zoom from 80 % to 150 %.

import { describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { artifactsDir, Key } from "./harness.mjs";
import { commitFile, flow, rev, sel, write } from "./flows-helpers.mjs";

const row = (sha) => `${sel("graph-row")}[data-sha="${sha}"]`;
const shots = process.env.QUORVEL_POLISH_SHOTS; // a folder for the screenshots of both themes, when set

async function pointerClick(h, css) {
  const el = await h.waitCss(css);
  await h.app.driver.executeScript("arguments[0].scrollIntoView({ block: 'nearest' });", el);
  await h.app.driver.actions().move({ origin: el }).press().release().perform();
}

async function theme(h, name) {
  await h.click(sel("theme-menu"));
  await h.menu(`theme-${name}`);
  await h.waitFor(`the ${name} theme`, async () =>
    (await h.app.driver.executeScript("return document.documentElement.dataset.theme;")) === name);
}

async function shot(h, name) {
  await h.app.screenshot(name);
  if (shots) {
    fs.mkdirSync(shots, { recursive: true });
    fs.copyFileSync(path.join(artifactsDir, `${name}.png`), path.join(shots, `${name}.png`));
  }
}

async function bothThemes(h, name) {
  for (const t of ["light", "dark"]) {
    await theme(h, t);
    await shot(h, `${name}-${t}`);
  }
  await theme(h, "light");
}

// Whether the element's box lies inside the window and inside every box that clips it.
function insideWindow(h, css) {
  return h.app.driver.executeScript(`
    const out = [];
    for (const el of document.querySelectorAll(arguments[0])) {
      if (!el.getClientRects().length) continue;
      const r = el.getBoundingClientRect();
      let ok = r.left >= 0 && r.top >= 0 && r.right <= window.innerWidth + 0.5 && r.bottom <= window.innerHeight + 0.5 && r.width > 0;
      // Inside its own pane too: a control pushed over the next pane is cut off by the eye.
      const pane = el.closest('[data-testid="toolbar"], [data-testid="changes-view"], .repo-header');
      if (ok && pane) {
        const c = pane.getBoundingClientRect();
        ok = r.left >= c.left - 0.5 && r.right <= c.right + 0.5 && r.top >= c.top - 0.5 && r.bottom <= c.bottom + 0.5;
      }
      for (let p = el.parentElement; ok && p; p = p.parentElement) {
        const s = getComputedStyle(p);
        if (s.overflowX === "visible" && s.overflowY === "visible") continue;
        const c = p.getBoundingClientRect();
        ok = r.left >= c.left - 0.5 && r.right <= c.right + 0.5 && r.top >= c.top - 0.5 && r.bottom <= c.bottom + 0.5;
      }
      if (!ok) out.push((el.dataset.testid || el.className || el.tagName) + " " + [r.left, r.top, r.right, r.bottom].map(Math.round).join(","));
    }
    return out;`, css);
}

// A straight history of `count` commits on main, written by git fast-import in one run.
function longHistory(scratch, dir, count) {
  execFileSync("git", ["init", "-q", "-b", "main", dir], { env: scratch.gitEnv });
  let stream = "";
  for (let i = 1; i <= count; i++) {
    const text = `line ${i}\n`;
    stream += `commit refs/heads/main\nmark :${i}\ncommitter Dev <dev@example.com> ${1600000000 + i * 60} +0000\n`
      + `data ${`Commit ${i}`.length}\nCommit ${i}\n` + (i > 1 ? `from :${i - 1}\n` : "")
      + `M 100644 inline n.txt\ndata ${Buffer.byteLength(text)}\n${text}\n`;
  }
  execFileSync("git", ["fast-import", "--quiet"], { cwd: dir, input: stream, env: scratch.gitEnv });
  execFileSync("git", ["checkout", "-q", "-f", "main"], { cwd: dir, env: scratch.gitEnv });
}

describe("the daily window", () => {
  flow("side by side: both halves share the pane, the new side of a long line scrolls into view; wrapped lines break at spaces",
    "flow-side-by-side", async (scratch, open) => {
      const words = Array.from({ length: 60 }, (_, i) => `word${i}`).join(" ");
      const repo = scratch.makeRepo("split", { files: { "long.txt": `start\n${words}\nend\n` } });
      write(repo, "long.txt", `start\n${words} NEWTAIL\nend\n`);

      const h = await open(repo);
      await pointerClick(h, `${sel("unstaged-files")} ${sel("file-row")}[data-path="long.txt"]`);
      await h.waitCss(sel("diff-lines"));
      await pointerClick(h, sel("diff-split"));
      await h.waitCss(sel("split-row"));
      const widths = await h.app.driver.executeScript(`
        const list = document.querySelector('[data-testid="diff-lines"]').getBoundingClientRect();
        const row = [...document.querySelectorAll('[data-testid="split-row"]')].find((r) => r.innerText.includes("NEWTAIL"));
        const [old, now] = [...row.children].map((e) => e.getBoundingClientRect());
        return { list: list.right, old: old.width, now: now.width, right: now.right };`);
      assert.ok(Math.abs(widths.old - widths.now) <= 2, `halves ${widths.old} and ${widths.now}`);
      assert.ok(widths.right <= widths.list + 2, `the new half ends at ${widths.right}, the list at ${widths.list}`);
      // The bar under the halves brings the end of the long line into the new half.
      const tailShown = () => h.app.driver.executeScript(`
        const half = [...document.querySelectorAll('[data-testid="split-new"]')].find((e) => e.innerText.includes("NEWTAIL"));
        const code = half.querySelector(".code");
        const range = document.createRange();
        const walk = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
        let text = null;
        while (walk.nextNode()) text = walk.currentNode;
        range.setStart(text, text.length - 7);
        range.setEnd(text, text.length);
        const r = range.getBoundingClientRect();
        const box = code.getBoundingClientRect();
        return r.left >= box.left - 1 && r.right <= box.right + 1;`);
      assert.equal(await tailShown(), false);
      const bar = await h.waitCss(sel("split-hscroll"));
      // The bar's thumb starts at its left end; it is dragged to the right end.
      const barRect = await bar.getRect();
      const half = Math.floor(barRect.width / 2);
      await h.app.driver.actions().move({ origin: bar, x: -half + 12, y: 0 }).press()
        .move({ origin: bar, x: half - 2, y: 0, duration: 200 }).release().perform();
      await h.waitFor("the end of the line in view", tailShown);
      await bothThemes(h, "polish-side-by-side");

      // Wrapped, a row is as tall as its text: every line break falls at a space.
      await pointerClick(h, sel("diff-wrap"));
      await h.waitCss(`${sel("diff-lines")}.wrap`);
      const fits = await h.app.driver.executeScript(`
        return [...document.querySelectorAll('[data-testid="split-row"]')].every((r) => {
          const halves = [...r.children].map((e) => e.querySelector(".code")).filter(Boolean);
          return halves.every((c) => c.scrollHeight <= r.getBoundingClientRect().height + 1);
        });`);
      assert.ok(fits, "a wrapped row is shorter than its text");
      await bothThemes(h, "polish-wrapped-split");
      await pointerClick(h, sel("diff-unified"));
      await bothThemes(h, "polish-wrapped-unified");
    });

  flow("a branch further down than the graph has read, and the root by End, are reached in one step", "flow-long-history",
    async (scratch, open) => {
      const repo = path.join(scratch.root, "long");
      longHistory(scratch, repo, 3000);
      scratch.git(repo, "branch", "master", "main~2990");
      const master = rev(scratch, repo, "master");
      const root = rev(scratch, repo, "main~2999");

      const h = await open(repo);
      await h.waitCss(row(rev(scratch, repo, "main")));
      assert.equal(await h.exists(row(master)), false, "the first page reads less than the whole history");
      await pointerClick(h, `${sel("sidebar-branch")}[data-name="master"]`);
      await h.waitCss(`${row(master)}.selected`, 20000);
      const inView = (css) => h.app.driver.executeScript(`
        const el = document.querySelector(arguments[0]);
        const list = document.querySelector('[data-testid="graph-list"]').getBoundingClientRect();
        if (!el) return false;
        const r = el.getBoundingClientRect();
        return r.top >= list.top - 1 && r.bottom <= list.bottom + 1;`, css);
      await h.waitFor("master's row in view", () => inView(row(master)));
      await bothThemes(h, "polish-go-to-master");

      // End goes to the root at once.
      await pointerClick(h, row(master));
      await h.app.driver.actions().sendKeys(Key.END).perform();
      await h.waitCss(`${row(root)}.selected`, 20000);
      await h.waitFor("the root's row in view", () => inView(row(root)));
    });

  flow("the scroll bar dragged to the bottom reaches the root", "flow-drag-to-root", async (scratch, open) => {
    const repo = path.join(scratch.root, "long");
    longHistory(scratch, repo, 3000);
    const root = rev(scratch, repo, "main~2999");

    const h = await open(repo);
    const list = await h.waitCss(sel("graph-list"));
    await h.waitCss(row(rev(scratch, repo, "main")));
    const rect = await list.getRect();
    // Selenium's offsets are from the element's centre: the press lands on the bar's thumb.
    await h.app.driver.actions()
      .move({ origin: list, x: Math.floor(rect.width / 2) - 5, y: -Math.floor(rect.height / 2) + 8 }).press()
      .move({ origin: list, x: Math.floor(rect.width / 2) - 5, y: Math.floor(rect.height / 2) + 40, duration: 200 })
      .release().perform();
    await h.waitCss(row(root), 20000);
  });

  flow("two tabs of folders named alike are told apart; backups stay out of the graph but in the side panel",
    "flow-polish-look", async (scratch, open) => {
      const repo = scratch.makeRepo("work/app", { files: { "a.txt": "a\n" } });
      commitFile(scratch, repo, "b.txt", "b\n", "Add b");
      scratch.git(repo, "branch", "backup/main/1", "HEAD");
      const other = path.join(scratch.root, "play", "app");
      scratch.git(repo, "worktree", "add", "-q", "-b", "side", other);
      write(repo, "a.txt", "a changed\n");

      const h = await open(repo);
      await pointerClick(h, sel("sidebar-backups-toggle"));
      await h.waitCss(`${sel("sidebar-backup")}[data-name="backup/main/1"]`);
      assert.equal(await h.exists(`${sel("ref-badge")}[data-name="backup/main/1"]`), false, "the backup's badge is left out of the graph");
      await pointerClick(h, `${sel("sidebar-worktree")}[data-path="${other}"] ${sel("sidebar-worktree-open")}`);
      await h.waitFor("two tabs", async () => (await h.app.driver.executeScript(
        "return document.querySelectorAll('[data-testid=\"tab\"]').length")) === 2);
      const hints = await h.app.driver.executeScript(
        "return [...document.querySelectorAll('[data-testid=\"tab\"]')].map((t) => t.querySelector('[data-testid=\"tab-hint\"]')?.innerText ?? '');");
      assert.deepEqual(hints, ["work", "play"]);
      await pointerClick(h, `${sel("tab")}[data-path="${repo}"]`);
      await bothThemes(h, "polish-tabs-backups");
    });

  flow("the history is searched as the user types, with the count of what git finds", "flow-search-as-typed", async (scratch, open) => {
    const repo = scratch.makeRepo("search", { files: { "a.txt": "a\n" } });
    for (const n of ["alpha one", "beta", "alpha two", "gamma"]) commitFile(scratch, repo, `${n}.txt`, `${n}\n`, `Add ${n}`);

    const h = await open(repo);
    await h.waitCss(sel("graph-row"));
    await h.app.driver.actions().keyDown(Key.CONTROL).sendKeys("f").keyUp(Key.CONTROL).perform();
    await h.waitCss(sel("search-input"));
    await h.app.driver.actions().sendKeys("alpha").perform();
    // No Enter: the search runs once the typing pauses.
    const gitCount = scratch.git(repo, "log", "--all", "--format=%H", "-i", "--grep=alpha").trim().split("\n").length;
    await h.waitFor("the count", async () => (await h.text(sel("search-count"))) === `1 of ${gitCount}`);
    await h.app.driver.actions().sendKeys(" t").perform();
    await h.waitFor("the narrower count", async () => (await h.text(sel("search-count"))) === "1 of 1");
    await bothThemes(h, "polish-search-as-typed");
  });

  flow("every toolbar and commit-box control stays inside the smallest window at each zoom from 80 % to 150 %", "flow-zoom-sweep",
    async (scratch, open) => {
      const repo = scratch.makeRepo("zoom", { files: { "a.txt": "a\n" } });
      commitFile(scratch, repo, "b.txt", "b\n", "Add b");
      write(repo, "a.txt", "a changed\n");
      write(repo, "c.txt", "c\n");
      scratch.git(repo, "add", "c.txt");

      const h = await open(repo);
      const driver = h.app.driver;
      await driver.manage().window().setRect({ width: 900, height: 600 });
      await h.waitFor("the smallest window", async () => (await driver.executeScript("return window.outerWidth")) <= 900);
      await pointerClick(h, sel("graph-row-workdir"));
      await h.waitCss(sel("commit-box"));
      const zoom = (key) => driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
      const width = () => driver.executeScript("return window.innerWidth");
      const full = await width();
      const controls = `${sel("toolbar")} button, ${sel("commit-box")} button, ${sel("commit-box")} input, ${sel("commit-box")} textarea, `
        + `${sel("changes-view")} button`;
      // Pointer clicks miss at another zoom than 100 % (WebDriver's coordinates are unzoomed):
      // the theme is chosen at 100 % and the sweep goes by keys only.
      for (const name of ["light", "dark"]) {
        await theme(h, name);
        await zoom("-");
        await zoom("-");
        for (const level of [0.8, 0.9, 1, 1.1, 1.25, 1.5]) {
          await h.waitFor(`zoom ${level}`, async () => Math.abs((await width()) * level - full) < 3);
          assert.deepEqual(await insideWindow(h, controls), [], `clipped at ${Math.round(level * 100)} % (${name})`);
          if (level === 1.25 || level === 1.5) await shot(h, `polish-zoom-${Math.round(level * 100)}-${name}`);
          await zoom("=");
        }
        await zoom("0");
        await h.waitFor("zoom 100 %", async () => Math.abs((await width()) - full) < 3);
      }
    });
});
