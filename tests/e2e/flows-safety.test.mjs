// Files the diff cannot show as text: a binary file and one too large to show are named as
// such, with a way to open them in their own program.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { flow, sel } from "./flows-helpers.mjs";

describe("files the diff does not show", () => {
  flow("says a file is binary or too large, and offers to open it outside", "flow-diff-not-shown", async (scratch, open) => {
    const repo = scratch.makeRepo("not-shown", { files: { "a.txt": "a\n" } });
    fs.writeFileSync(path.join(repo, "data.bin"), Buffer.from([0, 1, 2, 3, 0, 255]));
    fs.writeFileSync(path.join(repo, "huge.log"), "a log line\n".repeat(600000));

    const h = await open(repo);
    const row = (name) => `${sel("unstaged-files")} ${sel("file-row")}[data-path="${name}"]`;
    await h.click(row("data.bin"));
    await h.waitFor("the binary notice", async () => /binary file/i.test(await h.text(sel("diff-not-shown")).catch(() => "")));
    await h.click(row("huge.log"));
    await h.waitFor("the size notice", async () => /too large to show here \(6\.3 MB\)/.test(await h.text(sel("diff-not-shown")).catch(() => "")));
    await h.waitCss(sel("diff-open-outside"));
    assert.equal(await h.app.driver.executeScript(`return document.querySelectorAll('[data-testid="diff-line"]').length;`), 0);
  });
});
