// The package as a new user's Debian 12 gets it: lintian finds nothing at its default level, and
// in a minimal root (debootstrap's minbase, as `debootstrap --variant=minbase bookworm` makes
// it) the package installs with its dependencies from Debian's archive alone, its programs run
// there, and removing it leaves nothing of it behind.
//
// The root is made once and kept as a tar file (QUORVEL_DEBIAN_ROOT_CACHE, default
// /var/cache/quorvel-tests); each run unpacks a fresh copy, so every run starts from the same
// minimal system. The packages apt downloads are kept there too, and copied into each root. Needs root (chroot, mount),
// as CI runs; QUORVEL_DEB names the package to test.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const deb = process.env.QUORVEL_DEB;
const cache = process.env.QUORVEL_DEBIAN_ROOT_CACHE || "/var/cache/quorvel-tests";
const rootTar = path.join(cache, "bookworm-minbase.tar");
const archives = path.join(cache, "apt-archives");
const asRoot = process.getuid?.() === 0 ? [] : ["sudo"];

function run(command, args, options = {}) {
  const argv = [...asRoot, command, ...args];
  const result = spawnSync(argv[0], argv.slice(1), { encoding: "utf8", maxBuffer: 64 << 20, ...options });
  return { status: result.status, out: (result.stdout || "") + (result.stderr || "") };
}

function must(command, args, options) {
  const result = run(command, args, options);
  assert.equal(result.status, 0, `${command} ${args.join(" ")}:\n${result.out.slice(-4000)}`);
  return result.out;
}

let root;
const mounted = [];
// A user's own files (settings the programs write) live in a home under /tmp, which is not
// counted as the package's.
const inRoot = (script, options) =>
  run("chroot", [root, "/usr/bin/env", "HOME=/tmp/home", "/bin/sh", "-c", `mkdir -p "$HOME" && ${script}`], options);
const mustInRoot = (script, options) => {
  const result = inRoot(script, options);
  assert.equal(result.status, 0, `in the root: ${script}\n${result.out.slice(-4000)}`);
  return result.out;
};

// Every file of the root but what the system itself changes as it runs (apt's lists and
// caches, logs, the folders the test mounts).
function filesOfRoot() {
  const out = must("find", [root, "-xdev", "(", "-path", `${root}/proc`, "-o", "-path", `${root}/var/cache`, "-o",
    "-path", `${root}/var/lib/apt`, "-o", "-path", `${root}/var/log`, "-o", "-path", `${root}/tmp`, "-o", "-path",
    `${root}/var/lib/dpkg`, ")", "-prune", "-o", "-print"]);
  return new Set(out.split("\n").filter(Boolean).map((p) => p.slice(root.length)));
}

before(() => {
  assert.ok(deb && fs.existsSync(deb), `QUORVEL_DEB names no package: ${deb}`);
  fs.mkdirSync(path.join(archives, "partial"), { recursive: true });
  if (!fs.existsSync(rootTar)) {
    const fresh = fs.mkdtempSync(path.join(cache, "making-"));
    try {
      must("debootstrap", ["--variant=minbase", "bookworm", fresh, "http://deb.debian.org/debian"], { timeout: 900_000 });
      fs.chmodSync(fresh, 0o755); // the root folder of a system: a temporary folder is private
      must("tar", ["-C", fresh, "-cf", `${rootTar}.part`, "."]);
      fs.renameSync(`${rootTar}.part`, rootTar);
    } finally {
      run("rm", ["-rf", "--one-file-system", fresh]);
    }
  }
  root = fs.mkdtempSync(path.join(os.tmpdir(), "quorvel-debian-root-"));
  must("tar", ["-C", root, "-xf", rootTar]);
  fs.chmodSync(root, 0o755);
  must("mount", ["--bind", "/proc", path.join(root, "proc")]);
  mounted.push(path.join(root, "proc"));
  // The packages downloaded before are copied in, not shared: two runs at once (two checkouts on
  // one machine) would otherwise wait on one apt lock and fail.
  for (const name of fs.readdirSync(archives).filter((n) => n.endsWith(".deb"))) {
    const from = path.join(archives, name), to = path.join(root, "var/cache/apt/archives", name);
    try {
      fs.linkSync(from, to); // apt replaces, never rewrites, the files it keeps there
    } catch {
      fs.copyFileSync(from, to);
    }
  }
  fs.copyFileSync("/etc/resolv.conf", path.join(root, "etc/resolv.conf"));
  fs.copyFileSync(deb, path.join(root, "tmp", path.basename(deb)));
});

// What this run downloaded joins the cache, each file in one step (renamed into place).
function keepDownloads() {
  const own = path.join(root, "var/cache/apt/archives");
  for (const name of fs.readdirSync(own).filter((n) => n.endsWith(".deb"))) {
    const kept = path.join(archives, name);
    if (fs.existsSync(kept)) continue;
    const part = `${kept}.${process.pid}.part`;
    fs.copyFileSync(path.join(own, name), part);
    fs.renameSync(part, kept);
  }
}

after(() => {
  if (root) {
    try {
      keepDownloads();
    } catch {
      // a cache that cannot be written only costs the next run a download
    }
  }
  for (const point of mounted.reverse()) run("umount", [point]);
  if (root && mounted.every((point) => !fs.existsSync(path.join(point, "self")))) {
    run("rm", ["-rf", "--one-file-system", root]);
  }
});

test("lintian reports nothing at its default level", () => {
  const result = run("lintian", ["--fail-on", "error,warning", deb]);
  const findings = result.out.split("\n").filter((line) => /^[EW]: /.test(line));
  assert.deepEqual(findings, []);
  assert.equal(result.status, 0, result.out);
});

test("in a minimal Debian 12 root the package installs from Debian alone, runs, and leaves nothing when removed", () => {
  const sources = fs.readFileSync(path.join(root, "etc/apt/sources.list"), "utf8");
  assert.match(sources, /^deb http:\/\/deb\.debian\.org\/debian bookworm main$/m, "only Debian's archive");
  const before = filesOfRoot();
  mustInRoot("apt-get update -qq", { timeout: 300_000 });
  const name = path.basename(deb);
  mustInRoot(`DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/${name}`, { timeout: 900_000 });

  assert.match(mustInRoot("quorvel --version"), /^quorvel \d+\.\d+\.\d+/);
  assert.match(mustInRoot("quorvel-bridge --version"), /^quorvel-bridge \d+\.\d+\.\d+/);
  // Git and ssh run it; users never do, so it is not on their command path.
  assert.notEqual(inRoot("command -v quorvel-askpass").status, 0);
  mustInRoot("test -x /usr/lib/quorvel/quorvel-askpass");
  for (const page of ["quorvel", "quorvel-bridge", "quorvel-askpass"]) mustInRoot(`test -s /usr/share/man/man1/${page}.1.gz`);
  const answer = mustInRoot(
    "cd /tmp && rm -rf repo && git init -q -b main repo && cd repo && " +
      "git -c user.name=Tester -c user.email=tester@example.com commit -q --allow-empty -m First && " +
      `echo '{"id":1,"op":"get_repo_info","args":["/tmp/repo"]}' | quorvel-bridge`,
  );
  const info = JSON.parse(answer.trim().split("\n").pop()).result;
  assert.equal(info.valid, true);
  assert.equal(info.current_branch, "main");

  const files = execFileSync("dpkg-deb", ["-c", deb], { encoding: "utf8" })
    .split("\n").filter(Boolean).map((line) => line.split(/\s+/).slice(5).join(" ").replace(/^\./, "").replace(/\/$/, ""));
  mustInRoot("DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quorvel");
  assert.notEqual(inRoot("dpkg -s quorvel >/dev/null 2>&1").status, 0, "still known to dpkg");
  const after = filesOfRoot();
  const ours = (p) => /quorvel/i.test(p);
  const left = [...after].filter((p) => !before.has(p) && ours(p));
  assert.deepEqual(left, [], "files of the package left after purge");
  const shipped = files.filter((p) => ours(p) && fs.existsSync(path.join(root, p)));
  assert.deepEqual(shipped, [], "files of the package still there");
});
