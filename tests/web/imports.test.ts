import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

// The page's modules form layers (logic, state, actions, dialogs, menus, components); an import
// cycle between two of them means one of them does another's job.
const root = path.resolve("web/src");

function modules(dir: string): string[] {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    return e.isDirectory() ? modules(p) : /\.tsx?$/.test(e.name) ? [p] : [];
  });
}

function importsOf(file: string): string[] {
  const text = fs.readFileSync(file, "utf8");
  const found: string[] = [];
  for (const m of text.matchAll(/^(?:import|export)\s[^"']*?from\s+["'](\.[^"']+)["']/gm)) {
    const base = path.resolve(path.dirname(file), m[1]);
    const target = [`${base}.ts`, `${base}.tsx`].find((p) => fs.existsSync(p));
    if (target) found.push(target);
  }
  return found;
}

test("the page's modules import each other without a cycle", () => {
  const files = modules(root);
  assert.ok(files.length > 20, `found the page's sources under ${root}`);
  const graph = new Map(files.map((f) => [f, importsOf(f)]));
  const done = new Set<string>();
  const cycles: string[] = [];
  const visit = (file: string, stack: string[]) => {
    if (stack.includes(file)) {
      cycles.push([...stack.slice(stack.indexOf(file)), file].map((f) => path.relative(root, f)).join(" -> "));
      return;
    }
    if (done.has(file)) return;
    for (const next of graph.get(file) ?? []) visit(next, [...stack, file]);
    done.add(file);
  };
  for (const f of files) visit(f, []);
  assert.deepEqual(cycles, []);
});
