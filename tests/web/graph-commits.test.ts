import { test } from "node:test";
import assert from "node:assert/strict";
import { CommitSharing, onlyAppended, refTargets } from "../../web/src/logic/graph-commits";
import type { CommitEntry } from "../../web/src/bridge";

const entry = (sha: string, parents: string[], who: string, refs?: CommitEntry["refs"]): CommitEntry => ({
  sha, short_sha: sha.slice(0, sha.startsWith("ab") ? 9 : 7), parents, author_name: who, author_email: `${who}@example.org`,
  timestamp: 1700000000, subject: `subject of ${sha}`, ...(refs ? { refs } : {}),
});

test("commits kept for the graph read as the bridge gave them, across pages", () => {
  const sharing = new CommitSharing();
  const a = "a".repeat(40), b = "b".repeat(40), ab = "ab".repeat(20), r = "c".repeat(40);
  const pages = [
    [entry(a, [b, ab], "Ann", [{ name: "main", type: "head" }]), entry(b, [r], "Bob")],
    [entry(ab, [r], "Ann", []), entry(r, [], "Ann")],
  ];
  for (const page of pages) {
    const kept = sharing.share(page);
    assert.equal(kept.length, page.length);
    kept.forEach((k, i) => {
      const c = page[i];
      // The short hash keeps git's length (longer where a short one would be ambiguous).
      assert.deepEqual(
        [k.sha, k.short_sha, k.parents, k.author_name, k.author_email, k.timestamp, k.subject, k.refs?.length ? k.refs : undefined],
        [c.sha, c.short_sha, c.parents, c.author_name, c.author_email, c.timestamp, c.subject, c.refs?.length ? c.refs : undefined]);
    });
  }
});

test("a page appended to the commits read is told from any other new list", () => {
  const [a, b, c, d] = ["a", "b", "c", "d"].map((s) => entry(s.repeat(40), [], "Ann"));
  const read = [a, b];
  const cases: [string, CommitEntry[], CommitEntry[], boolean][] = [
    ["the same list", read, read, true],
    ["a page added", read, read.concat([c, d]), true],
    ["the first read", [], [a, b], false],
    ["read again from the top (new entries)", read, [{ ...a }, { ...b }, c], false],
    ["another order of the same commits", read, [b, a, c], false],
    ["fewer commits", read, [a], false],
  ];
  for (const [what, before, after, appended] of cases) assert.equal(onlyAppended(before, after), appended, what);
});

test("where each reference points is read from the list it is asked for", () => {
  const a = entry("a".repeat(40), [], "Ann", [{ name: "main", type: "head" }, { name: "v1", type: "tag" }]);
  const b = entry("b".repeat(40), [], "Bob", [{ name: "origin/main", type: "remote" }]);
  const first = [a];
  assert.deepEqual([...refTargets(first)], [["head:main", a.sha], ["tag:v1", a.sha]]);
  const more = first.concat([b]);
  assert.equal(refTargets(more).get("remote:origin/main"), b.sha);
  assert.equal(refTargets(first).has("remote:origin/main"), false);
});
