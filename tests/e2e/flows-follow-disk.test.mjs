// The window follows the disk: a file written by another program appears in the changes list,
// and a commit made in a terminal in the graph, with no key pressed and the window's focus
// never changed (the refresh on focus plays no part).

import { describe } from "node:test";
import assert from "node:assert/strict";
import { commitFile, flow, rev, sel, write } from "./flows-helpers.mjs";

async function pointerClick(h, css) {
  const el = await h.waitCss(css);
  await h.app.driver.actions().move({ origin: el }).press().release().perform();
}

async function theme(h, name) {
  await pointerClick(h, sel("theme-menu"));
  await pointerClick(h, `${sel("context-menu")} ${sel(`theme-${name}`)}`);
  await h.waitFor(`the ${name} theme`, async () =>
    (await h.app.driver.executeScript("return document.documentElement.dataset.theme;")) === name);
}

const fileRow = (list, name) => `${sel(list)} ${sel("file-row")}[data-path="${name}"]`;

describe("following the disk", () => {
  flow("an outside edit and an outside commit show by themselves", "flow-follow-disk", async (scratch, open) => {
    const repo = scratch.makeRepo("follow", { files: { "a.txt": "a\n" } });
    write(repo, "a.txt", "a changed\n");
    const h = await open(repo);
    await h.waitCss(fileRow("unstaged-files", "a.txt"));
    const focusBefore = await h.app.driver.executeScript("return document.hasFocus();");

    write(repo, "written elsewhere.txt", "from an editor\n");
    await h.waitCss(fileRow("unstaged-files", "written elsewhere.txt"), 5000);

    commitFile(scratch, repo, "b.txt", "b\n", "Committed in a terminal");
    const sha = rev(scratch, repo, "HEAD");
    await h.waitCss(`${sel("graph-row")}[data-sha="${sha}"]`, 5000);
    assert.equal(await h.app.driver.executeScript("return document.hasFocus();"), focusBefore);
    // Seen in both themes once the checks are done (the theme menu takes the focus).
    await theme(h, "light");
    await h.app.screenshot("follow-disk-light");
    await theme(h, "dark");
    await h.app.screenshot("follow-disk-dark");
  });
});
