import { test } from "node:test";
import assert from "node:assert/strict";
import { DEFAULT_PREFS, MIN_DIFF, MIN_GRAPH, MIN_LOWER, paneSizes, prefsFromSettings, RECENT_LIMIT, settingsMembers, withRecent } from "../../web/src/logic/view-prefs";

test("view preferences survive a save and a read; damaged or foreign values fall back to the defaults", () => {
  const prefs = {
    layout: { sideWidth: 300, graphShare: 0.4, graphShareChanges: 0.25, listShare: 0.5 },
    columns: { graphMax: 320, author: 120, date: 100, sha: 70 },
    theme: "light" as const,
    showBackups: true,
    spellCheck: false,
    recent: ["/a", "/b"],
  };
  assert.deepEqual(prefsFromSettings({ open_tabs: [], ...settingsMembers(prefs) }), prefs);
  // Spell checking is on unless the user switched it off.
  assert.equal(prefsFromSettings({ spell_check: "no" }).spellCheck, true);
  for (const bad of [null, 3, [], { layout: "x", graph_columns: [1], theme: "purple", recent_repositories: "nope" }])
    assert.deepEqual(prefsFromSettings(bad), DEFAULT_PREFS, JSON.stringify(bad));
  const odd = prefsFromSettings({ layout: { side_width: 99999, graph_share: -1, list_share: "0.3" }, recent_repositories: ["/a", "", 7, "/a", "/b"] });
  assert.equal(odd.layout.sideWidth, 480, "clamped to the largest side panel");
  assert.equal(odd.layout.graphShare, 0.12);
  assert.equal(odd.layout.listShare, DEFAULT_PREFS.layout.listShare, "a string is not a number");
  assert.deepEqual(odd.recent, ["/a", "/b"]);
});

test("the repository opened last comes first in the recent list, which stays short", () => {
  assert.deepEqual(withRecent(["/a", "/b", "/c"], "/c"), ["/c", "/a", "/b"]);
  const many = Array.from({ length: 20 }, (_, i) => `/r${i}`);
  assert.equal(withRecent(many, "/new").length, RECENT_LIMIT);
});

test("panes follow the window and keep usable sizes in a small one", () => {
  const layout = DEFAULT_PREFS.layout;
  const big = paneSizes(layout, 1920, 1110, true);
  const small = paneSizes(layout, 900, 510, true);
  assert.ok(big.graphHeight > small.graphHeight && big.listWidth > small.listWidth, "sized from the window");
  // Working on changes gives the lists more of the height than looking at a commit.
  assert.ok(paneSizes(layout, 1280, 710, true).graphHeight < paneSizes(layout, 1280, 710, false).graphHeight);
  // A splitter dragged to an extreme still leaves the other panes their minimum.
  const extreme = paneSizes({ sideWidth: 480, graphShare: 0.85, graphShareChanges: 0.85, listShare: 0.7 }, 900, 510, false);
  assert.ok(extreme.sideWidth <= 300, "the side panel takes at most a third");
  assert.ok(510 - extreme.graphHeight >= MIN_LOWER);
  assert.ok(900 - extreme.sideWidth - extreme.listWidth >= MIN_DIFF);
  assert.ok(paneSizes({ ...layout, graphShare: 0.12 }, 900, 300, false).graphHeight >= MIN_GRAPH);
});
