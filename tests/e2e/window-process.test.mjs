// The page's own process: it runs in WebKit's sandbox, is the only one that compiles script,
// survives a long busy session (tab switches, refreshes and operations), and after a crash the
// page comes back a bounded number of times before the window stops and says so.

import { describe, it, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { launchApp, makeScratch, processInfo, repoRoot, artifactsDir } from "./harness.mjs";

const { Key } = createRequire(path.join(repoRoot, "web", "package.json"))("selenium-webdriver");

// The app's processes by name (/proc shows at most 15 characters of a name).
function processesOf(app) {
  const all = app.appPids().map(processInfo).filter(Boolean);
  return {
    main: all.find((p) => p.name === "quorvel"),
    web: all.filter((p) => p.name.startsWith("WebKitWebProces")),
    sandbox: all.filter((p) => p.name === "bwrap"),
  };
}

const mountNamespace = (pid) => fs.readlinkSync(`/proc/${pid}/ns/mnt`);

describe("the page's process", () => {
  let scratch;
  let app;

  after(async () => {
    await app?.quit();
    scratch?.cleanup();
  });

  it("runs sandboxed and survives a long session of tab switches, refreshes and operations", async (t) => {
    scratch = makeScratch();
    const repos = ["alpha", "beta", "gamma"].map((name) =>
      scratch.makeRepo(name, { files: { "a.txt": "a\n", "b.txt": "b\n" } }),
    );
    for (const repo of repos) {
      scratch.git(repo, "checkout", "-q", "-b", "side");
      fs.writeFileSync(path.join(repo, "a.txt"), "a on side\n");
      scratch.git(repo, "commit", "-q", "-am", "Change a on side");
      fs.writeFileSync(path.join(repo, "b.txt"), "b changed\n");
    }
    scratch.writeSettings({ open_tabs: repos, active_tab: repos[0] });
    app = await launchApp({ scratch });
    const driver = app.driver;
    await app.waitForTestIdText("repo-name", "alpha", 20000);

    const before = processesOf(app);
    assert.ok(before.main, "no app process");
    assert.equal(before.web.length, 1, "one page process");
    // WebKit's sandbox: the page's process has a mount namespace of its own under bwrap.
    assert.ok(before.sandbox.length > 0, "no bwrap sandbox among the app's processes");
    assert.notEqual(mountNamespace(before.web[0].pid), mountNamespace(before.main.pid), "the page's process is not sandboxed");
    // The script engine compiles only where the page's script runs: its compilers write code
    // into writable and executable memory, and the window's process (git, sign-in) has none.
    const writableExecutable = (pid) =>
      fs.readFileSync(`/proc/${pid}/maps`, "utf8").split("\n").filter((l) => / rwxp /.test(l)).length;
    assert.equal(writableExecutable(before.main.pid), 0, "the window's process has writable and executable memory");
    assert.ok(writableExecutable(before.web[0].pid) > 0, "the page's process runs its script without the compilers");
    // The page's process was started with the window's later optimisation (it reads it from its
    // environment at start, through the sandbox).
    const environment = fs.readFileSync(`/proc/${before.web[0].pid}/environ`, "utf8").split("\0");
    assert.ok(environment.includes("JSC_thresholdForOptimizeAfterWarmUp=100000"), "the page's process lacks the compiler options");

    // Bounded in count and in time; every step waits for what proves it happened.
    const deadline = Date.now() + 120000;
    const rounds = 200;
    let done = 0;
    for (let i = 0; i < rounds && Date.now() < deadline; i++) {
      const n = i % repos.length;
      await driver.actions().keyDown(Key.CONTROL).sendKeys(String(n + 1)).keyUp(Key.CONTROL).perform();
      await app.waitForTestIdText("repo-name", path.basename(repos[n]), 20000);
      if (i % 2 === 0) await driver.actions().sendKeys(Key.F5).perform();
      // An operation and the reads a refresh makes, all at once, from the page itself.
      const repo = repos[n];
      await app.call("stage_file", repo, "b.txt");
      const [status, graph, info] = await Promise.all([
        app.call("get_status_files", repo),
        app.call("get_commit_graph", repo, 50),
        app.call("get_repo_info", repo),
        app.call("get_sidebar_data", repo),
      ]);
      assert.deepEqual(status.staged.map((f) => f.path), ["b.txt"], `round ${i}`);
      assert.equal(graph.length, 2, `round ${i}`);
      assert.equal(info.current_branch, "side", `round ${i}`);
      await app.call("unstage_file", repo, "b.txt");
      done++;
    }
    t.diagnostic(`${done} rounds: ${done} tab switches, ${Math.ceil(done / 2)} refreshes, ${done * 6} bridge calls`);
    assert.ok(done >= 20, `only ${done} rounds in two minutes`);

    // Nothing crashed or was restarted on the way.
    const afterwards = processesOf(app);
    assert.equal(afterwards.main?.pid, before.main.pid, "the app process changed");
    assert.deepEqual(afterwards.web.map((p) => p.pid), before.web.map((p) => p.pid), "the page's process was replaced");
    assert.equal(await app.call("get_current_cwd"), scratch.root);
  });
});

describe("a crashed page", () => {
  let scratch;
  let app;

  after(async () => {
    await app?.quit();
    scratch?.cleanup();
  });

  it("reloads three times, then stops and says so", async () => {
    scratch = makeScratch();
    const repo = scratch.makeRepo("crashy");
    scratch.writeSettings({ open_tabs: [repo], active_tab: repo });
    app = await launchApp({ scratch });
    await app.waitForTestIdText("repo-name", "crashy", 20000);
    const mainPid = processesOf(app).main.pid;
    const count = (re) => (scratch.log().match(re) || []).length;
    // WebKitWebDriver ends its session when the page crashes, so from here on the test watches
    // the processes and the window's own lines on standard error.
    const until = async (what, fn, timeoutMs = 30000) => {
      const deadline = Date.now() + timeoutMs;
      while (!fn()) {
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}\n${scratch.log().slice(-2000)}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    };

    for (let crash = 1; crash <= 3; crash++) {
      const [web] = processesOf(app).web;
      assert.ok(web, `no page process before crash ${crash}`);
      const loads = count(/^quorvel: page loaded$/gm);
      process.kill(web.pid, "SIGKILL");
      await until(`the page to load again after crash ${crash}`, () => count(/^quorvel: page loaded$/gm) > loads);
      const now = processesOf(app).web;
      assert.equal(now.length, 1, `one page process after crash ${crash}`);
      assert.notEqual(now[0].pid, web.pid);
    }
    assert.equal(count(/^quorvel: the page's process crashed; reloading it$/gm), 3);

    const [last] = processesOf(app).web;
    process.kill(last.pid, "SIGKILL");
    // The window's own word that it gave up; only then is "no page process" a finding.
    await until("the window to give up", () => /not reloading it/.test(scratch.log()));
    assert.match(scratch.log(), /page's process crashed again \(4 times in 120 s\)/);
    assert.deepEqual(processesOf(app).web, [], "the page was started again");
    assert.equal(processesOf(app).main?.pid, mainPid, "the app itself went down");
    fs.mkdirSync(artifactsDir, { recursive: true });
    execFileSync("import", ["-window", "root", path.join(artifactsDir, "page-crashed.png")]);
  });
});
