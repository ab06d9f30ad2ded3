import { test } from "node:test";
import assert from "node:assert/strict";
import { bindingFor, KEYMAP, keysOf, KeyPress } from "../../web/src/keymap";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({ key, ctrl: false, shift: false, typing: false, inCommitBox: false, ...mods });
const ctrl = (key: string, mods: Partial<KeyPress> = {}) => press(key, { ctrl: true, ...mods });
const idle = { overlayOpen: false, hasRepo: true };

test("each key press triggers the one command it is listed for", () => {
  const cases: [KeyPress, string | undefined][] = [
    [press("F5"), "refresh"],
    [ctrl("r"), "refresh"],
    [ctrl("o"), "open"],
    [ctrl("O", { shift: true }), "clone"], // not also "open"
    [ctrl("Enter"), "commit"],
    [ctrl("Enter", { shift: true }), "commitAndPush"],
    [ctrl("s"), "stageSelected"],
    [ctrl("S", { shift: true }), "stash"],
    [ctrl("u"), "unstageSelected"],
    [ctrl("Tab"), "nextTab"],
    [ctrl("Tab", { shift: true }), "previousTab"],
    [ctrl("PageDown"), "nextTab"],
    [ctrl("PageUp"), "previousTab"],
    [ctrl("3"), "goToTab"],
    [ctrl("w"), "closeTab"],
    [ctrl("b"), "createBranch"],
    [ctrl("F", { shift: true }), "fetch"],
    [ctrl("L", { shift: true }), "pull"],
    [ctrl("P", { shift: true }), "palette"], // the command palette, as in most editors
    [ctrl("p", { alt: true }), "push"],
    [ctrl("P", { shift: true, alt: true }), undefined],
    [ctrl("f"), "search"],
    [ctrl("g"), "goToCommit"],
    [ctrl("H", { shift: true }), "fileHistory"],
    [ctrl("B", { shift: true }), "blame"], // not also "createBranch"
    [press("F1"), "help"],
    [press("?"), "help"],
    [press("?", { typing: true }), undefined], // a question mark typed into a field
    [ctrl("Enter", { inCommitBox: true }), undefined], // the commit box commits by itself
    [ctrl("0"), undefined],
    [press("s"), undefined],
  ];
  for (const [k, command] of cases) assert.equal(bindingFor(k, idle)?.command, command, JSON.stringify(k));
});

test("an open dialog lets only the tab and window keys through", () => {
  const overlay = { overlayOpen: true, hasRepo: true };
  assert.equal(bindingFor(ctrl("w"), overlay)?.command, "closeTab");
  assert.equal(bindingFor(ctrl("Tab"), overlay)?.command, "nextTab");
  assert.equal(bindingFor(ctrl("o"), overlay)?.command, "open");
  for (const k of [ctrl("s"), ctrl("b"), ctrl("PageDown"), press("F1"), ctrl("O", { shift: true })]) assert.equal(bindingFor(k, overlay), null);
});

test("without an open repository its commands do nothing, the others still work", () => {
  const empty = { overlayOpen: false, hasRepo: false };
  assert.equal(bindingFor(ctrl("b"), empty), null);
  assert.equal(bindingFor(ctrl("Enter"), empty), null);
  assert.equal(bindingFor(ctrl("o"), empty)?.command, "open");
  assert.equal(bindingFor(ctrl("O", { shift: true }), empty)?.command, "clone");
});

test("every command has one binding, and menus show its first keys", () => {
  const commands = KEYMAP.flatMap((b) => (b.command ? [b.command] : []));
  assert.equal(new Set(commands).size, commands.length);
  assert.equal(keysOf("closeTab"), "Ctrl+W");
  assert.equal(keysOf("refresh"), "F5");
});
