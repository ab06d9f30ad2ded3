// Remote work that needs the user: signing in to a password-protected server through the
// dialog, a clone in progress (its bar and its cancel), and pulling a diverged branch with the
// chosen way. The HTTP server (tests/servers/git_http_server.py) listens on 127.0.0.1 only and
// is stopped by each flow.

import { describe } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { commitFile, flow, rev, sel } from "./flows-helpers.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const serverScript = path.join(here, "..", "servers", "git_http_server.py");
const USER = "alice";
const PASSWORD = "s3cret";

// Starts the server over `root`; resolves with its base address and a stop function.
async function startServer(root, slowBytesPerSecond = 0) {
  const child = spawn("python3", [serverScript, root, "--user", USER, "--password", PASSWORD,
    "--slow-bytes-per-second", String(slowBytesPerSecond)], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the test server did not start")), 20000);
    lines.once("line", (line) => { clearTimeout(timer); resolve(Number(line)); });
    child.once("exit", () => reject(new Error("the test server ended")));
  });
  return {
    url: (repo) => `http://127.0.0.1:${port}/${repo}`,
    stop: () => { child.stdin.end(); child.kill(); },
  };
}

// Answers the sign-in dialog until `done()` holds: the user name, then the password.
async function signIn(h, done, shot) {
  for (let i = 0; i < 6 && !(await done()); i++) {
    await h.waitFor("the sign-in dialog or the end", async () => (await h.exists(sel("sign-in-dialog"))) || (await done()), 30000);
    if (await done()) break;
    const kind = await h.app.driver.executeScript(`return document.querySelector('[data-testid="sign-in-dialog"]').dataset.kind;`);
    if (shot && kind === "secret") {
      // The dialog fades in: the picture is taken once it is fully shown.
      await h.waitFor("the dialog shown", async () => h.app.driver.executeScript(
        `return getComputedStyle(document.querySelector('[data-testid="sign-in-dialog"] .modal')).opacity === "1";`));
      await h.app.screenshot(shot);
    }
    await h.type(sel("sign-in-input"), kind === "text" ? USER : PASSWORD);
    await h.click(sel("sign-in-submit"));
    await h.waitFor("the answer to be taken", async () => !(await h.exists(`${sel("sign-in-dialog")}[data-kind="${kind}"]`))
      || (await h.exists(sel("sign-in-dialog"))), 10000);
  }
}

function randomFiles(dir, count, size) {
  for (let i = 0; i < count; i++) {
    fs.mkdirSync(path.join(dir, "data"), { recursive: true });
    fs.writeFileSync(path.join(dir, "data", `${i}.bin`), crypto.randomBytes(size));
  }
}

describe("sign-in and progress", () => {
  flow("pushes to a password-protected server through the sign-in dialog", "flow-sign-in-push", async (scratch, open) => {
    const served = path.join(scratch.root, "served");
    fs.mkdirSync(served);
    const bare = path.join(served, "project.git");
    scratch.git(served, "init", "-q", "--bare", bare);
    scratch.git(bare, "config", "http.receivepack", "true");
    const server = await startServer(served);
    try {
      const repo = scratch.makeRepo("pusher");
      scratch.git(repo, "remote", "add", "origin", server.url("project.git"));
      commitFile(scratch, repo, "new.txt", "new\n", "New work");
      const h = await open(repo);
      await h.click(sel("toolbar-push"));
      const pushed = async () => (await h.toastTitles()).some((t) => /^Pushed/.test(t));
      await signIn(h, pushed, "sign-in-dialog");
      await h.waitFor("the push", pushed, 30000);
      assert.equal(rev(scratch, bare, "main"), rev(scratch, repo, "HEAD"));
    } finally {
      server.stop();
    }
  });

  flow("shows a clone's progress in the clone dialog and cancels it without leaving a folder", "flow-clone-cancel", async (scratch, open) => {
    const source = scratch.makeRepo("big");
    randomFiles(source, 60, 48 * 1024);
    scratch.git(source, "add", "-A");
    scratch.git(source, "commit", "-q", "-m", "data");
    const served = path.join(scratch.root, "served");
    fs.mkdirSync(served);
    scratch.git(served, "clone", "-q", "--bare", source, path.join(served, "big.git"));
    const server = await startServer(served, 150 * 1024);
    try {
      const parent = path.join(scratch.root, "clones");
      const h = await open(source);
      await h.click(sel("clone-repository"));
      await h.type(sel("clone-url"), server.url("big.git"));
      await h.type(sel("clone-parent"), parent);
      await h.click(sel("clone-start"));
      const receiving = async () => h.exists(sel("operation-progress-percent"));
      await signIn(h, receiving);
      await h.waitFor("a percentage", receiving, 30000);
      await h.app.screenshot("clone-in-progress");
      await h.click(sel("operation-cancel"));
      await h.waitFor("the cancel", async () => (await h.toastTitles()).includes("Clone cancelled"), 20000);
      assert.equal(fs.existsSync(path.join(parent, "big")), false);
    } finally {
      server.stop();
    }
  });

  flow("pulls a diverged branch choosing rebase", "flow-pull-rebase", async (scratch, open) => {
    const remote = path.join(scratch.root, "origin.git");
    scratch.git(scratch.root, "init", "-q", "--bare", remote);
    const repo = scratch.makeRepo("mine");
    scratch.git(repo, "remote", "add", "origin", remote);
    scratch.git(repo, "push", "-q", "-u", "origin", "main");
    const other = path.join(scratch.root, "colleague");
    scratch.git(scratch.root, "clone", "-q", remote, other);
    commitFile(scratch, other, "theirs.txt", "theirs\n", "Their work");
    scratch.git(other, "push", "-q", "origin", "main");
    commitFile(scratch, repo, "mine.txt", "mine\n", "My work");
    scratch.git(repo, "fetch", "-q");
    const theirs = rev(scratch, other, "HEAD");

    const h = await open(repo);
    await h.waitFor("ahead and behind", async () => (await h.text(sel("ahead-behind")))?.includes("↑1 ↓1"), 15000);
    await h.click(sel("toolbar-pull"));
    await h.waitCss(sel("pull-dialog"));
    await h.click(sel("pull-mode-rebase"));
    await h.click(sel("modal-confirm"));
    await h.waitFor("the rebase", async () => (await h.toastTitles()).includes("Pulled"), 30000);
    assert.equal(rev(scratch, repo, "HEAD~1"), theirs);
    assert.equal(scratch.git(repo, "rev-list", "--merges", "--count", "HEAD").trim(), "0");
    await h.waitFor("ahead only", async () => (await h.text(sel("ahead-behind")))?.includes("↑1 ↓0"), 15000);
  });
});
