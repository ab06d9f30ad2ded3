import { test } from "node:test";
import assert from "node:assert/strict";
import { CommitSharing } from "../../web/src/logic/graph-commits";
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
