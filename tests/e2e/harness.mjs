// Drives the real Quorvel window over WebDriver. Each launch gets its own WebKitWebDriver on a
// free port, because the driver hands its own environment to the program it starts: that is how
// the app receives the test's temporary HOME, APPDATA and QUORVEL_AUTOMATION=1.

import { spawn, execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "..", "..");

// selenium-webdriver is one of the page's dev dependencies.
const require = createRequire(path.join(repoRoot, "web", "package.json"));
const { WebDriver, Capabilities, By, until, Key } = require("selenium-webdriver");
const http = require("selenium-webdriver/http");
export { By, until, Key };

const buildDir = path.resolve(repoRoot, process.env.QUORVEL_BUILD_DIR || "build");
export const appBinary = path.join(buildDir, "app", "quorvel");
export const artifactsDir = path.resolve(repoRoot, process.env.QUORVEL_ARTIFACTS || "test-artifacts");
const driverBinary = process.env.QUORVEL_WEBDRIVER || "/usr/bin/WebKitWebDriver";

export const PAGE_TITLE = "Quorvel - Git GUI";

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Drivers still running, so that a test process that ends early (an uncaught error, a timeout's
// signal) takes its WebKitWebDriver and app with it instead of leaving them on the display.
const liveDrivers = new Set();
function endLiveDrivers() {
  for (const child of liveDrivers) {
    for (const pid of [...descendants(child.pid), child.pid]) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
  }
  liveDrivers.clear();
}
// Scratch folders go when the test process ends, whatever the tests did; QUORVEL_KEEP_SCRATCH=1
// keeps them for a look afterwards.
const scratchRoots = new Set();
function removeScratches() {
  if (process.env.QUORVEL_KEEP_SCRATCH === "1") return;
  for (const root of scratchRoots) {
    keepCoreDumps(root);
    fs.rmSync(root, { recursive: true, force: true });
  }
  scratchRoots.clear();
}
process.on("exit", () => {
  endLiveDrivers();
  removeScratches();
});
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.once(signal, () => {
    endLiveDrivers();
    removeScratches();
    process.kill(process.pid, signal);
  });
}

async function waitForDriver(url, child, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with status ${child.exitCode}`);
    try {
      const res = await fetch(`${url}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error(`WebKitWebDriver did not answer on ${url} within ${timeoutMs} ms`);
}

// A scratch area for one test: a HOME with a git identity of its own, so neither the machine's
// nor the user's git configuration leaks in, and an APPDATA for the settings file.
export function makeScratch(prefix = "quorvel-e2e-") {
  const root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), prefix)));
  scratchRoots.add(root);
  const home = path.join(root, "home");
  const appData = path.join(root, "appdata");
  fs.mkdirSync(home);
  fs.mkdirSync(appData);
  fs.writeFileSync(
    path.join(home, ".gitconfig"),
    "[user]\n\tname = Quorvel Tester\n\temail = tester@example.com\n[init]\n\tdefaultBranch = main\n",
  );
  const gitEnv = {
    ...process.env,
    HOME: home,
    GIT_CONFIG_NOSYSTEM: "1",
    GIT_TERMINAL_PROMPT: "0",
    // git writes English unless the run asks for another language (scripts/test runs some
    // flows with QUORVEL_GIT_LANGUAGE=de); gettext ignores LANGUAGE under the C locale.
    ...(process.env.QUORVEL_GIT_LANGUAGE
      ? { LC_ALL: "C.UTF-8", LANGUAGE: process.env.QUORVEL_GIT_LANGUAGE }
      : { LC_ALL: "C" }),
  };
  if (!process.env.QUORVEL_GIT_LANGUAGE) delete gitEnv.LANGUAGE;
  delete gitEnv.GIT_DIR;
  delete gitEnv.GIT_WORK_TREE;
  const git = (cwd, ...args) => execFileSync("git", args, { cwd, env: gitEnv, encoding: "utf8" });
  if (process.env.QUORVEL_GIT_LANGUAGE?.startsWith("de")) assertGitSpeaksGerman(root, gitEnv);

  return {
    root,
    home,
    appData,
    gitEnv,
    git,
    settingsPath: path.join(appData, "Quorvel", "settings.json"),
    writeSettings(value) {
      fs.mkdirSync(path.dirname(this.settingsPath), { recursive: true });
      fs.writeFileSync(this.settingsPath, JSON.stringify(value, null, 2));
    },
    // A small real repository: `files` maps relative paths to contents and is committed when
    // `commit` is true; `untracked` files are written afterwards.
    makeRepo(name, { files = { "README.md": "hello\n" }, commit = true, untracked = {}, branch } = {}) {
      const dir = path.join(root, name);
      fs.mkdirSync(dir, { recursive: true });
      git(dir, "init", "-q");
      for (const [rel, text] of Object.entries(files)) {
        fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
        fs.writeFileSync(path.join(dir, rel), text);
      }
      if (commit) {
        git(dir, "add", "-A");
        git(dir, "commit", "-q", "-m", "Initial commit");
      }
      if (branch) git(dir, "checkout", "-q", "-b", branch);
      for (const [rel, text] of Object.entries(untracked)) {
        fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
        fs.writeFileSync(path.join(dir, rel), text);
      }
      return dir;
    },
    // What the driver and the app wrote to their standard output and error.
    log() {
      const file = path.join(root, "webdriver.log");
      return fs.existsSync(file) ? fs.readFileSync(file, "utf8") : "";
    },
    cleanup() {
      keepCoreDumps(root);
      if (process.env.QUORVEL_KEEP_SCRATCH === "1") return;
      fs.rmSync(root, { recursive: true, force: true });
      scratchRoots.delete(root);
    },
  };
}

// A run with git in German proves nothing unless git really writes German (the locale must
// let gettext use LANGUAGE, and git's German messages must be installed).
function assertGitSpeaksGerman(cwd, env) {
  let err = "";
  try {
    execFileSync("git", ["rev-parse", "--git-dir"], { cwd, env, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  } catch (e) {
    err = String(e.stderr);
  }
  if (!/Kein Git-Repository/.test(err)) throw new Error(`LANGUAGE=de but git does not write German here: ${err}`);
}

// tests/e2e/run allows core dumps; a process that crashed leaves "core" or "core.<pid>" in its
// working folder (a scratch folder or a repository in it). They are kept, with the app's log,
// among the artifacts before the scratch folder goes.
function keepCoreDumps(root) {
  const found = [];
  const look = (dir, depth) => {
    let entries = [];
    try {
      entries = fs.readdirSync(dir, { withFileTypes: true });
    } catch {
      return;
    }
    for (const e of entries) {
      const full = path.join(dir, e.name);
      if (e.isFile() && /^core(\.\d+)?$/.test(e.name)) found.push(full);
      else if (e.isDirectory() && depth > 0 && e.name !== ".git") look(full, depth - 1);
    }
  };
  look(root, 2);
  if (!found.length) return;
  const dest = path.join(artifactsDir, "cores", path.basename(root));
  fs.mkdirSync(dest, { recursive: true });
  for (const file of found) fs.renameSync(file, path.join(dest, `${path.basename(path.dirname(file))}-${path.basename(file)}`));
  const log = path.join(root, "webdriver.log");
  if (fs.existsSync(log)) fs.copyFileSync(log, path.join(dest, "webdriver.log"));
  console.error(`e2e: a process dumped core; kept in ${dest}`);
}

// Starts the app under WebDriver. Returns an object with the driver and helpers; always call
// quit() (it is safe to call twice). `onStarting(app)` is called just before the app is asked to
// start, for callers that watch its processes. app.timing holds wall-clock milliseconds: when
// the app was asked to start, when the WebDriver session existed, when the page was ready.
// `binary` and `args` start another build of the app (an installed one) or pass it folders.
export async function launchApp({
  binary = appBinary,
  args = [],
  scratch = makeScratch(),
  env = {},
  cwd,
  readyTimeoutMs = 30000,
  waitForReady = true,
  onStarting,
} = {}) {
  if (!fs.existsSync(binary)) throw new Error(`no app at ${binary}; build first`);
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const appEnv = {
    ...scratch.gitEnv,
    APPDATA: scratch.appData,
    QUORVEL_AUTOMATION: "1",
    // No accessibility bus in a bare test session; without this GTK waits for it and warns.
    NO_AT_BRIDGE: "1",
    ...env,
  };
  const driverLog = fs.openSync(path.join(scratch.root, "webdriver.log"), "a");
  const driverProcess = spawn(driverBinary, [`--port=${port}`], {
    cwd: cwd || scratch.root,
    env: appEnv,
    stdio: ["ignore", driverLog, driverLog],
  });
  fs.closeSync(driverLog);
  liveDrivers.add(driverProcess);
  driverProcess.once("exit", () => liveDrivers.delete(driverProcess));

  let driver;
  let quitted = false;
  const app = {
    scratch,
    driverProcess,
    timing: {},
    get driver() {
      return driver;
    },
    async quit() {
      if (quitted) return;
      quitted = true;
      // Taken first: once the app is gone its WebKit processes no longer hang below the driver.
      const started = app.appPids().map(processInfo).filter(Boolean);
      if (driver) {
        try {
          await driver.quit();
        } catch {
          // the window may already be gone
        }
      }
      if (driverProcess.exitCode === null && driverProcess.signalCode === null) {
        const exited = new Promise((r) => driverProcess.once("exit", r));
        driverProcess.kill("SIGTERM");
        await Promise.race([exited, sleep(3000)]);
        if (driverProcess.exitCode === null && driverProcess.signalCode === null) driverProcess.kill("SIGKILL");
      }
      // WebKitWebDriver force-ends the app with the session; whatever is left of it goes too.
      await sleep(200);
      for (const { pid, name } of started) {
        if (processInfo(pid)?.name !== name) continue; // gone (or the pid is another's now)
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // already gone
        }
      }
    },
    // pids of the app and everything it started (web, network and sandbox helper processes).
    appPids() {
      return descendants(driverProcess.pid);
    },
    async call(name, ...args) {
      const answer = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const [name, args] = arguments;
         window.quorvel.call(name, ...args).then(
           (value) => done({ ok: true, json: JSON.stringify(value) }),
           (e) => done({ ok: false, error: String((e && e.message) || e) }));`,
        name,
        args,
      );
      if (!answer.ok) throw new Error(`bridge call ${name} failed: ${answer.error}`);
      // Back as JSON text: WebDriver's own transfer does not keep the order of object keys.
      return answer.json === undefined ? undefined : JSON.parse(answer.json);
    },
    byTestId(id) {
      return driver.findElement(By.css(`[data-testid="${id}"]`));
    },
    async waitForTestId(id, timeoutMs = 10000) {
      return driver.wait(until.elementLocated(By.css(`[data-testid="${id}"]`)), timeoutMs, `no [data-testid="${id}"]`);
    },
    // Texts of the shown elements with this data-testid. Read as innerText in the page: the
    // driver's own Get Element Text answers "" for some rendered elements (seen on h1 headers).
    async shownTexts(id) {
      return driver.executeScript(
        `return [...document.querySelectorAll(arguments[0])]
           .filter((e) => e.getClientRects().length > 0)
           .map((e) => e.innerText.trim());`,
        `[data-testid="${id}"]`,
      );
    },
    // Waits until a shown element with this data-testid has exactly this text (the page fills
    // what it shows asynchronously).
    async waitForTestIdText(id, text, timeoutMs = 10000) {
      let seen = [];
      try {
        await driver.wait(async () => (seen = await app.shownTexts(id)).includes(text), timeoutMs);
      } catch {
        throw new Error(`[data-testid="${id}"] never showed ${JSON.stringify(text)}; shown: ${JSON.stringify(seen)}`);
      }
    },
    // Without accelerated compositing (the window's choice when there is no GPU, as under Xvfb)
    // WebKit takes the picture at the page's next paint, and a page at rest never paints: a
    // transparent pixel changes colour until the picture is taken.
    async screenshot(name) {
      fs.mkdirSync(artifactsDir, { recursive: true });
      const file = path.join(artifactsDir, `${name}.png`);
      await driver.executeScript(`
        const dot = document.createElement("div");
        dot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;background:transparent";
        document.documentElement.appendChild(dot);
        let shown = false;
        const timer = setInterval(() => {
          shown = !shown;
          dot.style.background = shown ? "rgba(255,255,255,0)" : "transparent";
        }, 30);
        window.__quorvelRepaint = () => { clearInterval(timer); dot.remove(); };`);
      try {
        fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), "base64"));
      } finally {
        await driver.executeScript("window.__quorvelRepaint?.(); delete window.__quorvelRepaint;").catch(() => {});
      }
      return file;
    },
    // The page is ready when its script has run and the bridge global exists.
    async waitForPage(timeoutMs = readyTimeoutMs) {
      await driver.wait(
        () =>
          driver.executeScript(
            "return typeof window.quorvel === 'object' && !!document.body && document.body.dataset.ready === 'true'",
          ),
        timeoutMs,
        "the page did not become ready",
      );
    },
  };

  try {
    await waitForDriver(url, driverProcess, 15000);
    const caps = new Capabilities({
      browserName: "quorvel",
      "webkitgtk:browserOptions": { binary, args },
    });
    const client = new http.HttpClient(url);
    onStarting?.(app);
    // The driver starts the app as soon as the session is requested.
    app.timing.launchedAtMs = Date.now();
    app.timing.launchedAtMonotonicMs = Number(process.hrtime.bigint()) / 1e6;
    driver = WebDriver.createSession(new http.Executor(client), caps);
    // The driver answers the session only once the app's window is up: an app that dies on the
    // way (a sandbox that cannot start, a missing library) would leave it waiting for good.
    let stalled;
    await Promise.race([
      driver.getSession(),
      new Promise((_, reject) => {
        stalled = setTimeout(() => reject(new Error(`the app did not open its window within ${readyTimeoutMs} ms`)), readyTimeoutMs);
      }),
    ]).finally(() => clearTimeout(stalled));
    app.timing.sessionAtMs = Date.now();
    if (waitForReady) {
      await app.waitForPage();
      app.timing.readyAtMs = Date.now();
    }
  } catch (e) {
    const log = path.join(scratch.root, "webdriver.log");
    const detail = fs.existsSync(log) ? fs.readFileSync(log, "utf8").slice(-4000) : "";
    await app.quit();
    throw new Error(`${e.message}${detail ? `\n--- WebKitWebDriver output ---\n${detail}` : ""}`);
  }
  return app;
}

// The ids of every process on the machine now, as /proc lists them (strings).
export function processIds() {
  return fs.readdirSync("/proc").filter((entry) => /^\d+$/.test(entry));
}

// All descendants of `pid` (not `pid` itself), from /proc.
export function descendants(pid) {
  const children = new Map();
  for (const entry of processIds()) {
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue;
    }
    // The command name may hold blanks and parentheses: the fields after the last ")" are fixed.
    const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  const out = [];
  const queue = [...(children.get(pid) || [])];
  while (queue.length) {
    const p = queue.shift();
    out.push(p);
    queue.push(...(children.get(p) || []));
  }
  return out;
}

export function processInfo(pid) {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
    const name = /^Name:\s*(.*)$/m.exec(status)?.[1] ?? "?";
    const rssKb = Number(/^VmRSS:\s*(\d+)/m.exec(status)?.[1] ?? 0);
    return { pid, name, rssKb };
  } catch {
    return null;
  }
}

// Names of all X windows on the display (the native title bar text of each top-level window).
export function windowTitles() {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  return [...tree.matchAll(/0x[0-9a-f]+ "([^"]*)"/g)].map((m) => m[1]);
}
