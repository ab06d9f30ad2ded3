// Start-up time and memory of the real window. Run it through `tests/e2e/run --measure [runs]`,
// which provides the display and session bus.
//
// Per run: the settings file names one repository (a clone of this project) and the app starts
// under WebDriver. Times are milliseconds from the moment the app was asked to start:
// - navigationStartMs, domContentLoadedMs: the page's own navigation timing (same wall clock);
// - firstBridgeAnswerMs: the app's own mark (QUORVEL_STARTUP_TRACE) of the first answer handed
//   to the page (the page reads the settings as it starts);
// - headerShownMs: when the restored repository's name showed in its header, and pageReadyMs:
//   when the page marked itself ready (its first full load of the repository done), both seen
//   by a watcher inside the page (webdriverAttachedMs: when WebDriver could install it; an
//   event before that is reported at that moment).
// cpuToReadyMs: CPU time the app's processes used until that ready mark (a figure that a busy
// machine does not inflate the way it inflates wall-clock times); pageFaultsToReady: the new
// pages of memory the kernel gave them by then (what each costs is machine-dependent; the bench
// prints it for its machine).
// The app's processes (quorvel, WebKitWebProcess, WebKitNetworkProcess) are sampled every
// 25 ms; "peak" is the largest sum of their VmRSS seen, from launch until two seconds after the page
// finished its first full load of the repository; "settled" is the sum at that end point (PSS,
// and USS: the pages only the app's processes map, which other programs on the machine do not
// move).

import fs from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { launchApp, makeScratch, processIds, processInfo, repoRoot } from "./harness.mjs";

const runs = Number(process.argv[2] || 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// CPU time (user + system) a process has used so far, in milliseconds, and the new pages of
// memory the kernel has given it (minor faults): where a new page is slow to give (some virtual
// machines), these explain much of the CPU.
function cpuAndFaults(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { cpuMs: (Number(fields[11]) + Number(fields[12])) * (1000 / 100), faults: Number(fields[7]) }; // USER_HZ is 100
  } catch {
    return { cpuMs: 0, faults: 0 };
  }
}

// A process's memory from one reading of its smaps: PSS, USS (the pages it alone maps), and where
// the PSS sits, by what is mapped: a library (all of flite's speech voices as one), the process's
// own memory (heap, anonymous pages, stacks) or the X server's shared image. PSS also holds a
// share of the pages it maps with other programs, which moves with what else runs: the X server
// maps Mesa's LLVM as the page's process does, and a second WebKit program on the machine takes
// half of WebKit's pages.
function memoryKb(pid) {
  let text = "";
  try {
    text = fs.readFileSync(`/proc/${pid}/smaps`, "utf8");
  } catch {
    // gone meanwhile
  }
  const memory = { pss: 0, uss: 0, byMapping: {} };
  let group = null;
  for (const line of text.split("\n")) {
    const mapping = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (mapping) {
      const name = mapping[1].trim();
      if (!name || name.startsWith("[")) group = "own memory (heap, anonymous, stacks)";
      else if (name.includes("SYSV")) group = "X shared-memory image";
      else if (name.includes("/libflite")) group = "libflite* (speech voices)";
      else group = path.basename(name).replace(/\.so[.\d]*$/, ".so");
      continue;
    }
    const field = /^(Pss|Private_Clean|Private_Dirty):\s+(\d+) kB/.exec(line);
    if (!field || !group) continue;
    const kb = Number(field[2]);
    if (field[1] === "Pss") {
      memory.pss += kb;
      memory.byMapping[group] = (memory.byMapping[group] || 0) + kb;
    } else {
      memory.uss += kb;
    }
  }
  return memory;
}

// Other processes mapping the libraries the app's processes share the most with (WebKit's, and
// Mesa's LLVM, which the X server loads too): PSS gives each mapper a share of those pages, so
// another WebKit program running beside the measure lowers the figure (by about 60 MB for a
// second copy of this app).
function otherMappersOfSharedLibraries(appPids) {
  const ours = new Set(appPids.map(String));
  const found = [];
  for (const pid of processIds().filter((id) => !ours.has(id))) {
    try {
      const maps = fs.readFileSync(`/proc/${pid}/maps`, "utf8");
      if (/libwebkit2gtk|libjavascriptcoregtk|libLLVM/.test(maps)) found.push(fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim());
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

// The app's long-lived processes: the program and the WebKit processes it started. git runs are
// short and small (a few MB); a child that still carries the program's name is one being
// spawned, whose pages are the parent's, and would be counted twice.
function appProcesses(app) {
  const procs = app.appPids().map(processInfo).filter(Boolean);
  const main = procs.find((p) => p.name === "quorvel");
  return procs.filter((p) => p === main || /^WebKit/.test(p.name));
}

async function measureOnce(index) {
  const scratch = makeScratch("quorvel-measure-");
  const repo = path.join(scratch.root, "quorvel-clone");
  execFileSync("git", ["clone", "-q", repoRoot, repo], { env: scratch.gitEnv });
  scratch.writeSettings({ open_tabs: [repo], active_tab: repo });

  let app;
  let peak = { totalKb: 0, byName: {} };
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      if (app) {
        const procs = appProcesses(app);
        const totalKb = procs.reduce((n, p) => n + p.rssKb, 0);
        if (totalKb > peak.totalKb) {
          peak = { totalKb, byName: Object.fromEntries(procs.map((p) => [`${p.name}(${p.pid})`, p.rssKb])) };
        }
      }
      await sleep(25);
    }
  })();

  try {
    app = await launchApp({
      scratch,
      env: { QUORVEL_STARTUP_TRACE: "1" },
      waitForReady: false,
      onStarting: (a) => (app = a),
    });
    const t = app.timing;
    await app.driver.manage().setTimeouts({ script: 120000 });
    // Watches the page from inside, so the times do not depend on WebDriver's round trips.
    const page = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const name = arguments[0];
      const watchStartedAt = Date.now();
      let headerAt = null;
      let readyAt = null;
      const timer = setInterval(() => {
        const now = Date.now();
        if (headerAt === null) {
          const shown = [...document.querySelectorAll('[data-testid="repo-name"]')]
            .some((e) => e.getClientRects().length > 0 && e.innerText.trim() === name);
          if (shown) headerAt = now;
        }
        if (readyAt === null && document.body && document.body.dataset.ready === "true") readyAt = now;
        if ((headerAt !== null && readyAt !== null) || now - watchStartedAt > 60000) {
          clearInterval(timer);
          const nav = performance.getEntriesByType("navigation")[0];
          done({
            watchStartedAt,
            headerAt,
            readyAt,
            timeOrigin: performance.timeOrigin,
            domContentLoaded: nav ? performance.timeOrigin + nav.domContentLoadedEventEnd : null,
          });
        }
      }, 5);
    `, path.basename(repo));

    if (page.readyAt === null) throw new Error("the page never marked itself ready");
    // CPU used up to the page's ready mark: unlike the times, this does not grow when the
    // machine is busy with other work.
    const countersAtReady = appProcesses(app).map((p) => [p.name, cpuAndFaults(p.pid)]);
    const cpuAtReady = Object.fromEntries(countersAtReady.map(([name, c]) => [name, c.cpuMs]));
    await sleep(2000);
    const settled = appProcesses(app).map((p) => ({ ...p, memory: memoryKb(p.pid) }));
    const totalMb = (key) => +(settled.reduce((n, p) => n + p.memory[key], 0) / 1024).toFixed(1);
    const mark = /first bridge answer at monotonic ([\d.]+) ms/.exec(scratch.log());
    const result = {
      run: index,
      navigationStartMs: Math.round(page.timeOrigin - t.launchedAtMs),
      domContentLoadedMs: page.domContentLoaded && Math.round(page.domContentLoaded - t.launchedAtMs),
      firstBridgeAnswerMs: mark ? Math.round(Number(mark[1]) - t.launchedAtMonotonicMs) : null,
      webdriverAttachedMs: Math.round(page.watchStartedAt - t.launchedAtMs),
      headerShownMs: page.headerAt && Math.round(page.headerAt - t.launchedAtMs),
      pageReadyMs: page.readyAt && Math.round(page.readyAt - t.launchedAtMs),
      cpuToReadyMs: Object.values(cpuAtReady).reduce((a, b) => a + b, 0),
      cpuToReadyByProcessMs: cpuAtReady,
      pageFaultsToReady: countersAtReady.reduce((n, [, c]) => n + c.faults, 0),
      peakRssMb: +(peak.totalKb / 1024).toFixed(1),
      peakByProcessKb: peak.byName,
      settledRssMb: +(settled.reduce((n, p) => n + p.rssKb, 0) / 1024).toFixed(1),
      settledPssMb: totalMb("pss"),
      settledUssMb: totalMb("uss"),
      sharingWith: otherMappersOfSharedLibraries(app.appPids()).sort().join(" "),
      settledPssByProcessMb: Object.fromEntries(settled.map((p) => [p.name, +(p.memory.pss / 1024).toFixed(1)])),
      settledPssByMappingKb: settled.reduce((sum, p) => {
        for (const [name, kb] of Object.entries(p.memory.byMapping)) sum[name] = (sum[name] || 0) + kb;
        return sum;
      }, {}),
      // The window says so on standard error when it turned WebKit's accelerated compositing
      // off (no GPU: EGL lists only Mesa's software renderer).
      drawing: /drawn without accelerated compositing/.test(scratch.log())
        ? "without accelerated compositing (software GL only)"
        : "WebKit's default (accelerated compositing)",
    };
    return result;
  } finally {
    sampling = false;
    await sampler;
    await app?.quit();
    scratch.cleanup();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const results = [];
for (let i = 1; i <= runs; i++) {
  const r = await measureOnce(i);
  results.push(r);
  console.log(JSON.stringify(r));
}
const keys = [
  "navigationStartMs",
  "domContentLoadedMs",
  "firstBridgeAnswerMs",
  "webdriverAttachedMs",
  "headerShownMs",
  "pageReadyMs",
  "cpuToReadyMs",
  "pageFaultsToReady",
  "peakRssMb",
  "settledRssMb",
  "settledPssMb",
  "settledUssMb",
];
console.log(`\n${runs} runs, load average ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
console.log(`The window drew the page ${[...new Set(results.map((r) => r.drawing))].join(" / ")}.`);
console.log(`Other processes mapping WebKit's or LLVM's pages at the memory's moment (PSS shares those pages with them): ` +
  `${[...new Set(results.map((r) => r.sharingWith || "none"))].join(" / ")}.`);
for (const k of keys) {
  const xs = results.map((r) => r[k]).filter((x) => typeof x === "number");
  if (!xs.length) continue;
  console.log(`${k.padEnd(22)} median ${median(xs)}  min ${Math.min(...xs)}  max ${Math.max(...xs)}`);
}

// The settled PSS by mapping over all the app's processes (medians over the runs), largest first:
// how much of it is WebKit's and the system's libraries, and how much the processes' own memory.
const mappingNames = [...new Set(results.flatMap((r) => Object.keys(r.settledPssByMappingKb)))];
const byMapping = mappingNames
  .map((name) => [name, median(results.map((r) => r.settledPssByMappingKb[name] || 0)) / 1024])
  .sort((a, b) => b[1] - a[1]);
const shown = byMapping.slice(0, 12);
const rest = byMapping.slice(12).reduce((n, [, mb]) => n + mb, 0);
console.log("\nPSS of the app's processes at that moment, by mapping (median MB):");
console.log(`${shown.map(([name, mb]) => `${name} ${mb.toFixed(1)}`).join(", ")}, the other ${byMapping.length - shown.length} ${rest.toFixed(1)}`);

// The start-up goals, each beside its figure (medians over the runs).
const medianOf = (k) => median(results.map((r) => r[k]).filter((x) => typeof x === "number"));
const goals = [
  ["target 4: launch to first bridge answer (an idle machine)", medianOf("firstBridgeAnswerMs"), 1000, "ms"],
  ["target 4: CPU of the app's processes until the page is ready", medianOf("cpuToReadyMs"), 1200, "ms"],
  ["target 4: PSS of the app's processes with a repository open", medianOf("settledPssMb"), 200, "MB"],
];
console.log("");
for (const [label, value, goal, unit] of goals) {
  console.log(`${label}: ${Math.round(value)} ${unit}, goal <= ${goal} ${unit}: ${value <= goal ? "met" : "NOT met"}`);
}
