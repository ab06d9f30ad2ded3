// The keyboard beyond shortcuts: the command palette runs a menu's command on the selection,
// a row's menu opens with Shift+F10 and is walked with the arrow keys, and Ctrl+A stays inside
// the focused list.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { launchApp, makeScratch, repoRoot } from "./harness.mjs";
import { commitFile, helpers, rev, sel } from "./flows-helpers.mjs";

const { Key } = createRequire(path.join(repoRoot, "web", "package.json"))("selenium-webdriver");

// Three commits; the app opened on them in the given theme.
async function withRepo(theme, body) {
  const scratch = makeScratch();
  let app;
  try {
    const repo = scratch.makeRepo("keyboard", { files: { "a.txt": "one\n" } });
    commitFile(scratch, repo, "a.txt", "two\n", "Second");
    commitFile(scratch, repo, "a.txt", "three\n", "Third");
    fs.writeFileSync(path.join(repo, "a.txt"), "four\n"); // the commit box is there
    scratch.writeSettings({ open_tabs: [repo], active_tab: repo, theme });
    app = await launchApp({ scratch });
    const h = helpers(app);
    await h.waitCss(sel("repo-header"), 20000);
    const driver = app.driver;
    const chord = (...keys) => {
      let a = driver.actions();
      for (const k of keys.slice(0, -1)) a = a.keyDown(k);
      a = a.sendKeys(keys[keys.length - 1]);
      for (const k of keys.slice(0, -1).reverse()) a = a.keyUp(k);
      return a.perform();
    };
    const keys = (...k) => driver.actions().sendKeys(...k).perform();
    const focused = () => driver.executeScript("const a = document.activeElement; return a ? (a.dataset.testid || a.className) : null;");
    await body({ scratch, repo, h, driver, chord, keys, focused, app });
  } finally {
    if (app) await app.quit();
    scratch.cleanup();
  }
}

// Selects a commit of the graph with a click, which leaves the keyboard on the graph.
async function selectCommit(h, sha) {
  await h.click(`${sel("graph-row")}[data-sha="${sha}"]`);
  await h.waitCss(`${sel("graph-row")}.selected[data-sha="${sha}"]`);
}

describe("keyboard: palette and menus", () => {
  it("the palette runs Create branch… on the selected commit, and lists it first next time", async () => {
    await withRepo("light", async ({ scratch, repo, h, driver, chord, keys }) => {
      const second = rev(scratch, repo, "HEAD~1");
      await selectCommit(h, second);
      await chord(Key.CONTROL, Key.SHIFT, "p");
      await h.waitCss(sel("command-palette"));
      await h.waitFor("the palette's field to have the keyboard",
        () => driver.executeScript(`return document.activeElement?.dataset.testid === "palette-input";`));
      // Every command once: no name listed twice for the same target.
      const listed = await driver.executeScript(`return [...document.querySelectorAll('[data-testid="palette-item"]')].map((e) => e.innerText.replace(/\\s+/g, " ").trim());`);
      assert.equal(new Set(listed).size, listed.length, listed.join("\n"));
      assert.ok(listed.some((t) => /^Push\b.*Ctrl\+Alt\+P$/.test(t)), "a command shows its shortcut");
      assert.ok(listed.some((t) => t.startsWith("Cherry-pick onto")), "the selected commit's menu is there");

      await keys("crbra");
      await h.waitFor("Create branch… to lead", async () =>
        /^Create branch…/.test(await h.text(`${sel("palette-item")}.active`) ?? ""));
      assert.match(await h.text(`${sel("palette-item")}.active`), new RegExp(`commit ${second.slice(0, 7)}`));
      await keys(Key.ENTER);
      await h.waitGone(sel("command-palette"));
      await h.waitCss(sel("create-branch-dialog"));
      await h.waitFor("the name field to have the keyboard",
        () => driver.executeScript(`return document.activeElement?.dataset.testid === "branch-name-input";`));
      await keys("from-palette", Key.ENTER);
      await h.waitFor("the branch at the selected commit", async () => {
        try { return rev(scratch, repo, "refs/heads/from-palette") === second; } catch { return false; }
      });

      // Recent first: with nothing typed, the command just run leads.
      await chord(Key.CONTROL, Key.SHIFT, "p");
      await h.waitCss(sel("command-palette"));
      assert.match(await h.text(`${sel("palette-item")}.active`), /^Create branch…/);
      await keys("zzqqx");
      await h.waitCss(sel("palette-empty"));
      await keys(Key.ESCAPE);
      await h.waitGone(sel("command-palette"));
    });
  });

  it("Shift+F10 opens the focused row's menu; the arrows walk it, Enter runs an item, Escape gives the focus back", async () => {
    await withRepo("dark", async ({ scratch, repo, h, driver, chord, keys, focused }) => {
      const first = rev(scratch, repo, "HEAD~2");
      await selectCommit(h, first);
      const graphFocus = await focused();
      await chord(Key.SHIFT, Key.F10);
      await h.waitCss(sel("context-menu"));
      const active = () => driver.executeScript("return document.activeElement?.dataset.testid ?? null;");
      await h.waitFor("the first item to have the keyboard", async () => (await active()) === "menu-branch-here");
      // The menu's last item, whichever it is: commands join the commit menu over time.
      const lastItem = await driver.executeScript(`
        const items = [...document.querySelectorAll('[data-testid="context-menu"] [data-testid^="menu-"]')]
          .filter((e) => !e.disabled && e.getAttribute("aria-disabled") !== "true");
        return items[items.length - 1]?.dataset.testid ?? null;`);
      await keys(Key.ARROW_UP);
      assert.equal(await active(), lastItem, "up from the first item wraps to the last");
      await keys(Key.ARROW_DOWN);
      assert.equal(await active(), "menu-branch-here");
      await keys(Key.ESCAPE);
      await h.waitGone(sel("context-menu"));
      assert.equal(await focused(), graphFocus, "the focus is back on the graph");

      await chord(Key.SHIFT, Key.F10);
      await h.waitFor("the menu again", async () => (await active()) === "menu-branch-here");
      await keys(Key.ARROW_DOWN, Key.ARROW_DOWN);
      assert.equal(await active(), "menu-tag-here");
      await keys(Key.ENTER);
      await h.waitGone(sel("context-menu"));
      await h.waitFor("the tag name field to have the keyboard",
        () => driver.executeScript(`return document.activeElement?.dataset.testid === "tag-name-input";`));
      await keys("v-keyboard");
      await h.click(sel("modal-confirm"));
      await h.waitFor("the tag on the commit the menu was opened on", async () => {
        try { return rev(scratch, repo, "refs/tags/v-keyboard^{commit}") === first; } catch { return false; }
      });
    });
  });

  it("Ctrl+A selects within the focused list or field, never the whole window", async () => {
    await withRepo("light", async ({ scratch, repo, h, driver, chord, keys }) => {
      await selectCommit(h, rev(scratch, repo, "HEAD"));
      await chord(Key.CONTROL, "a");
      const selection = () => driver.executeScript(`
        const s = window.getSelection();
        const list = document.activeElement;
        return { text: s.toString(), inside: s.rangeCount > 0 && list.contains(s.getRangeAt(0).commonAncestorContainer) };`);
      await h.waitFor("a selection", async () => (await selection()).text.length > 0);
      const inGraph = await selection();
      assert.ok(inGraph.inside, "the selection stays in the graph");
      assert.match(inGraph.text, /Third/);
      assert.doesNotMatch(inGraph.text, /Fetch|Refresh/, "the toolbar is not selected");

      // In a field Ctrl+A is the field's own: what is typed next replaces its text.
      await h.click(sel("graph-row-workdir"));
      await h.click(sel("commit-subject"));
      await keys("first words");
      await chord(Key.CONTROL, "a");
      await keys("replaced");
      await h.waitFor("the field's text replaced", () =>
        driver.executeScript(`return document.querySelector('[data-testid="commit-subject"]').value === "replaced";`));
    });
  });

  for (const theme of ["light", "dark"]) {
    it(`the palette and a keyboard menu in the ${theme} theme`, async () => {
      await withRepo(theme, async ({ scratch, repo, h, chord, keys }) => {
        await selectCommit(h, rev(scratch, repo, "HEAD~1"));
        await chord(Key.CONTROL, Key.SHIFT, "p");
        await h.waitCss(sel("command-palette"));
        await keys("cre");
        await h.waitCss(`${sel("palette-item")}.active`);
        await h.app.screenshot(`keyboard-palette-${theme}`);
        await keys(Key.ESCAPE);
        await h.waitGone(sel("command-palette"));
        await chord(Key.SHIFT, Key.F10);
        await h.waitCss(sel("context-menu"));
        await keys(Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ARROW_DOWN);
        await h.app.screenshot(`keyboard-menu-${theme}`);
      });
    });
  }

  it("the commit message is spell checked unless the user turns it off, which is kept", async () => {
    await withRepo("light", async ({ scratch, h, driver, keys }) => {
      await h.click(sel("graph-row-workdir"));
      await h.waitCss(sel("commit-subject"));
      const checked = () => driver.executeScript(`return ["commit-subject", "commit-description"].map((id) => document.querySelector('[data-testid="' + id + '"]').spellcheck);`);
      assert.deepEqual(await checked(), [true, true]);
      await h.click(sel("commit-subject"));
      await keys("Fix the recieve buffer");
      await h.app.screenshot("keyboard-spelling-light");
      await h.click(sel("theme-menu"));
      await h.menu("setting-spell-check");
      await h.waitFor("the fields unchecked", async () => JSON.stringify(await checked()) === "[false,false]");
      await h.waitFor("the setting saved", () => JSON.parse(fs.readFileSync(scratch.settingsPath, "utf8")).spell_check === false);
    });
  });
});
