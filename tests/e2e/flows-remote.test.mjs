// Page flows with other repositories: pushing a new branch to a local bare remote, cloning.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { By } from "./harness.mjs";
import { commitFile, flow, sel } from "./flows-helpers.mjs";

describe("remotes", () => {
  flow("pushes a new branch to a bare remote, which sets its upstream, and shows the remote badge", "flow-push", async (scratch, open) => {
    const remote = path.join(scratch.root, "origin.git");
    scratch.git(scratch.root, "init", "-q", "--bare", remote);
    const repo = scratch.makeRepo("pusher");
    scratch.git(repo, "remote", "add", "origin", remote);
    scratch.git(repo, "push", "-q", "-u", "origin", "main");
    scratch.git(repo, "checkout", "-q", "-b", "feature/push");
    commitFile(scratch, repo, "new.txt", "new\n", "New work");

    const h = await open(repo);
    await h.click(sel("toolbar-push"));
    await h.waitCss(`${sel("ref-badge")}[data-ref-type="remote"][data-name="origin/feature/push"]`, 20000);
    assert.equal(scratch.git(repo, "config", "branch.feature/push.remote").trim(), "origin");
    assert.ok((await h.toastTitles()).some((t) => /upstream/i.test(t)), "the message says the upstream was set");
  });

  flow("a failed pull's message goes once a later pull succeeds", "flow-pull-failure-cleared", async (scratch, open) => {
    const remote = path.join(scratch.root, "origin.git");
    scratch.git(scratch.root, "init", "-q", "--bare", remote);
    const repo = scratch.makeRepo("puller");
    scratch.git(repo, "remote", "add", "origin", remote);
    scratch.git(repo, "push", "-q", "-u", "origin", "main");
    // The remote's folder is moved away: the first pull fails.
    const moved = path.join(scratch.root, "moved.git");
    fs.renameSync(remote, moved);

    const h = await open(repo);
    const pull = async () => {
      await h.click(sel("toolbar-pull"));
      await h.waitCss(sel("pull-dialog"));
      await h.click(sel("modal-confirm"));
    };
    await pull();
    await h.waitCss(`${sel("toast")}[data-kind="error"]`, 20000);
    fs.renameSync(moved, remote);
    await pull();
    await h.waitFor("the pull's success", async () => (await h.exists(`${sel("toast")}[data-kind="success"]`)), 20000);
    assert.equal(await h.exists(`${sel("toast")}[data-kind="error"]`), false);
  });

  flow("clones a repository into a new tab after testing the connection", "flow-clone", async (scratch, open) => {
    const source = scratch.makeRepo("source", { files: { "hello.txt": "hi\n" } });
    const remote = path.join(scratch.root, "shared-project.git");
    scratch.git(scratch.root, "clone", "-q", "--bare", source, remote);
    const parent = path.join(scratch.root, "clones");

    const h = await open(source);
    await h.click(sel("clone-repository"));
    await h.waitCss(sel("clone-dialog"));
    await h.type(sel("clone-url"), remote);
    await h.waitFor("the derived name", async () =>
      h.app.driver.executeScript(`return document.querySelector('[data-testid="clone-name"]').value === "shared-project";`));
    await h.type(sel("clone-parent"), parent);
    await h.click(sel("clone-test"));
    await h.waitCss(`${sel("clone-test-result")}[data-ok="true"]`);
    await h.click(sel("clone-start"));
    await h.waitGone(sel("clone-dialog"), 30000);
    const cloned = path.join(parent, "shared-project");
    await h.waitCss(`${sel("repo-view")}[data-path="${cloned}"]`);
    await h.waitFor("two tabs", async () => (await h.app.driver.findElements(By.css(sel("tab")))).length === 2);
    assert.equal(fs.readFileSync(path.join(cloned, "hello.txt"), "utf8"), "hi\n");
  });

  // The page knows this refusal by the engine's outcome code (remote_ahead), not by its words: the
  // dialog asks what to do, shows git's own text once, and pulling from it brings the remote's
  // commit in.
  flow("a push the remote is ahead of asks whether to pull, and the pull brings their commit", "flow-push-remote-ahead", async (scratch, open) => {
    const remote = path.join(scratch.root, "origin.git");
    scratch.git(scratch.root, "init", "-q", "--bare", remote);
    const repo = scratch.makeRepo("ahead", { files: { "a.txt": "a\n" } });
    scratch.git(repo, "remote", "add", "origin", remote);
    scratch.git(repo, "push", "-q", "-u", "origin", "main");
    commitFile(scratch, repo, "a.txt", "theirs\n", "Their change");
    const theirs = scratch.git(repo, "rev-parse", "HEAD").trim();
    scratch.git(repo, "push", "-q", "origin", "main");
    scratch.git(repo, "reset", "-q", "--hard", "HEAD~1");
    commitFile(scratch, repo, "b.txt", "ours\n", "Our change");

    const h = await open(repo);
    await h.click(sel("toolbar-push"));
    await h.waitCss(sel("push-rejected-dialog"), 20000);
    const shown = await h.text(sel("push-rejected-dialog"));
    assert.match(shown, /\[rejected\]/, "git's own text is shown");
    assert.equal(shown.split("The remote has commits that this branch does not have.").length - 1, 0,
      "the engine's sentence travels beside git's text, not inside it");
    await h.click(sel("modal-confirm"));
    await h.waitCss(sel("pull-modes"), 10000);
    await h.click(sel("modal-confirm"));
    const pulled = () => {
      try {
        scratch.git(repo, "merge-base", "--is-ancestor", theirs, "HEAD");
        return true;
      } catch {
        return false;
      }
    };
    await h.waitFor("their commit in the branch", async () => pulled(), 20000);
  });
});
