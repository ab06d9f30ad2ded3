// Page flows in the real window for what a diff shows: a merge commit against either parent,
// a staged rename and an untracked file in the changes lists, an image's two sides, and the
// side-by-side view with its changed words.

import { describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { commitFile, flow, rev, sel, write } from "./flows-helpers.mjs";

const rowOf = (sha) => `${sel("graph-row")}[data-sha="${sha}"]`;
const fileRow = (list, p) => `${sel(list)} ${sel("file-row")}[data-path="${p}"]`;
const count = (h, css) => h.app.driver.executeScript("return document.querySelectorAll(arguments[0]).length", css);
// The window's picture lags the page by a frame or two: wait for them before a screenshot.
const painted = (h) => h.app.driver.executeAsyncScript(
  "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));");
const texts = (h, css) => h.app.driver.executeScript("return [...document.querySelectorAll(arguments[0])].map((e) => e.innerText)", css);

// A real PNG: `size` square pixels, a disc of `disc` colour on `ground`.
function png(size, ground, disc) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const raw = Buffer.alloc(size * (size * 3 + 1));
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++) {
      const inside = (x - size / 2) ** 2 + (y - size / 2) ** 2 < (size / 3) ** 2;
      raw.set(inside ? disc : ground, y * (size * 3 + 1) + 1 + x * 3);
    }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

describe("content flows", () => {
  flow("shows a merge commit against its first parent and, on request, its second", "flow-merge-commit", async (scratch, open) => {
    const repo = scratch.makeRepo("merge", { files: { "f.txt": "1\n2\n3\n" } });
    scratch.git(repo, "checkout", "-q", "-b", "side");
    commitFile(scratch, repo, "f.txt", "1\nside\n3\n", "Side change");
    commitFile(scratch, repo, "side.txt", "from the side\n", "Side file");
    scratch.git(repo, "checkout", "-q", "main");
    commitFile(scratch, repo, "f.txt", "1\nmain\n3\n", "Main change");
    assert.throws(() => scratch.git(repo, "merge", "-q", "side"));
    write(repo, "f.txt", "1\nmain\n+side\n3\n");
    scratch.git(repo, "add", "f.txt");
    scratch.git(repo, "commit", "-q", "--no-edit");
    const merge = rev(scratch, repo, "HEAD");

    const h = await open(repo);
    await h.click(rowOf(merge));
    await h.waitCss(fileRow("commit-files", "side.txt"));
    assert.equal(await count(h, `${sel("commit-files")} ${sel("file-row")}`), 2);
    await h.click(fileRow("commit-files", "f.txt"));
    // Numbered from 1, the "+side" line's text as it is (not git's combined diff).
    await h.waitCss(`${sel("diff-line")}[data-new="3"][data-type="add"]`);
    assert.equal(await h.text(`${sel("diff-line")}[data-new="3"] .code`), "+side");
    assert.deepEqual(await texts(h, `${sel("diff-line")}[data-type="add"] .code`), ["+side"]);
    await painted(h);
    await h.app.screenshot("content-merge-commit");

    // Against the second parent: only f.txt changed, with "main" added in place of "side".
    const parents = await h.app.driver.findElements({ css: sel("merge-parent") });
    assert.equal(parents.length, 2);
    await parents[1].click();
    await h.waitFor("the second parent's files", async () => (await count(h, `${sel("commit-files")} ${sel("file-row")}`)) === 1);
    await h.waitCss(`${sel("diff-line")}[data-old="2"][data-type="delete"]`);
    assert.deepEqual(await texts(h, `${sel("diff-line")}[data-type="add"] .code`), ["main", "+side"]);
  });

  flow("lists a staged rename as old → new with its real change, and an untracked file as untracked", "flow-rename-untracked",
    async (scratch, open) => {
      const lines = Array.from({ length: 8 }, (_, i) => `line ${i + 1}`);
      const repo = scratch.makeRepo("rename", { files: { "old name.txt": lines.join("\n") + "\n" } });
      scratch.git(repo, "mv", "old name.txt", "new name.txt");
      write(repo, "new name.txt", lines.map((l, i) => (i === 4 ? "line 5, changed" : l)).join("\n") + "\n");
      scratch.git(repo, "add", "new name.txt");
      write(repo, "fresh.txt", "not tracked yet\n");

      const h = await open(repo);
      await h.waitCss(fileRow("staged-files", "new name.txt"));
      assert.match(await h.text(fileRow("staged-files", "new name.txt")), /old name\.txt/);
      assert.equal(await h.text(`${fileRow("staged-files", "new name.txt")} ${sel("file-status")}`), "R");
      assert.equal(await h.text(`${fileRow("unstaged-files", "fresh.txt")} ${sel("file-status")}`), "?");

      await h.click(fileRow("staged-files", "new name.txt"));
      await h.waitCss(sel("diff-renamed-from"));
      assert.match(await h.text(sel("diff-renamed-from")), /old name\.txt/);
      await h.waitFor("only the real change", async () => (await count(h, `${sel("diff-line")}[data-type="add"]`)) === 1);
      assert.equal(await count(h, `${sel("diff-line")}[data-type="delete"]`), 1);
      await painted(h);
      await h.app.screenshot("content-rename-untracked");
    });

  flow("shows an image's before and after side by side", "flow-image-diff", async (scratch, open) => {
    const repo = scratch.makeRepo("image", { files: { "README.md": "x\n" } });
    fs.writeFileSync(path.join(repo, "logo.png"), png(96, [40, 60, 90], [230, 170, 60]));
    scratch.git(repo, "add", "logo.png");
    scratch.git(repo, "commit", "-q", "-m", "Add logo");
    fs.writeFileSync(path.join(repo, "logo.png"), png(96, [40, 60, 90], [90, 200, 140]));

    const h = await open(repo);
    await h.waitCss(sel("image-compare"));
    assert.match(await h.text(sel("binary-summary")), /Image · \d+ bytes → \d+ bytes/);
    const loaded = async (side) => h.app.driver.executeScript(
      "const img = document.querySelector(arguments[0]); return !!img && img.complete && img.naturalWidth === 96 && img.src.startsWith('data:image/png;base64,');",
      `${sel(side)} img`);
    await h.waitFor("both sides drawn", async () => (await loaded("image-before")) && (await loaded("image-after")));
    await painted(h);
    await h.app.screenshot("content-image-diff");
  });

  flow("shows a diff side by side with changed words marked, and remembers it", "flow-side-by-side", async (scratch, open) => {
    const before = ["function total(items) {", "  let sum = 0;", "  for (const item of items) sum += item.price;",
      "  return sum;", "}"];
    const repo = scratch.makeRepo("split", { files: { "total.js": before.join("\n") + "\n" } });
    const after = [...before];
    after[2] = "  for (const item of items) sum += item.price * item.count;";
    after.splice(3, 0, "  // " + "a long explanation of the rounding rule ".repeat(6));
    write(repo, "total.js", after.join("\n") + "\n");

    const h = await open(repo);
    await h.waitCss(`${sel("diff-line")}[data-type="add"]`);
    // Changed words are marked in the unified view already.
    assert.deepEqual(await texts(h, `${sel("diff-line")}[data-type="add"] .word-changed`), [" * item.count"]);
    await h.click(sel("diff-split"));
    await h.waitCss(sel("split-row"));
    assert.deepEqual(await texts(h, `${sel("split-old")}[data-type="delete"] .code`), ["  for (const item of items) sum += item.price;"]);
    assert.equal(await count(h, `${sel("split-new")}[data-type="add"]`), 2);
    assert.deepEqual(await texts(h, `${sel("split-new")} .word-changed`), [" * item.count"]);
    assert.ok(await h.exists(sel("split-line-hint")));
    // Wrapping: no sideways scrolling.
    await h.click(sel("diff-wrap"));
    await h.waitFor("no sideways scroll", () => h.app.driver.executeScript(
      "const l = document.querySelector(arguments[0]); return !!l && l.classList.contains('wrap') && l.scrollWidth <= l.clientWidth;",
      sel("diff-lines")));
    await h.waitFor("the choice saved", () => {
      const saved = JSON.parse(fs.readFileSync(scratch.settingsPath, "utf8"));
      return saved.diff_layout === "split" && saved.diff_wrap === true;
    });
    await painted(h);
    await h.app.screenshot("content-side-by-side");
  });
});
