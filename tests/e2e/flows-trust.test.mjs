// A repository whose own configuration and hooks name programs: it opens as usual with a bar
// that lists them as off, and trusting it (after a confirmation) removes the bar.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { flow, sel } from "./flows-helpers.mjs";

describe("repository trust", () => {
  flow("an untrusted repository opens with a bar; trusting it after a confirmation removes the bar", "flow-trust", async (scratch, open) => {
    const repo = scratch.makeRepo("received", { files: { "a.txt": "a\n" } });
    scratch.git(repo, "config", "core.fsmonitor", "/nowhere/monitor");
    scratch.git(repo, "config", "filter.crypt.clean", "/nowhere/clean");
    scratch.git(repo, "config", "diff.bin.textconv", "/nowhere/textconv");
    const hook = path.join(repo, ".git", "hooks", "pre-commit");
    fs.mkdirSync(path.dirname(hook), { recursive: true });
    fs.writeFileSync(hook, "#!/bin/sh\nexit 0\n", { mode: 0o755 });

    const h = await open(repo);
    await h.waitCss(sel("trust-bar"));
    await h.waitCss(sel("repo-name"));
    assert.match(await h.text(sel("trust-summary")), /4 programs \(a file system monitor, filters, diff drivers, hooks\)/);
    await h.click(sel("trust-details"));
    await h.waitCss(sel("trust-reasons"));
    assert.match(await h.text(sel("trust-reasons")), /filter\.crypt\.clean/);
    await h.app.screenshot("flow-trust-bar");

    await h.click(sel("trust-repository"));
    await h.waitCss(sel("trust-dialog"));
    await h.app.screenshot("flow-trust-dialog");
    await h.click(`${sel("trust-dialog")} ${sel("modal-confirm")}`);
    await h.waitGone(sel("trust-bar"));
  });
});
