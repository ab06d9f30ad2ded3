// A repository whose own configuration and hooks name programs: it opens as usual with a bar
// that lists them as off, and trusting it (after a confirmation) removes the bar.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launchApp, makeScratch } from "./harness.mjs";
import { flow, helpers, sel } from "./flows-helpers.mjs";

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

  it("a submodule's programs count; trusted, a program added later is named as new (light and dark)", async () => {
    const scratch = makeScratch();
    const apps = [];
    const open = async (repo, theme, shot) => {
      // The decisions the engine kept stay in the file.
      const kept = fs.existsSync(scratch.settingsPath) ? JSON.parse(fs.readFileSync(scratch.settingsPath, "utf8")) : {};
      scratch.writeSettings({ ...kept, open_tabs: [repo], active_tab: repo, theme });
      const app = await launchApp({ scratch });
      apps.push({ app, shot });
      const h = helpers(app);
      await h.waitCss(sel("repo-header"), 20000);
      return h;
    };
    try {
      const source = scratch.makeRepo("library", { files: { "lib.txt": "lib\n" } });
      const repo = scratch.makeRepo("project", { files: { "a.txt": "a\n" } });
      scratch.git(repo, "-c", "protocol.file.allow=always", "submodule", "add", "-q", source, "lib");
      scratch.git(repo, "commit", "-q", "-m", "with lib");
      scratch.git(repo, "config", "-f", ".git/modules/lib/config", "core.fsmonitor", "/nowhere/lib-monitor");

      let h = await open(repo, "light", "flow-trust-inner-trusted");
      await h.waitCss(sel("trust-bar"));
      assert.match(await h.text(sel("trust-summary")), /a file system monitor\), in a repository inside it\./);
      await h.click(sel("trust-details"));
      await h.waitCss(sel("trust-reasons"));
      assert.match(await h.text(sel("trust-reasons")), /in lib/);
      await h.app.screenshot("flow-trust-inner-light");
      await h.click(sel("trust-repository"));
      await h.waitCss(sel("trust-dialog"));
      await h.click(`${sel("trust-dialog")} ${sel("modal-confirm")}`);
      await h.waitGone(sel("trust-bar"));
      await apps[0].app.quit();
      apps.shift();

      // A hook the user never saw appears after the decision.
      const hook = path.join(repo, ".git", "hooks", "post-checkout");
      fs.writeFileSync(hook, "#!/bin/sh\nexit 0\n", { mode: 0o755 });
      h = await open(repo, "dark", "flow-trust-new-dark");
      await h.waitCss(sel("trust-bar"));
      assert.match(await h.text(sel("trust-new-summary")), /hook post-checkout/);
      await h.click(sel("trust-details"));
      await h.waitCss(sel("trust-new"));
      assert.equal((await h.app.driver.findElements({ css: sel("trust-new") })).length, 1);
    } finally {
      for (const { app, shot } of apps) {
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

  flow("a partial clone whose reads need contents it lacks says so and fetches them once on request", "flow-trust-missing", async (scratch, open) => {
    const source = scratch.makeRepo("served", { files: { "a.txt": "a\n", "b.txt": "b\n" } });
    scratch.git(source, "config", "uploadpack.allowFilter", "true");
    const repo = path.join(scratch.root, "partial");
    scratch.git(scratch.root, "clone", "-q", "--filter=blob:none", "--no-checkout", `file://${source}`, repo);
    scratch.git(repo, "read-tree", "HEAD");
    fs.writeFileSync(path.join(repo, "a.txt"), "a changed\n");
    scratch.git(repo, "config", "core.fsmonitor", "/nowhere/monitor");

    const h = await open(repo);
    await h.waitCss(sel("trust-bar"));
    // A file's diff needs its old contents, which the clone lacks: the read fails and says why, and
    // the bar then names the missing contents.
    await h.click(`${sel("unstaged-files")} ${sel("file-row")}`);
    await h.waitCss(sel("toast"));
    await h.waitCss(sel("trust-missing"));
    await h.app.screenshot("flow-trust-missing-bar");
    await h.click(sel("trust-fetch-missing"));
    await h.waitGone(sel("trust-missing"));
    await h.waitCss(sel("trust-bar"));
  });
});
