// The installed package, as a user gets it: the desktop entry and metadata validate, the
// installed programs answer, and the installed window opens the folders it is given, with a
// second `quorvel FOLDER` adding a tab to the first window. Run by tests/package/run after it
// installed the package; QUORVEL_INSTALLED_PREFIX says where (default /usr).

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { launchApp, makeScratch } from "../e2e/harness.mjs";

const prefix = process.env.QUORVEL_INSTALLED_PREFIX || "/usr";
const bin = (name) => path.join(prefix, "bin", name);
const share = (...parts) => path.join(prefix, "share", ...parts);

function smallRepo(scratch, name) {
  const dir = path.join(scratch.root, name);
  fs.mkdirSync(path.join(dir, "sub"), { recursive: true });
  scratch.git(scratch.root, "init", "-q", dir);
  fs.writeFileSync(path.join(dir, "sub", "a.txt"), "a\n");
  scratch.git(dir, "add", ".");
  scratch.git(dir, "commit", "-q", "-m", "First commit of " + name);
  return dir;
}

test("the desktop entry, icon and AppStream metadata are installed and valid", () => {
  const entry = share("applications", "org.quorvel.Quorvel.desktop");
  execFileSync("desktop-file-validate", [entry]);
  const text = fs.readFileSync(entry, "utf8");
  assert.match(text, /^Exec=quorvel %F$/m);
  assert.match(text, /^Categories=.*Development;.*RevisionControl;/m);
  // Never the default program for folders: "Open in Quorvel" comes from the file manager's menu.
  assert.doesNotMatch(text, /^MimeType=/m);
  const menu = fs.readFileSync(share("kio", "servicemenus", "org.quorvel.Quorvel.desktop"), "utf8");
  assert.match(menu, /^MimeType=inode\/directory;$/m);
  assert.match(menu, /^Name=Open in Quorvel$/m);
  const metainfo = share("metainfo", "org.quorvel.Quorvel.metainfo.xml");
  const check = spawnSync("appstreamcli", ["validate", "--no-net", metainfo], { encoding: "utf8" });
  assert.equal(check.status, 0, check.stdout + check.stderr);
  for (const size of [16, 32, 48, 128, 256])
    assert.ok(fs.existsSync(share("icons", "hicolor", `${size}x${size}`, "apps", "org.quorvel.Quorvel.png")), `${size} px icon`);
  assert.ok(fs.existsSync(share("icons", "hicolor", "scalable", "apps", "org.quorvel.Quorvel.svg")));
});

test("the installed programs answer --version, --help and refuse what they do not know", () => {
  for (const program of ["quorvel", "quorvel-bridge"]) {
    assert.match(execFileSync(bin(program), ["--version"], { encoding: "utf8" }), new RegExp(`^${program} \\d+\\.\\d+`));
    assert.match(execFileSync(bin(program), ["--help"], { encoding: "utf8" }), /^Usage: /);
    const unknown = spawnSync(bin(program), ["--no-such-option"], { encoding: "utf8" });
    assert.equal(unknown.status, 2);
    assert.match(unknown.stderr, /Unknown option '--no-such-option'/);
  }
  const missing = spawnSync(bin("quorvel"), ["/no/such/folder"], { encoding: "utf8" });
  assert.equal(missing.status, 2);
  assert.match(missing.stderr, /No such folder: \/no\/such\/folder/);
});

test("the installed bridge serves a repository", () => {
  const scratch = makeScratch();
  const repo = smallRepo(scratch, "bridged");
  const out = execFileSync(bin("quorvel-bridge"), [], {
    input: JSON.stringify({ id: 1, op: "get_repo_info", args: [repo] }) + "\n",
    env: scratch.gitEnv,
    encoding: "utf8",
  });
  const answer = JSON.parse(out.trim());
  assert.equal(answer.id, 1);
  assert.equal(answer.result.valid, true);
  assert.equal(answer.result.name, "bridged");
});

test("the installed window opens its folder argument, and a second quorvel adds a tab to it", async () => {
  const scratch = makeScratch();
  const first = smallRepo(scratch, "first-repo");
  const second = smallRepo(scratch, "second-repo");
  // One window per session bus here, as for a user; the test's private bus keeps it apart.
  const env = { QUORVEL_SINGLE_INSTANCE: "1" };
  const app = await launchApp({ binary: bin("quorvel"), args: [first], scratch, env });
  try {
    await app.waitForTestIdText("tab-name", "first-repo", 20000);
    // A relative folder is the caller's; the second program exits at once.
    const handOff = spawnSync(bin("quorvel"), ["."], {
      cwd: second,
      env: { ...scratch.gitEnv, APPDATA: scratch.appData, NO_AT_BRIDGE: "1", ...env },
      encoding: "utf8",
      timeout: 20000,
    });
    assert.equal(handOff.status, 0, handOff.stderr);
    await app.waitForTestIdText("tab-name", "second-repo", 20000);
    assert.deepEqual((await app.shownTexts("tab-name")).sort(), ["first-repo", "second-repo"]);
    await app.screenshot("installed-second-quorvel-adds-a-tab");
  } finally {
    await app.quit();
  }
});
