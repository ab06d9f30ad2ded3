// The window's hand-offs to the desktop go through the desktop's own launcher, and never to
// Quorvel itself: here the desktop has made Quorvel the default program for folders and text
// files (as a package that claimed folders once did), and a file manager and a text editor are
// installed beside it. The toolbar's Folder button, "Show in folder" and "Open file" must reach
// the file manager and the editor, each with the right path.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { launchApp, makeScratch } from "./harness.mjs";
import { helpers, sel } from "./flows-helpers.mjs";

// A desktop with its own applications folder and default-program choices, and two programs that
// write what they were asked to open into files.
function desktopWithQuorvelAsDefault(scratch) {
  const data = path.join(scratch.root, "xdg-data");
  const config = path.join(scratch.root, "xdg-config");
  const applications = path.join(data, "applications");
  fs.mkdirSync(applications, { recursive: true });
  fs.mkdirSync(config, { recursive: true });
  const recorder = (name) => {
    const script = path.join(scratch.root, `${name}.sh`);
    fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${path.join(scratch.root, name)}.log'\n`, { mode: 0o755 });
    return script;
  };
  const entry = (id, name, exec, types) =>
    fs.writeFileSync(path.join(applications, `${id}.desktop`),
      `[Desktop Entry]\nType=Application\nName=${name}\nExec=${exec} %F\nMimeType=${types.join(";")};\n`);
  entry("org.quorvel.Quorvel", "Quorvel", "/bin/false", ["inode/directory", "text/plain"]);
  entry("test-files", "Files", recorder("files"), ["inode/directory"]);
  entry("test-editor", "Editor", recorder("editor"), ["text/plain"]);
  // The index every desktop keeps of its applications' types (a package's trigger updates it).
  execFileSync("update-desktop-database", [applications]);
  fs.writeFileSync(path.join(config, "mimeapps.list"),
    "[Default Applications]\ninode/directory=org.quorvel.Quorvel.desktop\ntext/plain=org.quorvel.Quorvel.desktop\n" +
    "[Added Associations]\ninode/directory=test-files.desktop;\ntext/plain=test-editor.desktop;\n");
  const opened = (name) => {
    try {
      return fs.readFileSync(path.join(scratch.root, `${name}.log`), "utf8").split("\n").filter(Boolean);
    } catch {
      return [];
    }
  };
  return { env: { XDG_DATA_HOME: data, XDG_CONFIG_HOME: config }, opened };
}

describe("hand-offs to the desktop", () => {
  it("opens folders in the file manager and files in their program, never in Quorvel", async () => {
    const scratch = makeScratch();
    let app;
    try {
      const repo = scratch.makeRepo("handoffs", { files: { "docs/notes.txt": "notes\n" } });
      fs.writeFileSync(path.join(repo, "docs", "notes.txt"), "notes, edited\n");
      const desktop = desktopWithQuorvelAsDefault(scratch);
      scratch.writeSettings({ open_tabs: [repo], active_tab: repo });
      app = await launchApp({ scratch, env: desktop.env });
      const h = helpers(app);
      await h.waitCss(sel("repo-header"), 20000);

      await h.click(sel("toolbar-folder"));
      await h.waitFor("the file manager to open the repository", () => desktop.opened("files").length === 1);
      assert.deepEqual(desktop.opened("files"), [repo]);

      // No file manager answers org.freedesktop.FileManager1 on this bus, so the folder that holds
      // the file opens in the folder program.
      const row = await h.waitCss(`${sel("unstaged-files")} ${sel("file-row")}[data-path="docs/notes.txt"]`);
      await app.driver.actions().contextClick(row).perform();
      await h.menu("menu-show-in-folder");
      await h.waitFor("the file manager to open the file's folder", () => desktop.opened("files").length === 2);
      assert.equal(desktop.opened("files")[1], path.join(repo, "docs"));

      await app.driver.actions().contextClick(row).perform();
      await h.menu("menu-open-file");
      await h.waitFor("the editor to open the file", () => desktop.opened("editor").length === 1);
      assert.deepEqual(desktop.opened("editor"), [path.join(repo, "docs", "notes.txt")]);
      await app.screenshot("desktop-handoffs");
    } finally {
      await app?.quit();
      scratch.cleanup();
    }
  });
});

describe("a desktop without git", () => {
  it("says git is not installed and how to install it, not that the folder is no repository", async () => {
    const scratch = makeScratch();
    let app;
    try {
      const repo = scratch.makeRepo("no-git");
      const bin = path.join(scratch.root, "bin-without-git");
      fs.mkdirSync(bin);
      scratch.writeSettings({ open_tabs: [repo], active_tab: repo });
      app = await launchApp({ scratch, env: { PATH: bin } });
      const h = helpers(app);
      await h.waitCss(sel("git-missing"), 20000);
      assert.match(await h.text(sel("not-a-repo")), /Git is not installed/);
      assert.match(await h.text(sel("git-missing")), /sudo apt install git/);
      await app.screenshot("git-missing");
      scratch.git(repo, "status"); // the repository itself is fine
    } finally {
      await app?.quit();
      scratch.cleanup();
    }
  });
});
