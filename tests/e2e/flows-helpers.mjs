// Shared pieces of the page-flow tests (flows*.test.mjs): each flow starts the app on its own
// small repository and drives the page through its test ids.

import { it } from "node:test";
import fs from "node:fs";
import path from "node:path";
import { launchApp, makeScratch, By, Key } from "./harness.mjs";

// ---- helpers ---------------------------------------------------------------------------------

// Text to type with Shift held for each character that needs it, as a person types it: after a
// right-click, WebKitGTK's automation types capitals and shifted symbols without their Shift
// unless it is pressed with them.
const SHIFTED = { "~": "`", "!": "1", "@": "2", "#": "3", "$": "4", "%": "5", "^": "6", "&": "7", "*": "8", "(": "9", ")": "0",
  "_": "-", "+": "=", "{": "[", "}": "]", "|": "\\", ":": ";", "\"": "'", "<": ",", ">": ".", "?": "/" };
export async function typeWithShiftHeld(driver, text) {
  let actions = driver.actions();
  for (const c of text) {
    const base = /[A-Z]/.test(c) ? c.toLowerCase() : SHIFTED[c];
    actions = base ? actions.keyDown(Key.SHIFT).sendKeys(base).keyUp(Key.SHIFT) : actions.sendKeys(c);
  }
  await actions.perform();
}

export const sel = (id, extra = "") => `[data-testid="${id}"]${extra}`;

export function helpers(app) {
  const driver = app.driver;
  const h = {
    app,
    async waitFor(what, fn, timeoutMs = 15000) {
      try {
        await driver.wait(fn, timeoutMs);
      } catch {
        throw new Error(`timed out waiting for ${what}${await h.pageNow()}`);
      }
    },
    // What the page shows when a wait runs out: where the keyboard is, and any message, dialog or
    // running operation, so a failure in a run nobody watched says what happened.
    async pageNow() {
      try {
        const now = await driver.executeScript(`
          const a = document.activeElement;
          const text = (css) => [...document.querySelectorAll(css)].map((e) => e.innerText.replace(/\\s+/g, " ").trim()).filter(Boolean);
          return {
            focus: a ? a.tagName.toLowerCase() + (a.dataset.testid ? "[" + a.dataset.testid + "]" : "") + (a.className ? "." + String(a.className).split(" ").join(".") : "") : "none",
            toasts: text('[data-testid="toast"]'), modal: text(".modal"), busy: text('[data-testid="busy-indicator"]'),
          };`);
        return `; the page then: focus ${now.focus}` + (now.busy.length ? `; running: ${now.busy.join(" | ")}` : "")
          + (now.toasts.length ? `; messages: ${now.toasts.join(" | ")}` : "") + (now.modal.length ? `; dialog: ${now.modal.join(" | ")}` : "");
      } catch {
        return "";
      }
    },
    // The element's shown text (innerText), or null when it is not there.
    async text(css) {
      return driver.executeScript("const e = document.querySelector(arguments[0]); return e ? e.innerText : null;", css);
    },
    async exists(css) {
      return driver.executeScript("return !!document.querySelector(arguments[0]);", css);
    },
    async waitCss(css, timeoutMs) {
      await h.waitFor(css, () => h.exists(css), timeoutMs);
      return driver.findElement(By.css(css));
    },
    async waitGone(css, timeoutMs) {
      await h.waitFor(`${css} to go`, async () => !(await h.exists(css)), timeoutMs);
    },
    async click(css) {
      const el = await h.waitCss(css);
      await h.waitFor(`${css} to be enabled`, async () => el.isEnabled());
      await el.click();
    },
    // A right-click with the mouse: the press, the release and the menu event, as a person's
    // right button sends them (the element is brought into view first).
    async contextMenu(css) {
      const el = await h.waitCss(css);
      await driver.executeScript("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", css);
      await driver.actions().contextClick(el).perform();
      // The pointer's and keys' state is released, or the next typed capital loses its Shift.
      await driver.actions().clear();
      await h.waitCss(sel("context-menu"));
    },
    // A left click with a modifier key held (Key.CONTROL, Key.SHIFT).
    async clickWith(css, key) {
      const el = await h.waitCss(css);
      await driver.executeScript("document.querySelector(arguments[0]).scrollIntoView({ block: 'nearest' });", css);
      await driver.actions().keyDown(key).click(el).keyUp(key).perform();
      await driver.actions().clear();
    },
    async menu(testid) {
      await h.click(`${sel("context-menu")} ${sel(testid)}`);
    },
    async doubleClick(css) {
      await h.waitCss(css);
      await driver.executeScript("document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));", css);
    },
    async type(css, text) {
      const el = await h.waitCss(css);
      await el.clear();
      await driver.executeScript("arguments[0].focus();", el);
      await typeWithShiftHeld(driver, text);
    },
    async setSelect(css, value) {
      await h.waitCss(css);
      await driver.executeScript(`
        const el = document.querySelector(arguments[0]);
        el.value = arguments[1];
        el.dispatchEvent(new Event("change", { bubbles: true }));`, css, value);
    },
    async currentBranch(name) {
      await h.waitFor(`current branch ${name}`, async () => (await h.text(sel("current-branch"))) === name);
    },
    async toastTitles() {
      return driver.executeScript(`return [...document.querySelectorAll('[data-testid="toast-title"]')].map((e) => e.innerText);`);
    },
  };
  return h;
}

// A repository with a remote-less history, opened in the app from the settings file.
async function start(scratch, repo) {
  scratch.writeSettings({ open_tabs: [repo], active_tab: repo });
  const app = await launchApp({ scratch });
  const h = helpers(app);
  await h.waitCss(sel("repo-header"), 20000);
  return { app, h };
}

export function write(dir, rel, text) {
  fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
  fs.writeFileSync(path.join(dir, rel), text);
}

export function commitFile(scratch, dir, rel, text, message) {
  write(dir, rel, text);
  scratch.git(dir, "add", "--", rel);
  scratch.git(dir, "commit", "-q", "-m", message);
}

export const rev = (scratch, dir, what) => scratch.git(dir, "rev-parse", what).trim();

// Runs one flow with its own scratch area and app; keeps a screenshot whatever happens.
export function flow(name, shot, body) {
  it(name, async () => {
    const scratch = makeScratch();
    let app;
    try {
      await body(scratch, async (repo) => {
        const started = await start(scratch, repo);
        app = started.app;
        return started.h;
      });
    } finally {
      if (app) {
        try {
          await app.screenshot(shot);
        } catch {
          // the window may be gone
        }
        await app.quit();
      }
      scratch.cleanup();
    }
  });
}

