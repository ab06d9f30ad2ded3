// How the window looks and follows the user: the panes at small and large window sizes (no
// header or toolbar clipped, splitters remembered), the selection following HEAD and the
// keyboard down the changes list, the graph with many lanes and the backups kept apart, the light
// theme and the recent repositories on the welcome screen.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { launchApp, makeScratch, repoRoot } from "./harness.mjs";
import { commitFile, helpers, rev, sel, write } from "./flows-helpers.mjs";

const { Key } = createRequire(path.join(repoRoot, "web", "package.json"))("selenium-webdriver");
// Screenshots a reviewer looks at are copied here as well when the variable names a folder;
// QUORVEL_LOOK_ONLY runs only the tests whose name holds its text.
const notes = process.env.QUORVEL_LOOK_NOTES;
const only = process.env.QUORVEL_LOOK_ONLY;
const look = (name, body) => it(name, { skip: only !== undefined && !name.includes(only) }, body);

async function withApp(settings, body, { env = {}, scratch = makeScratch(), shot } = {}) {
  scratch.writeSettings(settings);
  const app = await launchApp({ scratch, env });
  const h = helpers(app);
  try {
    await body(h, scratch);
  } finally {
    if (shot) {
      try {
        await app.driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
        const file = await app.screenshot(shot);
        if (notes) fs.copyFileSync(file, path.join(notes, `${shot}.png`));
      } catch {
        // the window may be gone
      }
    }
    await app.quit();
  }
}

// A screenshot for the notes, taken once the page has painted what the test just saw.
async function noteShot(h, name) {
  if (!notes) return;
  await h.app.driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
  fs.copyFileSync(await h.app.screenshot(name), path.join(notes, `${name}.png`));
}

const readSettings = (scratch) => JSON.parse(fs.readFileSync(scratch.settingsPath, "utf8"));

// Elements whose content does not fit: text cut off at the right (scrollWidth beyond the box).
const clippedScript = `
  const out = [];
  for (const css of arguments[0]) for (const el of document.querySelectorAll(css)) {
    if (el.getClientRects().length === 0) continue;
    if (el.scrollWidth > el.clientWidth + 1) out.push(css + " " + el.scrollWidth + ">" + el.clientWidth);
  }
  return out;`;
const HEADERS = [".tabbar", ".repo-header", ".toolbar", ".graph-header", ".section-header", ".diff-header", ".commit-actions", ".panel-header"];

function changedRepo(scratch, name, count = 12) {
  const files = {};
  for (let i = 0; i < count; i++) files[`src/module-${String(i).padStart(2, "0")}.txt`] = `line ${i}\n`;
  const repo = scratch.makeRepo(name, { files });
  for (let i = 0; i < count; i++) write(repo, `src/module-${String(i).padStart(2, "0")}.txt`, `line ${i}\nchanged\n`);
  return repo;
}

// Real pointer moves on the X display (the window has no decorations under Xvfb).
async function drag(h, css, dx, dy) {
  const driver = h.app.driver;
  const [x, y] = await driver.executeScript(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`, css);
  const { x: wx, y: wy } = await driver.manage().window().getRect();
  const pointer = (...args) => execFileSync("xdotool", args.map(String));
  pointer("mousemove", wx + x, wy + y, "mousedown", "1");
  for (let i = 1; i <= 8; i++) {
    pointer("mousemove", wx + x + Math.round((dx * i) / 8), wy + y + Math.round((dy * i) / 8));
    await new Promise((r) => setTimeout(r, 30));
  }
  pointer("mouseup", "1");
}

const height = (h, css) => h.app.driver.executeScript("return document.querySelector(arguments[0]).getBoundingClientRect().height;", css);

describe("look and layout", () => {
  for (const [width, heightPx] of [[900, 600], [1280, 800], [1920, 1200]]) {
    look(`at ${width}×${heightPx} no header or toolbar is clipped and the changes lists have room`, async () => {
      const scratch = makeScratch();
      const repo = changedRepo(scratch, "layout");
      await withApp({ open_tabs: [repo], active_tab: repo, window: { width, height: heightPx } }, async (h) => {
        await h.waitCss(`${sel("unstaged-files")} ${sel("file-row")}`, 20000);
        await h.waitCss(sel("diff-path"));
        assert.deepEqual(await h.app.driver.executeScript("return [innerWidth, innerHeight];"), [width, heightPx]);
        assert.deepEqual(await h.app.driver.executeScript(clippedScript, HEADERS), []);
        // The graph gives way to the lists while the changes are selected (it slides there).
        const wanted = heightPx >= 800 ? 7 : 3;
        let rows = 0;
        await h.waitFor(`${wanted} rows of the unstaged list`, async () =>
          (rows = Math.floor((await height(h, sel("unstaged-files"))) / 24)) >= wanted).catch(() => {
          throw new Error(`the unstaged list shows ${rows} rows`);
        });
      }, { scratch, shot: `look-changes-${width}x${heightPx}` });
      scratch.cleanup();
    });
  }

  look("splitters move the panes and the positions come back at the next start", async () => {
    const scratch = makeScratch();
    const repo = scratch.makeRepo("splitters");
    const settings = { open_tabs: [repo], active_tab: repo, window: { width: 1280, height: 800 } };
    let graph = 0;
    let side = 0;
    await withApp(settings, async (h) => {
      await h.waitCss(sel("graph-row"), 20000);
      const before = await height(h, sel("graph-pane"));
      await drag(h, sel("splitter-graph"), 0, -120);
      await h.waitFor("the graph to shrink", async () => (await height(h, sel("graph-pane"))) < before - 100);
      await drag(h, sel("splitter-side"), 60, 0);
      await h.waitFor("the layout saved", async () => readSettings(scratch).layout?.side_width > 260);
      graph = await height(h, sel("graph-pane"));
      side = await h.app.driver.executeScript(`return document.querySelector('[data-testid="side-pane"]').getBoundingClientRect().width;`);
    }, { scratch });
    const saved = readSettings(scratch);
    assert.deepEqual(saved.open_tabs, [repo], "the other members are kept");
    await withApp(saved, async (h) => {
      await h.waitCss(sel("graph-row"), 20000);
      const nowGraph = await height(h, sel("graph-pane"));
      assert.ok(Math.abs(nowGraph - graph) <= 2, `the graph pane is ${nowGraph} px high, it was ${graph} px`);
      const nowSide = await h.app.driver.executeScript(`return document.querySelector('[data-testid="side-pane"]').getBoundingClientRect().width;`);
      assert.ok(Math.abs(nowSide - side) <= 2, `the side pane is ${nowSide} px wide, it was ${side} px`);
    }, { scratch });
    scratch.cleanup();
  });

  look("Enter stages and goes on to the next file; after a checkout the graph selects the new HEAD", async () => {
    const scratch = makeScratch();
    const repo = scratch.makeRepo("follow", { files: { "a.txt": "a\n", "b.txt": "b\n", "c.txt": "c\n" } });
    scratch.git(repo, "checkout", "-q", "-b", "topic");
    commitFile(scratch, repo, "t.txt", "t\n", "Topic work");
    scratch.git(repo, "checkout", "-q", "main");
    for (const f of ["a.txt", "b.txt", "c.txt"]) write(repo, f, `${f} changed\n`);
    await withApp({ open_tabs: [repo], active_tab: repo }, async (h) => {
      const driver = h.app.driver;
      const row = (list, file) => `${sel(list)} ${sel("file-row")}[data-path="${file}"]`;
      await h.click(row("unstaged-files", "a.txt"));
      // The keys go where the click put the keyboard: the list, once the page has taken the click.
      await h.waitFor("the unstaged list to have the keyboard", () => driver.executeScript(
        `return !!document.activeElement?.closest('[data-testid="unstaged-files"]');`));
      await driver.actions().sendKeys(Key.ENTER).perform();
      await h.waitCss(row("staged-files", "a.txt"));
      await h.waitCss(`${row("unstaged-files", "b.txt")}.selected`);
      await driver.actions().sendKeys(Key.ENTER).perform();
      await h.waitCss(row("staged-files", "b.txt"));
      await h.waitCss(`${row("unstaged-files", "c.txt")}.selected`);

      // Commit the staged files, look at an older commit, then switch branches.
      scratch.git(repo, "commit", "-q", "-m", "Staged two");
      scratch.git(repo, "checkout", "-q", "--", "c.txt");
      await h.click(sel("toolbar-refresh"));
      // The new commit moved HEAD: it is selected once the refresh is in.
      await h.waitCss(`${sel("graph-row")}.selected[data-sha="${rev(scratch, repo, "main")}"]`);
      const initial = rev(scratch, repo, "main~1");
      await h.click(`${sel("graph-row")}[data-sha="${initial}"]`);
      await h.waitCss(`${sel("graph-row")}.selected[data-sha="${initial}"]`);
      await h.doubleClick(`${sel("sidebar-branch")}[data-name="topic"]`);
      await h.currentBranch("topic");
      const topic = rev(scratch, repo, "topic");
      await h.waitCss(`${sel("graph-row")}.selected[data-sha="${topic}"]`);
      await h.waitCss(`${sel("sidebar-branch")}[data-name="topic"][data-current="true"]`);
      assert.equal(await h.text(sel("current-branch")), "topic");
    }, { scratch, shot: "look-follow-head" });
    scratch.cleanup();
  });

  look("draws every lane of a wide graph and keeps backups apart, hidden until asked for", async () => {
    const scratch = makeScratch();
    const repo = scratch.makeRepo("lanes");
    const lanes = 30;
    for (let i = 0; i < lanes; i++) {
      scratch.git(repo, "checkout", "-q", "-b", `feature-${i}`, "main");
      commitFile(scratch, repo, `f${i}.txt`, `${i}\n`, `Feature ${i}`);
    }
    scratch.git(repo, "checkout", "-q", "main");
    commitFile(scratch, repo, "old.txt", "old\n", "Old work, rewritten since");
    const old = rev(scratch, repo, "HEAD");
    scratch.git(repo, "branch", "backup/main");
    scratch.git(repo, "reset", "-q", "--hard", "HEAD~1");
    commitFile(scratch, repo, "new.txt", "new\n", "New work");
    await withApp({ open_tabs: [repo], active_tab: repo, window: { width: 1400, height: 900 } }, async (h) => {
      const driver = h.app.driver;
      await h.waitCss(sel("graph-row"), 20000);
      // Further down, every branch's lane runs side by side: the column widens for them, up to
      // the width it was given, and every commit row still has its dot.
      await driver.executeScript(`const l = document.querySelector('[data-testid="graph-list"]'); l.scrollTop = l.scrollHeight;`);
      const lanesShown = () => driver.executeScript(`return Number(document.querySelector('[data-testid="commit-graph"]').dataset.lanes);`);
      await h.waitFor(`${lanes} lanes in view`, async () => (await lanesShown()) >= lanes);
      const dots = await driver.executeScript(`return [...document.querySelectorAll('[data-testid="graph-row"]')]
        .map((r) => r.querySelectorAll("circle").length);`);
      assert.ok(dots.length > 10 && dots.every((n) => n >= 1), `dots per row: ${dots}`);
      const graphWidth = await driver.executeScript(`return document.querySelector('[data-testid="graph-row"] .col-graph').getBoundingClientRect().width;`);
      assert.ok(graphWidth <= 260, `the graph column is ${graphWidth} px wide`);
      await noteShot(h, "look-graph-30-lanes");
      assert.equal(await h.exists(`${sel("graph-row")}[data-sha="${old}"]`), false, "the backup's own commit is hidden");
      assert.equal(await h.exists(`${sel("sidebar-branch")}[data-name="backup/main"]`), false);
      await h.click(sel("sidebar-backups-toggle"));
      await h.waitCss(`${sel("sidebar-backup")}[data-name="backup/main"]`);
      await driver.executeScript(`document.querySelector('[data-testid="graph-list"]').scrollTop = 0;`);
      await h.click(sel("show-backups"));
      // Commits made in the same second may sort anywhere among the 30 features: the backup's
      // entry in the side panel selects its commit, which scrolls the graph to it.
      await h.click(`${sel("sidebar-backup")}[data-name="backup/main"]`);
      await h.waitCss(`${sel("graph-row")}.backup-entry[data-sha="${old}"]`);
      await h.waitCss(sel("sidebar-backup-date"));
      if (notes) {
        await driver.executeScript(`document.querySelector('[data-testid="sidebar-backups"]').scrollIntoView();
          document.querySelector('[data-testid="graph-row"][data-sha="${old}"]').scrollIntoView({ block: "center" });`);
        await noteShot(h, "look-backups-shown");
      }
      await h.click(sel("show-backups"));
      await h.waitGone(`${sel("graph-row")}[data-sha="${old}"]`);
    }, { scratch, shot: "look-graph-many-lanes" });
    scratch.cleanup();
  });

  look("follows the desktop's dark or light preference, and a forced theme is kept", async () => {
    const scratch = makeScratch();
    const repo = changedRepo(scratch, "themes", 4);
    const theme = (h) => h.app.driver.executeScript("return document.documentElement.dataset.theme;");
    // GTK's own setting, as the desktop writes it.
    const config = path.join(scratch.root, "config");
    fs.mkdirSync(path.join(config, "gtk-3.0"), { recursive: true });
    fs.writeFileSync(path.join(config, "gtk-3.0", "settings.ini"), "[Settings]\ngtk-application-prefer-dark-theme=1\n");
    const settings = { open_tabs: [repo], active_tab: repo, window: { width: 1280, height: 800 } };
    await withApp(settings, async (h) => {
      await h.waitCss(sel("repo-header"), 20000);
      assert.equal(await theme(h), "dark");
    }, { scratch, env: { XDG_CONFIG_HOME: config }, shot: "look-dark" });
    await withApp(settings, async (h) => {
      await h.waitCss(sel("repo-header"), 20000);
      assert.equal(await theme(h), "light", "GTK's default theme is light");
      await h.click(sel("theme-menu"));
      await h.waitCss(sel("theme-dark"));
      await noteShot(h, "look-theme-menu");
      await h.menu("theme-dark");
      await h.waitFor("the dark theme", async () => (await theme(h)) === "dark");
      await h.waitFor("the choice saved", async () => readSettings(scratch).theme === "dark");
      await h.click(sel("theme-menu"));
      await h.menu("theme-light");
      await h.waitFor("the light theme", async () => (await theme(h)) === "light");
      await h.waitCss(`${sel("unstaged-files")} ${sel("file-row")}`);
      await h.waitCss(sel("diff-path"));
    }, { scratch, env: { XDG_CONFIG_HOME: path.join(scratch.root, "no-config") }, shot: "look-light" });
    assert.equal(readSettings(scratch).theme, "light");
    scratch.cleanup();
  });

  look("the welcome screen lists recent repositories, opened by click or keyboard", async () => {
    const scratch = makeScratch();
    const first = scratch.makeRepo("first-project");
    const second = scratch.makeRepo("second-project");
    const moved = path.join(scratch.root, "moved-away");
    await withApp({ open_tabs: [], active_tab: "", recent_repositories: [first, second, moved] }, async (h) => {
      const driver = h.app.driver;
      await h.waitCss(sel("recent-repositories"), 20000);
      assert.match(await h.text(sel("recent-repositories")), /first-project[\s\S]*second-project/);
      assert.ok((await h.text(sel("recent-repositories"))).includes(second), "the path is shown");
      await noteShot(h, "look-welcome-recent");
      // A repository that moved away is taken off the list with Delete.
      await driver.executeScript(`document.querySelector('[data-testid="recent-repository"][data-path="${moved}"]').focus();`);
      await driver.actions().sendKeys(Key.DELETE).perform();
      await h.waitGone(`${sel("recent-repository")}[data-path="${moved}"]`);
      await driver.executeScript(`document.querySelector('[data-testid="recent-repository"]').focus();`);
      await driver.actions().sendKeys(Key.ARROW_DOWN).sendKeys(Key.ENTER).perform();
      await h.waitFor("the second repository's tab", async () =>
        driver.executeScript(`return [...document.querySelectorAll('[data-testid="tab"]')].map((t) => t.dataset.path).join();`)
          .then((paths) => paths === second));
      await h.waitFor("the recent list saved", async () => readSettings(scratch).recent_repositories?.[0] === second);
    }, { scratch });
    assert.deepEqual(readSettings(scratch).recent_repositories, [second, first]);
    scratch.cleanup();
  });
});
