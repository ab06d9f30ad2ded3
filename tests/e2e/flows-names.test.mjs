// Page flow in the real window: a file whose name is not UTF-8 (a Latin-1 byte, as old tools
// wrote names) is listed with U+FFFD, its diff is shown, and staging and unstaging it change
// exactly that file, as git sees it byte for byte.

import { describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { flow, sel } from "./flows-helpers.mjs";

const name = Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x2e, 0x74, 0x78, 0x74]); // "caf\xe9.txt"

describe("names that are not UTF-8", () => {
  flow("a file named with a Latin-1 byte is shown, staged and unstaged", "flow-names", async (scratch, open) => {
    const repo = scratch.makeRepo("names");
    const file = Buffer.concat([Buffer.from(repo + path.sep), name]);
    fs.writeFileSync(file, "one\ntwo\n");
    scratch.git(repo, "add", "-A");
    scratch.git(repo, "commit", "-q", "-m", "Add the file");
    fs.writeFileSync(file, "one\ntwo\nthree\n");
    const staged = () => execFileSync("git", ["diff", "--cached", "--name-only", "-z"], { cwd: repo, env: scratch.gitEnv });

    const h = await open(repo);
    await h.waitCss(`${sel("diff-line")}[data-new="3"]`);
    assert.equal(await h.text(`${sel("unstaged-files")} ${sel("file-row")}`).then((t) => t.includes("caf\uFFFD.txt")), true);
    await h.app.screenshot("names-diff");

    await h.click(`${sel("unstaged-files")} ${sel("stage-file")}`);
    await h.waitFor("the file staged", () => staged().equals(Buffer.concat([name, Buffer.from([0])])));
    await h.waitCss(`${sel("staged-files")} ${sel("file-row")}`);
    await h.click(`${sel("staged-files")} ${sel("unstage-file")}`);
    await h.waitFor("the file unstaged", () => staged().length === 0);
    await h.waitCss(`${sel("unstaged-files")} ${sel("file-row")}`);
  });
});
