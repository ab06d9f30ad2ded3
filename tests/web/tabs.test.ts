import { test } from "node:test";
import assert from "node:assert/strict";
import {
  MAX_FOLDERS_AT_ONCE,
  MAX_SAVED_TABS,
  foldersLeftMessage,
  foldersToOpen,
  tabHints,
  settingsWithTabs,
  tabsFromSettings,
} from "../../web/src/logic/tabs";

test("tabs come back from the settings with the active one found by path", () => {
  assert.deepEqual(tabsFromSettings({ open_tabs: ["/a", "/b"], active_tab: "/b" }), { paths: ["/a", "/b"], active: 1 });
  assert.deepEqual(tabsFromSettings({ open_tabs: ["/a"], active_tab: "/gone" }), { paths: ["/a"], active: 0 });
  assert.deepEqual(tabsFromSettings({ open_tabs: [], active_tab: "" }), { paths: [], active: -1 });
});

test("unusable settings give no tabs rather than failing", () => {
  for (const bad of [null, 3, "x", [], { open_tabs: "nope" }, { open_tabs: [1, null, "", "/a", "/a"] }]) {
    const { paths } = tabsFromSettings(bad);
    assert.ok(paths.every((p) => typeof p === "string" && p.length > 0));
    assert.ok(paths.length <= 1);
  }
});

test("saving keeps every other member, in its place", () => {
  const saved = settingsWithTabs({ theme: "dark", open_tabs: ["/old"], zoom: 2, active_tab: "/old" }, ["/a", "/b"], "/b");
  assert.deepEqual(Object.keys(saved), ["theme", "open_tabs", "zoom", "active_tab"]);
  assert.deepEqual(saved.open_tabs, ["/a", "/b"]);
  assert.equal(saved.active_tab, "/b");
  assert.equal(saved.theme, "dark");
  const fresh = settingsWithTabs({}, ["/a"], "/a");
  assert.deepEqual(Object.keys(fresh), ["open_tabs", "active_tab"]);
});

test("one start opens at most twenty folders, each once, and says how many were left", () => {
  const many = Array.from({ length: 1000 }, (_, i) => `/repo/${i}`);
  const { open, left } = foldersToOpen([...many, "/repo/3", ""]);
  assert.equal(open.length, MAX_FOLDERS_AT_ONCE);
  assert.deepEqual(open, many.slice(0, MAX_FOLDERS_AT_ONCE));
  assert.equal(left.length, 1000 - MAX_FOLDERS_AT_ONCE);
  assert.equal(new Set([...open, ...left]).size, 1000);
  const message = foldersLeftMessage(open.length, left.length);
  assert.equal(message.title, "Opened the first 20 of 1000 folders");
  assert.match(message.note, /^At most 20 open at once\. The other 980 were not opened/);
  assert.deepEqual(foldersToOpen(["/a", "/b"]), { open: ["/a", "/b"], left: [] });
});

test("the saved tabs are bounded, keep their order and always the active one", () => {
  const many = Array.from({ length: 1000 }, (_, i) => `/repo/${i}`);
  const saved = settingsWithTabs({}, many, "/repo/700");
  assert.equal(saved.open_tabs.length, MAX_SAVED_TABS);
  assert.deepEqual(saved.open_tabs.slice(0, MAX_SAVED_TABS - 1), many.slice(0, MAX_SAVED_TABS - 1));
  assert.equal(saved.open_tabs[MAX_SAVED_TABS - 1], "/repo/700");
  assert.equal(saved.active_tab, "/repo/700");
  assert.deepEqual(settingsWithTabs({}, many, "/repo/3").open_tabs, many.slice(0, MAX_SAVED_TABS));
  // A file that holds more (written by hand, or by an older version) brings back as many.
  const restored = tabsFromSettings({ open_tabs: many, active_tab: "/repo/2" });
  assert.equal(restored.paths.length, MAX_SAVED_TABS);
  assert.equal(restored.active, 2);
});

test("tabs of folders with the same name are told apart by the shortest distinguishing end of their parent's path", () => {
  const cases: [string[], string[]][] = [
    [["/home/me/app", "/home/me/lib"], ["", ""]],
    [["/home/me/work/app", "/home/me/play/app"], ["work", "play"]],
    [["/a/src/app", "/b/src/app", "/home/lib"], ["a/src", "b/src", ""]],
    [["/x/y/app", "/y/app"], ["x/y", "y"]],
    [["C:\\work\\app", "C:\\play\\app"], ["work", "play"]],
  ];
  for (const [paths, hints] of cases) assert.deepEqual(tabHints(paths), hints, paths.join(" "));
});
