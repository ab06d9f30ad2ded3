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
