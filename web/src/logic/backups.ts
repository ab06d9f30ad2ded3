// Backup branches (`backup/<branch>`, written before every history change) keep the commits a
// rewrite replaced. They are listed apart from the branches, and the commits only they reach are
// left out of the graph unless the user asks to see them.

import type { RefLabel } from "../bridge";

export const BACKUP_PREFIX = "backup/";

export function isBackupRef(ref: RefLabel): boolean {
  return ref.type === "local" && ref.name.startsWith(BACKUP_PREFIX);
}

// The commits that no reference but a backup branch reaches. `commits` is in topological order
// (children first), as the graph reads it, so one pass decides: a commit is kept when a kept
// child waits for it or a reference other than a backup points at it. A commit no loaded child
// leads to and no reference names (the tip of a reference the graph does not label) is kept.
export function backupOnlyCommits(commits: readonly { sha: string; parents: string[]; refs?: RefLabel[] }[]): Set<string> {
  const wanted = new Set<string>();
  const belowHidden = new Set<string>();
  const only = new Set<string>();
  for (const c of commits) {
    const refs = c.refs ?? [];
    const hidden = !wanted.has(c.sha) && !refs.some((r) => !isBackupRef(r)) && (refs.length > 0 || belowHidden.has(c.sha));
    for (const p of c.parents) (hidden ? belowHidden : wanted).add(p);
    if (hidden) only.add(c.sha);
  }
  return only;
}
