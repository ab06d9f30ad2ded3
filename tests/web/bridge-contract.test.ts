import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { operations, ParamDecl } from "../../web/src/bridge";

// The page's typed client and the bridge's operation table are declared apart (TypeScript and
// C++); this holds them to each other: every operation on either side, every parameter's name,
// kind, default and allowed values. The bridge describes its own table (`--describe`).

interface Described {
  name: string;
  params: { name: string; kind: string; default?: unknown; one_of?: string[] }[];
}

function describeBridge(): Described[] {
  const program = path.resolve(process.env.QUORVEL_BUILD_DIR ?? "build", "app", "quorvel-bridge");
  assert.ok(fs.existsSync(program), `${program} is built (scripts/build) before the page tests run`);
  return JSON.parse(execFileSync(program, ["--describe"], { encoding: "utf8" }));
}

const shape = (p: ParamDecl | Described["params"][number]) => ({
  name: p.name,
  kind: p.kind,
  ...("default" in p && p.default !== undefined ? { default: p.default } : {}),
  ...(p.one_of ? { one_of: [...p.one_of] } : {}),
});

test("the page's client declares exactly the bridge's operations, with the same parameters", () => {
  const bridge = describeBridge();
  const page = Object.values(operations);
  assert.ok(bridge.length > 0);
  const differences: string[] = [];
  for (const op of bridge) {
    const declared = page.find((d) => d.name === op.name);
    if (!declared) {
      differences.push(`${op.name}: served by the bridge, missing from web/src/bridge.ts`);
      continue;
    }
    const want = op.params.map(shape);
    const have = declared.params.map(shape);
    if (JSON.stringify(have) !== JSON.stringify(want)) {
      differences.push(`${op.name}: the bridge takes ${JSON.stringify(want)}\n  web/src/bridge.ts declares ${JSON.stringify(have)}`);
    }
  }
  for (const d of page) {
    if (!bridge.some((op) => op.name === d.name)) differences.push(`${d.name}: declared in web/src/bridge.ts, unknown to the bridge`);
  }
  const names = page.map((d) => d.name);
  for (const n of names.filter((n, i) => names.indexOf(n) !== i)) differences.push(`${n}: declared twice in web/src/bridge.ts`);
  assert.deepEqual(differences, []);
});

// A newcomer finds an operation's code from its name through ARCHITECTURE.md's list.
test("ARCHITECTURE.md lists every operation once, in a file that exists", () => {
  const text = fs.readFileSync("ARCHITECTURE.md", "utf8");
  const section = text.split("## Where each operation lives")[1]?.split("\n## ")[0] ?? "";
  assert.ok(section, "ARCHITECTURE.md has a section \"Where each operation lives\"");
  const listed = new Map<string, number>();
  const problems: string[] = [];
  for (const row of section.split("\n").filter((line) => line.startsWith("| `"))) {
    const [names, files] = row.split("|").slice(1, 3);
    for (const [, name] of names.matchAll(/`([a-z_]+)`/g)) listed.set(name, (listed.get(name) ?? 0) + 1);
    for (const [, file] of files.matchAll(/`([^`]+)`/g)) {
      if (!file.includes("<") && !fs.existsSync(file)) problems.push(`${file} (listed for ${names.trim()}) does not exist`);
    }
  }
  for (const op of describeBridge()) {
    const times = listed.get(op.name) ?? 0;
    if (times !== 1) problems.push(`${op.name} is listed ${times} times`);
  }
  assert.deepEqual(problems, []);
});
