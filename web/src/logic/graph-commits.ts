// The graph's commits as the page keeps them. A long history stays in memory whole (a few
// hundred thousand commits), and the bridge's answer repeats a lot: every commit spells out its
// author's name and address, and every hash appears again as its children's parent. Shared
// texts are kept once, and the short hash is cut from the full one when it is shown.

import type { CommitEntry, RefLabel } from "../bridge";

class GraphCommit implements CommitEntry {
  constructor(
    public sha: string,
    public parents: string[],
    public author_name: string,
    public author_email: string,
    public timestamp: number,
    public subject: string,
    public refs: RefLabel[] | undefined,
    private readonly shortLength: number,
  ) {}

  get short_sha(): string {
    return this.sha.slice(0, this.shortLength);
  }
}

// Whether `after` lists the commits of `before`, the same ones in the same places, and more
// after them: a page of history appended. Each page is added to the list read so far, so the
// first and last commits of `before` being in their places in `after` say it.
export function onlyAppended(before: readonly CommitEntry[], after: readonly CommitEntry[]): boolean {
  if (before === after) return true;
  const n = before.length;
  return n > 0 && after.length > n && after[0] === before[0] && after[n - 1] === before[n - 1];
}

// Where each reference points among the commits read so far ("type:name" -> hash). Made when
// something asks for it (a click on a reference, the side panel drawn with a commit selected),
// once per list of commits, rather than over the whole history again for every page that arrives.
const refTargetsOf = new WeakMap<readonly CommitEntry[], Map<string, string>>();
export function refTargets(commits: readonly CommitEntry[]): Map<string, string> {
  let map = refTargetsOf.get(commits);
  if (!map) {
    map = new Map();
    for (const c of commits) for (const r of c.refs ?? []) map.set(`${r.type}:${r.name}`, c.sha);
    refTargetsOf.set(commits, map);
  }
  return map;
}

// One per repository: it remembers the texts it has seen, so later pages share them too.
export class CommitSharing {
  private readonly people = new Map<string, string>();
  // Hashes named as a parent whose commit has not come yet: when it comes, its own hash is
  // that same text. Children come before their parents in the graph's order, so this holds
  // about one entry per lane.
  private readonly awaited = new Map<string, string>();

  private person(text: string): string {
    const known = this.people.get(text);
    if (known !== undefined) return known;
    this.people.set(text, text);
    return text;
  }

  private hash(sha: string, parent: boolean): string {
    const known = this.awaited.get(sha);
    if (known === undefined) {
      if (parent) this.awaited.set(sha, sha);
      return sha;
    }
    if (!parent) this.awaited.delete(sha);
    return known;
  }

  share(page: readonly CommitEntry[]): CommitEntry[] {
    const out = new Array<CommitEntry>(page.length);
    for (let i = 0; i < page.length; i++) {
      const c = page[i];
      const sha = this.hash(c.sha, false);
      const parents = c.parents.map((p) => this.hash(p, true));
      out[i] = new GraphCommit(sha, parents, this.person(c.author_name), this.person(c.author_email), c.timestamp, c.subject,
        c.refs?.length ? c.refs : undefined, c.short_sha.length);
    }
    return out;
  }
}
