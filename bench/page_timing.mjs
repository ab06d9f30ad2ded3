// The page's share of showing the commit graph, in the real window over WebDriver: from the
// moment the graph's answer reaches the page to the first painted rows, and from a scroll to
// the painted rows at the new place. Run through bench/page_timing.sh (display and bus).
//
// The page is watched from inside: the bridge's message handler is wrapped so every answer is
// stamped when it arrives (and, for the 10,000 case, the page's first graph request asks for
// 10,000 commits instead of its usual first page); a MutationObserver and two animation frames
// stamp the first painted rows. Two animation frames are what the page can see; whether the
// display shows the rows is watched from outside as well: bench/screen_changes.py reads the
// commit column of the graph list's first rows from the X server every few milliseconds, and its
// first change after the rows entered the page is when they were on screen ("on screen" column).

import fs from "node:fs";
import path from "node:path";
import { spawn } from "node:child_process";
import { launchApp, makeScratch, processIds, processInfo, repoRoot } from "../tests/e2e/harness.mjs";

// QUORVEL_BENCH_REPO measures another repository (used to try the script on a small one).
const repo = process.env.QUORVEL_BENCH_REPO ||
  JSON.parse(fs.readFileSync(path.join(process.env.QUORVEL_BENCH_OUT || path.join(repoRoot, "bench", "out"), "big.json"), "utf8")).repo;
const runs = Number(process.env.QUORVEL_PAGE_RUNS || 3);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : NaN;
};

const INSTALL = `
  const limit = arguments[0];
  // The bridge keeps its own reference to the message handler, so the wrapper goes on the
  // handlers' prototype, which every reference shares.
  const proto = Object.getPrototypeOf(window.webkit.messageHandlers.quorvel);
  const original = proto.postMessage;
  const bench = { answers: [], rowsInDomAt: null, rowsPaintedAt: null, wrapped: false, timeOrigin: performance.timeOrigin };
  window.__bench = bench;
  let firstGraph = true;
  proto.postMessage = function (text) {
    const post = (t) => original.call(this, t);
    const req = JSON.parse(text);
    // The first read asks twice (the quick order and the exact one), both for the first page.
    if (req.op === "get_commit_graph" && limit && firstGraph && req.args[1] === 300) {
      req.args[1] = limit;
      text = JSON.stringify(req);
    }
    if (req.op === "get_commit_graph" && req.args[2] !== "quick") firstGraph = false;
    const askedAt = performance.now();
    // Answers come back as the reply's text, through the promise's rejection path.
    const settled = (e) => {
      const text = String(e && typeof e.message === "string" ? e.message : e);
      bench.answers.push({ op: req.op, args: req.args.slice(1), askedAt, answeredAt: performance.now(), bytes: text.length });
    };
    return post(text).then((v) => { settled(v); return v; }, (e) => { settled(e); throw e; });
  };
  bench.wrapped = window.webkit.messageHandlers.quorvel.postMessage !== original;
  // Stalls of the page's main thread, to tell the page's own work from waiting.
  bench.stalls = [];
  let tick = performance.now();
  setInterval(() => {
    const now = performance.now();
    if (now - tick > 100) bench.stalls.push([Math.round(tick), Math.round(now - tick)]);
    tick = now;
  }, 10);
  const observer = new MutationObserver(() => {
    if (bench.rowsPaintedAt === null && document.querySelector('[data-testid="graph-row"]')) {
      bench.rowsPaintedAt = -1;
      bench.rowsInDomAt = performance.now();
      requestAnimationFrame(() => requestAnimationFrame(() => { bench.rowsPaintedAt = performance.now(); }));
      observer.disconnect();
    }
  });
  observer.observe(document.body, { childList: true, subtree: true });
  return bench.wrapped;
`;

// Scrolls the graph list to `fraction` of its height; resolves with ms until the rows of the
// new place are painted.
const SCROLL = `
  const [fraction, done] = [arguments[0], arguments[arguments.length - 1]];
  const list = document.querySelector('[data-testid="graph-list"]');
  const first = () => list.querySelector('[data-testid="graph-row"]')?.dataset.sha;
  const before = first();
  const start = performance.now();
  list.scrollTop = Math.floor((list.scrollHeight - list.clientHeight) * fraction);
  const check = () => {
    if (first() !== before) {
      requestAnimationFrame(() => done(performance.now() - start));
    } else if (performance.now() - start > 5000) {
      done(-1);
    } else {
      requestAnimationFrame(check);
    }
  };
  requestAnimationFrame(check);
`;

// The git processes an earlier run left working in the repository: the app has git write the
// commit-graph file in the background (in the idle scheduling class), detached so that it
// outlives the window.
function gitLeftRunning() {
  const root = fs.realpathSync(repo);
  const found = [];
  for (const pid of processIds()) {
    try {
      if (fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim() !== "git") continue;
      const cwd = fs.readlinkSync(`/proc/${pid}/cwd`);
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      if (stat[stat.lastIndexOf(")") + 2] === "Z") continue;
      if (cwd === root || cwd.startsWith(root + path.sep)) found.push(Number(pid));
    } catch {
      // gone meanwhile, or not ours to look at
    }
  }
  return found;
}

function waitUntilNoGitLeft(ms) {
  const deadline = Date.now() + ms;
  const pause = new Int32Array(new SharedArrayBuffer(4));
  while (gitLeftRunning().length && Date.now() < deadline) Atomics.wait(pause, 0, 0, 50);
}

// A run that must start without the file ends a writer still at work (it would write the file,
// and share the cores with the run); one that must start with it lets the writer finish.
function endGitLeftRunning() {
  for (const pid of gitLeftRunning()) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
  waitUntilNoGitLeft(10000);
}

// The repository as a first open finds it: no commit-graph file (the app starts writing one),
// and no writer of one still at work.
function removeCommitGraph() {
  endGitLeftRunning();
  const info = path.join(repo, ".git", "objects", "info");
  fs.rmSync(path.join(info, "commit-graph.lock"), { force: true });
  fs.rmSync(path.join(info, "commit-graph"), { force: true });
  fs.rmSync(path.join(info, "commit-graphs"), { force: true, recursive: true });
}

// How the window drew the page: it says so on standard error when it turned off WebKit's
// accelerated compositing (no GPU: EGL lists only Mesa's software renderer).
function drawingOf(scratch) {
  return /drawn without accelerated compositing/.test(scratch.log())
    ? "without accelerated compositing (software GL only)"
    : "WebKit's default (accelerated compositing)";
}

function pssKb(pid) {
  try {
    return Number(/^Pss:\s*(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// Scrolls to the end of the list until no more rows come; then scrolls about the whole list.
// Resolves with the rows, how long loading took, and the longest stall while loading and while
// scrolling afterwards (the page's main thread is watched by a 10 ms timer).
const SCROLL_ALL = `
  const done = arguments[arguments.length - 1];
  const list = document.querySelector('[data-testid="graph-list"]');
  const rowHeight = list.querySelector('[data-testid="graph-row"]').offsetHeight;
  const start = performance.now();
  let longest = 0, tick = performance.now(), phase = "loading";
  const longestBy = { loading: 0, scrolling: 0 };
  const timer = setInterval(() => {
    const now = performance.now();
    longestBy[phase] = Math.max(longestBy[phase], now - tick - 10);
    tick = now;
  }, 10);
  // The page's script in a frame: the list follows a scroll in an animation frame callback, and
  // the state it sets is drawn in the microtasks after it. The time from the callback's start
  // to the last of those microtasks is that frame's script; what follows is WebKit's style,
  // layout and painting (software painting, without a GPU), which the stall above includes.
  const scriptBy = { loading: 0, scrolling: 0 };
  const nativeFrame = window.requestAnimationFrame;
  window.requestAnimationFrame = (callback) => nativeFrame.call(window, (time) => {
    const began = performance.now();
    const measuredPhase = phase;
    const settle = (depth) => queueMicrotask(() => {
      if (depth > 0) settle(depth - 1);
      else scriptBy[measuredPhase] = Math.max(scriptBy[measuredPhase], performance.now() - began);
    });
    try {
      callback(time);
    } finally {
      settle(8);
    }
  });
  let lastHeight = -1, still = 0;
  const step = () => {
    list.scrollTop = list.scrollHeight;
    const loading = !!document.querySelector('.graph-loading');
    if (list.scrollHeight !== lastHeight || loading) { lastHeight = list.scrollHeight; still = 0; }
    else still++;
    if (still < 60 && performance.now() - start < 600000) { setTimeout(step, 16); return; }
    const loadedMs = performance.now() - start - 60 * 16;
    phase = "scrolling";
    let n = 0;
    const scroll = () => {
      list.scrollTop = Math.floor(list.scrollHeight * ((n * 0.377) % 1));
      if (++n < 60) { setTimeout(scroll, 30); return; }
      clearInterval(timer);
      window.requestAnimationFrame = nativeFrame;
      done({ rows: Math.round(list.scrollHeight / rowHeight), loadedMs, longestLoading: longestBy.loading,
        longestScrolling: longestBy.scrolling, longestScriptScrolling: scriptBy.scrolling });
    };
    scroll();
  };
  step();
`;

// Opens the generated repository the way a user does: its path typed on the welcome screen.
async function openRepository(app) {
  const input = await app.waitForTestId("repo-path-input");
  await input.sendKeys(repo);
  await (await app.waitForTestId("repo-path-open")).click();
}

async function measureWholeHistory() {
  waitUntilNoGitLeft(300000);
  const scratch = makeScratch("quorvel-bench-page-");
  const app = await launchApp({ scratch });
  try {
    await openRepository(app);
    await app.waitForTestId("graph-row", 120000);
    await sleep(1000);
    await app.driver.manage().setTimeouts({ script: 900000 });
    const result = await app.driver.executeAsyncScript(SCROLL_ALL);
    const web = app.appPids().map(processInfo).filter((p) => p && /^WebKitWeb/.test(p.name));
    result.webPssMb = web.reduce((n, p) => n + pssKb(p.pid), 0) / 1024;
    return result;
  } finally {
    await app.quit();
    scratch.cleanup();
  }
}

// Where the commit column of the graph list's first rows is on the X screen: [x, y, width,
// height]. Only that column: the "Reading history…" spinner in the middle of the list turns on
// its own (the compositor animates it), which is no sign of rows. The window opens at the same
// place and size every time, so one opening tells.
async function graphRowsRegion() {
  const scratch = makeScratch("quorvel-bench-page-");
  const app = await launchApp({ scratch });
  try {
    await openRepository(app);
    await app.waitForTestId("graph-row", 120000);
    const window = await app.driver.manage().window().getRect();
    const [x, y, width, height] = await app.driver.executeScript(`
      const r = document.querySelector('[data-testid="graph-list"]').getBoundingClientRect();
      const row = document.querySelector('[data-testid="graph-row"]').getBoundingClientRect();
      const column = Math.min(100, r.width);
      return [r.right - column, r.top, column, Math.min(r.height, 3 * row.height)].map(Math.round);`);
    return [window.x + x, window.y + y, width, height];
  } finally {
    await app.quit();
    scratch.cleanup();
  }
}

// Starts watching `region` of the screen; stop() resolves with the times (epoch ms) it changed.
function watchScreen(region) {
  const file = path.join(fs.mkdtempSync(path.join(process.env.TMPDIR || "/tmp", "quorvel-bench-screen-")), "changes");
  const child = spawn("python3", [path.join(repoRoot, "bench", "screen_changes.py"), ...region.map(String), file], { stdio: "inherit" });
  const read = () => (fs.existsSync(file) ? fs.readFileSync(file, "utf8").trim().split("\n").filter(Boolean).map((l) => Number(l.split(" ")[0])) : []);
  return {
    read,
    async stop() {
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
      const times = read();
      fs.rmSync(path.dirname(file), { recursive: true, force: true });
      return times;
    },
  };
}

async function measure(limit, withoutCommitGraph, region) {
  if (withoutCommitGraph) removeCommitGraph();
  else waitUntilNoGitLeft(300000);
  const scratch = makeScratch("quorvel-bench-page-");
  const app = await launchApp({ scratch });
  const screen = watchScreen(region);
  try {
    const wrapped = await app.driver.executeScript(INSTALL, limit);
    if (!wrapped) throw new Error("cannot watch the bridge's answers in this page");
    await openRepository(app);
    const deadline = Date.now() + 120000;
    let bench;
    while (Date.now() < deadline) {
      bench = await app.driver.executeScript("return window.__bench");
      if (bench.rowsPaintedAt > 0) break;
      await sleep(20);
    }
    if (!(bench.rowsPaintedAt > 0)) throw new Error("no graph rows were painted");
    const graph = bench.answers.find((a) => a.op === "get_commit_graph");
    if (!graph) throw new Error(`rows painted without a graph answer seen: ${JSON.stringify(bench.answers)}`);
    const firstAsked = Math.min(...bench.answers.filter((a) => a.op === "get_commit_graph").map((a) => a.askedAt));
    const refresh = bench.answers.filter((a) => ["get_repo_info", "get_status_files", "get_sidebar_data", "get_commit_graph"].includes(a.op));
    const lastAnswer = Math.max(...refresh.map((a) => a.answeredAt));
    // The first change of the screen's rows once the rows were in the page.
    const inDomEpoch = bench.timeOrigin + bench.rowsInDomAt;
    const shownAfter = () => screen.read().find((t) => t >= inDomEpoch);
    for (const until = Date.now() + 5000; !shownAfter() && Date.now() < until; ) await sleep(20);
    const shownEpoch = shownAfter();
    await sleep(500);
    const scrolls = [];
    for (const f of [0.5, 0.1, 0.9, 0.3, 0.7]) {
      scrolls.push(await app.driver.executeAsyncScript(SCROLL, f));
      await sleep(100);
    }
    return {
      graphAnswerMs: graph.answeredAt - graph.askedAt,
      askedToPaintedMs: bench.rowsPaintedAt - firstAsked,
      askedToOnScreenMs: shownEpoch ? shownEpoch - (bench.timeOrigin + firstAsked) : NaN,
      graphBytes: graph.bytes,
      afterGraphAnswerMs: bench.rowsPaintedAt - graph.answeredAt,
      afterLastAnswerMs: bench.rowsPaintedAt - lastAnswer,
      domAfterGraphAnswerMs: bench.rowsInDomAt - graph.answeredAt,
      answers: bench.answers.map((a) => `${a.op} ${a.askedAt.toFixed(0)}-${a.answeredAt.toFixed(0)}`).join(", "),
      stalls: JSON.stringify(bench.stalls),
      rowsAt: `${bench.rowsInDomAt.toFixed(0)} / ${bench.rowsPaintedAt.toFixed(0)}`,
      waitedFor: refresh.sort((a, b) => b.answeredAt - a.answeredAt)[0].op,
      scrollMs: median(scrolls.filter((s) => s >= 0)),
      drawing: drawingOf(scratch),
    };
  } finally {
    await screen.stop();
    await app.quit();
    scratch.cleanup();
  }
}

const region = await graphRowsRegion();
const rows = [];
const cases = [
  ["300 commits, first open without a commit-graph file", 0, true],
  ["300 commits (the page's first page)", 0, false],
  ["10,000 commits", 10000, false],
];
for (const [label, limit, withoutCommitGraph] of cases) {
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await measure(limit, withoutCommitGraph, region));
  if (process.env.QUORVEL_PAGE_DEBUG) console.log(JSON.stringify(results, null, 1));
  const m = (k) => median(results.map((r) => r[k]).filter(Number.isFinite));
  rows.push({ label, results, m });
}

console.log("\n## The page: graph answer to painted rows, scroll to paint (real window)\n");
console.log(`The window drew the page ${[...new Set(rows.flatMap((r) => r.results.map((x) => x.drawing)))].join(" / ")}.\n`);
console.log("| graph | first answer ms | asked to painted rows ms | asked to rows on screen ms | answer to painted rows ms | last refresh answer to painted rows ms | page waited last for | scroll to paint ms |");
console.log("|---|---:|---:|---:|---:|---:|---|---:|");
for (const { label, results, m } of rows) {
  console.log(`| ${label} | ${m("graphAnswerMs").toFixed(0)} | ${m("askedToPaintedMs").toFixed(0)} | ${m("askedToOnScreenMs").toFixed(0)} | ` +
    `${m("afterGraphAnswerMs").toFixed(0)} | ${m("afterLastAnswerMs").toFixed(0)} | ${results[0].waitedFor} | ${m("scrollMs").toFixed(0)} |`);
}
const verdict = (ok) => (ok ? "met" : "NOT met");
const cold = rows[0].m("askedToPaintedMs");
console.log(`\ntarget 1: first 300 rows painted after the window asked, without a commit-graph file: ` +
  `${cold.toFixed(0)} ms (median of ${runs}), goal <= 300 ms: ${verdict(cold <= 300)}; ` +
  `on the X screen: ${rows[0].m("askedToOnScreenMs").toFixed(0)} ms: ${verdict(rows[0].m("askedToOnScreenMs") <= 300)}`);
const first = rows[1].m("afterGraphAnswerMs");
console.log(`first 300 commits painted after the graph's answer: ${first.toFixed(0)} ms (median of ${runs}), goal < 300 ms: ${verdict(first < 300)}`);

if (!process.env.QUORVEL_PAGE_SKIP_WHOLE) {
  const whole = await measureWholeHistory();
  console.log("\n## The page: scrolling to the last commit (real window)\n");
  console.log("| rows loaded | loading by scrolling ms | longest stall while loading ms | longest stall scrolling all rows ms | longest script in a frame scrolling ms | web process PSS MB |");
  console.log("|---:|---:|---:|---:|---:|---:|");
  console.log(`| ${whole.rows} | ${whole.loadedMs.toFixed(0)} | ${whole.longestLoading.toFixed(0)} | ${whole.longestScrolling.toFixed(0)} | ` +
    `${whole.longestScriptScrolling.toFixed(0)} | ${whole.webPssMb.toFixed(0)} |`);
  console.log(`\ntarget 2 (page): longest script in one frame scrolling ${whole.rows} rows: ` +
    `${whole.longestScriptScrolling.toFixed(0)} ms, goal <= 50 ms: ${verdict(whole.longestScriptScrolling <= 50)}`);
  console.log(`target 2 (page): longest stall of the page's main thread (script, layout and painting) scrolling ` +
    `${whole.rows} rows: ${whole.longestScrolling.toFixed(0)} ms, goal <= 50 ms: ${verdict(whole.longestScrolling <= 50)}`);
  console.log(`target 2 (page): web process PSS with all rows loaded: ${whole.webPssMb.toFixed(0)} MB, goal <= 400 MB: ` +
    verdict(whole.webPssMb <= 400));
}
