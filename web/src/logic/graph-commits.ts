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
