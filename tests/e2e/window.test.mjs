// The real window under WebDriver: the page, the bridge, the window's refusals (navigation, new
// windows, inline script), the native folder picker, and a repository restored from settings.

import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { launchApp, makeScratch, windowTitles, artifactsDir, PAGE_TITLE, By } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe("the window", () => {
  let scratch;
  let app;
  let repo;
  let pageUrl;

  before(async () => {
    scratch = makeScratch();
    repo = scratch.makeRepo("sample repo", {
      files: { "README.md": "hello\n", "src/a.txt": "a\n" },
      untracked: { "notes.txt": "draft\n" },
    });
    fs.writeFileSync(path.join(repo, "src/a.txt"), "a changed\n");
    scratch.git(repo, "add", "src/a.txt");
    fs.writeFileSync(path.join(repo, "README.md"), "hello again\n");
    app = await launchApp({ scratch, cwd: repo });
    pageUrl = await app.driver.getCurrentUrl();
  });

  after(async () => {
    await app?.quit();
    scratch?.cleanup();
  });

  it("shows the local page in a window with the fixed title", async () => {
    assert.match(pageUrl, /^file:\/\/\/.*\/web\/index\.html$/);
    assert.ok(windowTitles().includes(PAGE_TITLE), `no X window titled "${PAGE_TITLE}"`);
    const geometry = execFileSync("xwininfo", ["-name", PAGE_TITLE], { encoding: "utf8" });
    assert.match(geometry, /Width: 1280\b/);
    assert.match(geometry, /Height: 800\b/);
    await app.byTestId("open-repository");
    await app.screenshot("window-start");
  });

  it("answers bridge calls from the page", async () => {
    assert.equal(await app.call("get_current_cwd"), repo);
    const info = await app.call("get_repo_info", repo);
    assert.deepEqual(Object.keys(info), [
      "valid",
      "path",
      "name",
      "current_branch",
      "unstaged_count",
      "staged_count",
      "is_rebasing",
      "operation",
      "conflicted_count",
      "upstream",
      "ahead",
      "behind",
      "refs_stamp",
    ]);
    const { refs_stamp: stamp, ...rest } = info;
    assert.match(stamp, /^[0-9a-f]{16}-\d+$/, "a stamp of the references");
    assert.deepEqual(rest, {
      valid: true,
      path: repo,
      name: "sample repo",
      current_branch: "main",
      unstaged_count: 2, // README.md modified, notes.txt untracked
      staged_count: 1, // src/a.txt
      is_rebasing: false,
      operation: null,
      conflicted_count: 0,
      upstream: null,
      ahead: 0,
      behind: 0,
    });
    assert.deepEqual(await app.call("get_repo_info", path.join(scratch.root, "missing")), {
      valid: false,
      name: "missing",
    });
  });

  it("rejects a bad call with a message and keeps serving", async () => {
    // The page gets a sentence naming what was wrong.
    await assert.rejects(app.call("no_such_operation"), /failed: .*no_such_operation/);
    await assert.rejects(app.call("get_repo_info", 42), /failed: .*'path'/);
    await assert.rejects(app.call("get_repo_info"), /failed: .*'path'/);
    assert.equal(await app.call("get_current_cwd"), repo);
  });

  it("stays on its page when the page navigates elsewhere", async () => {
    const elsewhere = path.join(scratch.root, "elsewhere.html");
    fs.writeFileSync(elsewhere, "<!doctype html><title>elsewhere</title><p>elsewhere</p>");
    const refusals = (target) => scratch.log().split("\n").filter((l) => l === `quorvel: refused to load ${target}`).length;
    for (const target of ["https://example.com/", `file://${elsewhere}`, "about:blank"]) {
      const before = refusals(target);
      // The marker lives only as long as this document does.
      await app.driver.executeScript(
        "window.__stay = arguments[0]; setTimeout(() => { location.href = arguments[0]; }, 0);",
        target,
      );
      // The window says when it refuses a load; only then is "still here" a finding.
      await app.driver.wait(() => refusals(target) > before, 10000, `the window never decided on ${target}`);
      assert.equal(await app.driver.getCurrentUrl(), pageUrl, `navigated to ${target}`);
      assert.equal(await app.driver.executeScript("return window.__stay"), target, `left the document for ${target}`);
    }
    assert.equal(await app.call("get_current_cwd"), repo);
  });

  it("opens no new window, even on a user gesture", async () => {
    // A real click through WebDriver counts as a user gesture, so the popup blocker alone would
    // let this through; the window itself must refuse.
    await app.driver.executeScript(`
      const b = document.createElement("button");
      b.id = "e2e-popup";
      b.textContent = "popup";
      b.style.cssText = "position:fixed;right:10px;bottom:10px;z-index:9999";
      b.addEventListener("click", () => {
        const w = window.open("about:blank", "_blank");
        window.__popup = w === null ? "null" : "window";
      });
      document.body.appendChild(b);
    `);
    await app.driver.findElement(By.id("e2e-popup")).click();
    // window.open answers at once: a window, or null when the application refused to create one.
    await app.driver.wait(() => app.driver.executeScript("return window.__popup !== undefined"), 10000, "the click never ran");
    assert.equal(await app.driver.executeScript("return window.__popup"), "null");
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    assert.equal(await app.driver.getCurrentUrl(), pageUrl);
    await app.driver.executeScript("document.getElementById('e2e-popup').remove()");
  });

  it("has a Content-Security-Policy that blocks inline script and eval", async () => {
    const outcome = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      let violation = null;
      document.addEventListener("securitypolicyviolation", (e) => { violation = e.violatedDirective; }, { once: true });
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true;";
      document.head.appendChild(s);
      let evalBlocked = false;
      try { (0, eval)("1 + 1"); } catch (e) { evalBlocked = e instanceof EvalError; }
      // The violation report is the proof that the policy looked at the script; it comes as an
      // event after the append.
      const finish = () => done({ ran: window.__inlineRan === true, violation, evalBlocked });
      if (violation) finish();
      else document.addEventListener("securitypolicyviolation", () => setTimeout(finish, 0), { once: true });
    `);
    assert.equal(outcome.ran, false, "an inline script ran");
    assert.match(String(outcome.violation), /^script-src/);
    assert.equal(outcome.evalBlocked, true, "eval was allowed");
  });

  // On a file:// page 'self' would admit a script file from any local folder (a repository's,
  // a download): the policy names the page's own script by its hash, so no other file runs.
  it("runs no script file from another local folder", async () => {
    const folder = fs.mkdtempSync(path.join(scratch.root, "elsewhere-"));
    const planted = path.join(folder, "planted.js");
    fs.writeFileSync(planted, "window.__plantedRan = true;\n");
    const outcome = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      let violation = null;
      document.addEventListener("securitypolicyviolation", (e) => { violation = e.violatedDirective; });
      const s = document.createElement("script");
      s.src = arguments[0];
      // A blocked load ends in "error" after its violation report has been sent.
      s.onload = () => done({ loaded: true, ran: window.__plantedRan === true, violation });
      s.onerror = () => setTimeout(() => done({ loaded: false, ran: window.__plantedRan === true, violation }), 0);
      document.head.appendChild(s);
    `, `file://${planted}`);
    assert.equal(outcome.ran, false, "a script file from another folder ran");
    assert.equal(outcome.loaded, false);
    assert.match(String(outcome.violation), /^script-src/);
    // The page itself runs: its script is inside it, and the policy admits exactly that one.
    assert.ok(await app.driver.executeScript("return document.getElementById('app').children.length > 0"));
  });

  it("opens the native folder picker and answers null when it is cancelled", async () => {
    await app.driver.executeScript(`
      window.__picked = undefined;
      window.quorvel.call("select_folder_dialog").then(
        (v) => { window.__picked = { value: v }; },
        (e) => { window.__picked = { error: String(e) }; });
    `);
    const dialog = await waitForXWindow("Choose a folder", 10000);
    await sleep(500); // let it paint before the whole display is kept as an artifact
    execFileSync("import", ["-window", "root", path.join(artifactsDir, "folder-dialog.png")]);
    execFileSync("xdotool", ["windowfocus", "--sync", dialog]);
    await sleep(200);
    execFileSync("xdotool", ["key", "--clearmodifiers", "Escape"]);
    await app.driver.wait(() => app.driver.executeScript("return window.__picked !== undefined"), 10000, "the picker never answered");
    assert.deepEqual(await app.driver.executeScript("return window.__picked"), { value: null });
    assert.equal(await app.call("get_current_cwd"), repo);
  });
});

describe("a repository restored from the settings file", () => {
  let scratch;
  let app;

  after(async () => {
    await app?.quit();
    scratch?.cleanup();
  });

  it("shows the repository header with its name and current branch", async () => {
    scratch = makeScratch();
    const repo = scratch.makeRepo("restored-repo", { branch: "feature/header" });
    scratch.writeSettings({ open_tabs: [repo], active_tab: repo });
    app = await launchApp({ scratch });
    try {
      await app.waitForTestId("repo-header", 15000);
      await app.waitForTestIdText("repo-name", "restored-repo");
      await app.waitForTestIdText("current-branch", "feature/header");
    } finally {
      await app.screenshot("repo-header");
    }
  });
});

describe("opening a repository by its path", () => {
  let scratch;
  let app;

  after(async () => {
    await app?.quit();
    scratch?.cleanup();
  });

  it("shows its header, and shows it again after a restart", async () => {
    scratch = makeScratch();
    const repo = scratch.makeRepo("typed repo", { files: { "a.txt": "a\n", "b.txt": "b\n" } });
    fs.writeFileSync(path.join(repo, "a.txt"), "a changed\n");
    fs.writeFileSync(path.join(repo, "b.txt"), "b changed\n");
    scratch.git(repo, "add", "b.txt");
    fs.writeFileSync(path.join(repo, "new.txt"), "new\n");

    app = await launchApp({ scratch });
    const input = await app.waitForTestId("repo-path-input");
    await input.sendKeys(repo);
    await app.byTestId("repo-path-open").click();
    await app.waitForTestIdText("repo-name", "typed repo");
    await app.waitForTestIdText("current-branch", "main");
    await app.waitForTestIdText("unstaged-count", "2");
    await app.waitForTestIdText("staged-count", "1");
    await app.screenshot("repo-opened-by-path");

    // The page keeps its tabs in the settings file; wait for that before closing.
    const deadline = Date.now() + 10000;
    const saved = () => {
      try {
        return JSON.parse(fs.readFileSync(scratch.settingsPath, "utf8")).open_tabs?.includes(repo);
      } catch {
        return false;
      }
    };
    while (!saved() && Date.now() < deadline) await sleep(100);
    assert.ok(saved(), "the open tab never reached the settings file");
    await app.quit();

    app = await launchApp({ scratch });
    await app.waitForTestIdText("repo-name", "typed repo", 15000);
    await app.waitForTestIdText("staged-count", "1");
  });
});

async function waitForXWindow(name, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${name}$`], { encoding: "utf8" })
        .split("\n")
        .filter(Boolean);
      if (ids.length) return ids[ids.length - 1];
    } catch {
      // xdotool exits 1 while nothing matches
    }
    await sleep(100);
  }
  throw new Error(`no window "${name}" appeared`);
}
