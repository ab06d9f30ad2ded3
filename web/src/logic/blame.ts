// Blame as the page shows it: runs of consecutive lines that share a commit, and how old each
// commit is next to the others, for shading.

import type { Blame, BlameLine } from "../bridge";

export const NOT_COMMITTED = /^0+$/;

export interface BlameGroup {
  sha: string;
  first: number; // index of the group's first line in blame.lines
  count: number;
  age: number; // 0 for the newest commit of the file, 1 for the oldest
}

export function isUncommitted(sha: string): boolean {
  return NOT_COMMITTED.test(sha);
}

// Groups consecutive lines of one commit. Ages are ranked by commit time rather than scaled by
// it, so that one very old commit does not wash out the differences among the rest.
export function blameGroups(blame: Blame): BlameGroup[] {
  const times = [...new Set(Object.entries(blame.commits).map(([sha, c]) => (isUncommitted(sha) ? Infinity : c.timestamp)))]
    .sort((a, b) => b - a);
  const rank = new Map(times.map((t, i) => [t, times.length > 1 ? i / (times.length - 1) : 0]));
  const groups: BlameGroup[] = [];
  blame.lines.forEach((line: BlameLine, i) => {
    const last = groups[groups.length - 1];
    if (last && last.sha === line.sha) {
      last.count++;
      return;
    }
    const commit = blame.commits[line.sha];
    const time = isUncommitted(line.sha) ? Infinity : commit?.timestamp ?? 0;
    groups.push({ sha: line.sha, first: i, count: 1, age: rank.get(time) ?? 1 });
  });
  return groups;
}

// For each line, the index of its group (the view draws a group's label on its first line).
export function groupOfLine(groups: BlameGroup[], lineCount: number): Int32Array {
  const of = new Int32Array(lineCount);
  groups.forEach((g, gi) => of.fill(gi, g.first, g.first + g.count));
  return of;
}
