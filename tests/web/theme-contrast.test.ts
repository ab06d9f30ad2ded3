import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

// Both themes keep text readable: every text colour against every surface it is drawn on meets
// WCAG AA (4.5:1), computed from the variables in styles/themes.css, translucent surfaces laid
// over the background they sit on.
const css = fs.readFileSync(path.resolve("web/styles/themes.css"), "utf8");

type RGBA = [number, number, number, number];

function block(selector: string): Record<string, string> {
  const start = css.indexOf(`${selector} {`);
  assert.ok(start >= 0, `themes.css has ${selector}`);
  const body = css.slice(start, css.indexOf("}", start));
  const vars: Record<string, string> = {};
  for (const m of body.matchAll(/--([\w-]+):\s*([^;]+);/g)) vars[m[1]] = m[2].trim();
  return vars;
}

function parse(value: string): RGBA {
  const hex = /^#([0-9a-f]{6})$/i.exec(value);
  if (hex) {
    const n = parseInt(hex[1], 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255, 1];
  }
  const rgba = /^rgba\(([^)]+)\)$/.exec(value);
  if (rgba) {
    const [r, g, b, a] = rgba[1].split(",").map((x) => Number(x.trim()));
    return [r, g, b, a];
  }
  throw new Error(`not a colour this test reads: ${value}`);
}

function over(top: RGBA, below: RGBA): RGBA {
  const a = top[3];
  return [0, 1, 2].map((i) => top[i] * a + below[i] * (1 - a)).concat(1) as RGBA;
}

function luminance([r, g, b]: RGBA): number {
  const lin = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

function contrast(a: RGBA, b: RGBA): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const surfaces = ["bg", "bg-deep", "panel", "panel-2", "popover"];
const lanes = Array.from({ length: 10 }, (_, i) => `lane-${i}`);
// [text, surface (a translucent one is laid over the background)]
const pairs: [string, string][] = [
  ...["text", "text-strong", "muted", "faint", "accent", "success", "danger", "warn", "danger-text"].flatMap((t) =>
    surfaces.map((s): [string, string] => [t, s])),
  ...["text", "text-strong", "muted"].flatMap((t) => ["selected", "selected-strong", "hover", "raised"].map((s): [string, string] => [t, s])),
  ...lanes.map((l): [string, string] => [l, "bg"]),
  ["add-text", "add-bg"], ["del-text", "del-bg"],
  ["add-gutter-text", "add-gutter-bg"], ["del-gutter-text", "del-gutter-bg"],
  ["hunk-text", "hunk-bg"], ["hunk-gutter-text", "hunk-bg"], ["hunk-btn-text", "hunk-btn-bg"],
  ["selected-gutter-text", "selected-gutter-bg"],
  ["on-accent", "accent-strong"], ["on-accent", "accent-hover"], ["on-accent", "danger-strong"], ["on-warn", "warn"],
  ["on-danger", "danger"], ["on-badge", "lane-0"],
  ["accent-text", "bg"], ["tag-text", "bg"], ["stash-text", "bg"], ["ref-remote-text", "bg"],
];

for (const theme of ["dark", "light"]) {
  test(`the ${theme} theme's text meets 4.5:1 on the surfaces it is drawn on`, () => {
    const dark = block(":root");
    const vars = theme === "dark" ? dark : { ...dark, ...block(':root[data-theme="light"]') };
    const bg = parse(vars.bg);
    const failures: string[] = [];
    for (const [text, surface] of pairs) {
      assert.ok(vars[text] && vars[surface], `--${text} and --${surface} are defined`);
      const ratio = contrast(over(parse(vars[text]), bg), over(parse(vars[surface]), bg));
      if (ratio < 4.5) failures.push(`--${text} on --${surface}: ${ratio.toFixed(2)}`);
    }
    assert.deepEqual(failures, []);
  });
}

test("the light theme sets every variable the dark one does", () => {
  const dark = Object.keys(block(":root")).filter((k) => !["mono", "radius"].includes(k));
  const light = block(':root[data-theme="light"]');
  assert.deepEqual(dark.filter((k) => !(k in light)), []);
});
