// The window as a desktop program: Ctrl+= / Ctrl+- / Ctrl+0 zoom the page, and the zoom and the
// window's size come back at the next start, with the settings file's other members kept.

import { describe, it, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { launchApp, makeScratch, repoRoot } from "./harness.mjs";

const { Key } = createRequire(path.join(repoRoot, "web", "package.json"))("selenium-webdriver");

describe("zoom and window size", () => {
  let scratch;
  let app;
  after(async () => {
    await app?.quit();
    scratch?.cleanup();
  });

  it("zooms with the keyboard and restores zoom and size at the next start", async () => {
    scratch = makeScratch();
    const repo = scratch.makeRepo("zoomed");
    scratch.writeSettings({ open_tabs: [repo], active_tab: repo, kept: { by: "hand" } });
    app = await launchApp({ scratch });
    const { driver } = app;
    await app.waitForTestIdText("repo-name", "zoomed");
    const cssWidth = () => driver.executeScript("return window.innerWidth");
    const before = await cssWidth();
    const press = (key) => driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();

    await press("=");
    await press("=");
    // At 125 % the page is laid out on fewer CSS pixels.
    await driver.wait(async () => Math.abs((await cssWidth()) * 1.25 - before) < 3, 5000, "Ctrl+= did not zoom to 125 %");
    await app.screenshot("zoomed-125");
    await driver.manage().window().setRect({ width: 1100, height: 700 });

    const saved = () => {
      try {
        return JSON.parse(fs.readFileSync(scratch.settingsPath, "utf8"));
      } catch {
        return {};
      }
    };
    await driver.wait(() => saved().window?.zoom === 1.25 && saved().window?.width === 1100, 5000, "not remembered");
    assert.deepEqual(saved().kept, { by: "hand" });
    await app.quit();

    app = await launchApp({ scratch });
    await app.waitForTestIdText("repo-name", "zoomed");
    const rect = await app.driver.manage().window().getRect();
    assert.equal(rect.width, 1100);
    assert.equal(rect.height, 700);
    const zoomedWidth = await app.driver.executeScript("return window.innerWidth");
    assert.ok(Math.abs(zoomedWidth * 1.25 - 1100) < 3, `restored zoom: inner width ${zoomedWidth}`);
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys("0").keyUp(Key.CONTROL).perform();
    await app.driver.wait(async () => Math.abs((await app.driver.executeScript("return window.innerWidth")) - 1100) < 3, 5000,
      "Ctrl+0 did not reset the zoom");
  });
});

// `quorvel FOLDER`: the folder's tab is the one shown, tabs saved from the last session stay
// behind it, and on the way the window shows neither the welcome page (which is for a window
// with no tab) nor a saved tab that the folder's tab then replaces.
describe("a folder given on the command line", () => {
  let scratch;
  let app;
  after(async () => {
    await app?.quit();
    scratch?.cleanup();
  });

  for (const { what, saved, asked, shown, tabs, message } of [
    { what: "opens as the only tab", saved: false, asked: "asked", shown: "asked", tabs: ["asked"] },
    { what: "opens in front of the saved tabs", saved: true, asked: "asked", shown: "asked", tabs: ["asked", "kept"] },
    { what: "that is no repository leaves the saved tab shown", saved: true, asked: "plain", shown: "kept",
      tabs: ["kept"], message: "Not a Git repository" },
  ]) {
    it(what, async () => {
      scratch = makeScratch();
      const kept = scratch.makeRepo("kept");
      const folder = asked === "plain" ? path.join(scratch.root, "plain") : scratch.makeRepo(asked);
      fs.mkdirSync(folder, { recursive: true });
      if (saved) scratch.writeSettings({ open_tabs: [kept], active_tab: kept });
      app = await launchApp({ scratch, args: [folder], waitForReady: false });
      try {
        // Watches from the earliest moment the driver reaches the page.
        await app.driver.wait(() => app.driver.executeScript(`
          if (!document.body) return false;
          if (!window.__seen) {
            const seen = window.__seen = { welcome: false, active: [] };
            const look = () => {
              if (document.querySelector('[data-testid="welcome"]')) seen.welcome = true;
              const name = document.querySelector('.tab.active [data-testid="tab-name"]')?.innerText;
              if (name && seen.active[seen.active.length - 1] !== name) seen.active.push(name);
            };
            look();
            new MutationObserver(look).observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
          }
          return true;`), 20000);
        await app.waitForPage();
        await app.waitForTestIdText("repo-name", shown, 10000);
        assert.deepEqual((await app.shownTexts("tab-name")).sort(), tabs);
        const seen = await app.driver.executeScript("return window.__seen");
        assert.equal(seen.welcome, false, "the welcome page showed");
        assert.deepEqual(seen.active, [shown], "the tabs shown, in turn");
        if (message) assert.ok((await app.driver.executeScript(
          `return [...document.querySelectorAll('[data-testid="toast-title"]')].map((e) => e.innerText)`)).includes(message));
      } finally {
        await app.quit();
        app = null;
        scratch.cleanup();
        scratch = null;
      }
    });
  }
});

// `quorvel` with many folders: one start opens at most twenty of them, says so, and saves only
// what it opened. In both themes, for the message's look.
describe("many folders on the command line", () => {
  for (const theme of ["light", "dark"]) {
    it(`open twenty and say the rest were not opened (${theme})`, async () => {
      const scratch = makeScratch();
      let app;
      try {
        const folders = Array.from({ length: 30 }, (_, i) => scratch.makeRepo(`repo-${String(i).padStart(2, "0")}`));
        scratch.writeSettings({ open_tabs: [], active_tab: "", theme });
        app = await launchApp({ scratch, args: folders });
        await app.waitForTestIdText("toast-title", "Opened the first 20 of 30 folders", 30000);
        assert.ok((await app.shownTexts("toast-note")).some((t) => t.startsWith("At most 20 open at once. The other 10 were not opened")));
        await app.driver.wait(async () => (await app.shownTexts("tab-name")).length === 20, 30000, "twenty tabs never showed");
        assert.deepEqual((await app.shownTexts("tab-name")).sort(), folders.slice(0, 20).map((f) => path.basename(f)).sort());
        await app.screenshot(`many-folders-${theme}`);
        const saved = () => JSON.parse(fs.readFileSync(scratch.settingsPath, "utf8")).open_tabs ?? [];
        await app.driver.wait(() => saved().length === 20, 10000, "the twenty tabs were never saved");
        assert.deepEqual(saved(), folders.slice(0, 20));
      } finally {
        await app?.quit();
        scratch.cleanup();
      }
    });
  }
});
