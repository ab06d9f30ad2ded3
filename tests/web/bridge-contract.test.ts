import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { operations, ParamDecl } from "../../web/src/bridge";

// The page's typed client and the bridge's operation table are declared apart (TypeScript and
// C++); this holds them to each other: every operation on either side, every parameter's name,
// kind, default and allowed values (a mode's names), and the kind of its answer. The bridge
// describes its own table (`--describe`), from each operation's one declaration.

interface Described {
  name: string;
  params: { name: string; kind: string; default?: unknown; one_of?: string[] }[];
  // From the operation's declaration (operation_declaration.hpp); absent for one still
  // registered the older way.
  result?: string;
  outcomes?: string[];
  undo?: string;
  code?: string;
  recorded: boolean;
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
    if (op.result !== undefined && op.result !== declared.result) {
      differences.push(`${op.name}: the bridge answers ${op.result}, web/src/bridge.ts declares ${declared.result}`);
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
  const listedIn = new Map<string, string[]>();
  const problems: string[] = [];
  for (const row of section.split("\n").filter((line) => line.startsWith("| `"))) {
    const [names, files] = row.split("|").slice(1, 3);
    const rowFiles = [...files.matchAll(/`([^`]+)`/g)].map(([, file]) => file);
    for (const [, name] of names.matchAll(/`([a-z_]+)`/g)) {
      listed.set(name, (listed.get(name) ?? 0) + 1);
      listedIn.set(name, rowFiles);
    }
    for (const [, file] of files.matchAll(/`([^`]+)`/g)) {
      if (!file.includes("<") && !fs.existsSync(file)) problems.push(`${file} (listed for ${names.trim()}) does not exist`);
    }
  }
  for (const op of describeBridge()) {
    const times = listed.get(op.name) ?? 0;
    if (times !== 1) problems.push(`${op.name} is listed ${times} times`);
    const files = listedIn.get(op.name) ?? [];
    if (op.code && times === 1 && !files.includes(op.code)) problems.push(`${op.name} is declared in ${op.code}, listed in ${files.join(", ")}`);
  }
  assert.deepEqual(problems, []);
});

// The codes an operation declares it can report are the codes the page knows how to tell apart.
test("every outcome an operation declares is one the page's client names", () => {
  const source = fs.readFileSync("web/src/bridge.ts", "utf8");
  const union = /export type Outcome =([^;]*);/.exec(source)?.[1] ?? "";
  const known = new Set([...union.matchAll(/"([a-z_]+)"/g)].map(([, code]) => code));
  assert.ok(known.has("conflicts"), "the Outcome union is read from web/src/bridge.ts");
  const unknown = describeBridge().flatMap((op) => (op.outcomes ?? []).filter((o) => !known.has(o)).map((o) => `${op.name}: ${o}`));
  assert.deepEqual(unknown, []);
});

const ENGINE_NAMES: Record<string, string> = { fetch: "fetch_repo", pull: "pull_repo", push: "push_repo", stash: "stash_save" };

// Each declared operation says what undoing it means, and only a change is written to the undo
// journal; the file it names is where its code is.
test("each declared operation says what undo means and where its code is, a function of its own name", () => {
  const problems: string[] = [];
  for (const op of describeBridge().filter((d) => d.result !== undefined)) {
    if (!op.undo) problems.push(`${op.name}: says nothing of undo`);
    if (!op.code || !fs.existsSync(op.code)) problems.push(`${op.name}: its code, ${op.code}, does not exist`);
    // The function has the operation's name; four keep the names the first version gave them.
    else if (!fs.readFileSync(op.code, "utf8").includes(`${ENGINE_NAMES[op.name] ?? op.name}(`)) {
      problems.push(`${op.name}: ${op.code} has no function ${ENGINE_NAMES[op.name] ?? op.name}`);
    }
  }
  assert.deepEqual(problems, []);
});

// The page reaches an operation only through the typed client: no call by an operation's name.
test("no page code calls an operation by its name", () => {
  const names = new Set(describeBridge().map((op) => op.name));
  const problems: string[] = [];
  const walk = (dir: string): string[] =>
    fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? walk(path.join(dir, e.name)) : [path.join(dir, e.name)]));
  for (const file of walk("web/src").filter((f) => /\.tsx?$/.test(f) && !f.endsWith(path.join("web", "src", "bridge.ts")))) {
    const text = fs.readFileSync(file, "utf8");
    if (/\bquorvel\s*[?!]?\.\s*(call|start)\b|\bbridgeReady\b/.test(text)) problems.push(`${file}: talks to the native bridge itself`);
    for (const [call, name] of text.matchAll(/\b(?:runWatched|startCall|call|start)\s*(?:<[^>]*>)?\(([^()]*)\)/g)) {
      for (const [, literal] of name.matchAll(/"([a-z_]+)"/g)) if (names.has(literal)) problems.push(`${file}: ${call}`);
    }
  }
  assert.deepEqual(problems, []);
});

// ARCHITECTURE.md is held to the code: every file it names exists (relative to the repository,
// web/src/, git_engine/ or app/; `<platform>` and `{a,b}` stand for their expansions), and what
// it says of git's command line holds: only run_git.cpp and the guard's own look build one.
test("every file ARCHITECTURE.md names exists, and no other engine file builds a git command line", () => {
  const text = fs.readFileSync("ARCHITECTURE.md", "utf8");
  const problems: string[] = [];
  const roots = ["", "web/src/", "web/", "git_engine/", "app/", "tests/"];
  const expand = (name: string): string[] => {
    const set = /\{([^}]*)\}/.exec(name);
    if (set) return set[1].split(",").flatMap((part) => expand(name.replace(set[0], part)));
    return [name];
  };
  for (const [, name] of text.matchAll(/`([A-Za-z0-9_./{},<>-]+\.(?:ts|tsx|cpp|hpp|mjs|css|py|json|sh))`/g)) {
    if (name.includes("<") || name.startsWith("*")) continue;
    for (const file of expand(name)) {
      if (!roots.some((root) => fs.existsSync(path.join(root, file)))) problems.push(`${file} is named but does not exist`);
    }
  }
  for (const file of fs.readdirSync("git_engine").filter((f) => f.endsWith(".cpp"))) {
    if (file === "run_git.cpp" || file === "repository_guard.cpp") continue;
    if (fs.readFileSync(path.join("git_engine", file), "utf8").includes("git_command_prefix(")) {
      problems.push(`git_engine/${file} builds its own git command line`);
    }
  }
  assert.deepEqual(problems, []);
});
