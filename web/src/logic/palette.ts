// The command palette's choices: how a typed query matches a command's name (the letters in
// order, not necessarily together, as in editors' palettes) and the order shown. Pure, so the
// ranking is tested without a window.

export interface PaletteEntry {
  id: string; // stays the same across selections: what "recent" remembers
  name: string;
  context?: string; // what it acts on ("commit 1a2b3c4", "src/main.c")
  shortcut?: string;
  disabled?: boolean;
}

// Where the query's letters fall in the text, or null when they do not all occur in order.
// Higher scores for letters that start a word or follow each other.
export function fuzzyMatch(query: string, text: string): { score: number; positions: number[] } | null {
  const q = [...query.toLowerCase()].filter((c) => c !== " ");
  const t = [...text.toLowerCase()];
  if (!q.length) return { score: 0, positions: [] };
  // Each letter taken where it continues the last one, else at the next word start, else at
  // its next occurrence; when that choice leaves later letters without a place, the plain
  // leftmost reading decides.
  return place(q, t, true) ?? place(q, t, false);
}

const wordStartAt = (t: string[], i: number) => i === 0 || !/[\p{L}\p{N}]/u.test(t[i - 1]);

function place(q: string[], t: string[], prefer: boolean): { score: number; positions: number[] } | null {
  const positions: number[] = [];
  let score = 0;
  let at = 0;
  for (const c of q) {
    let found = -1;
    if (prefer && positions.length && t[at] === c) found = at;
    for (let i = at; found < 0 && i < t.length; i++) {
      if (t[i] !== c) continue;
      if (!prefer || wordStartAt(t, i)) found = i;
    }
    if (found < 0 && prefer) found = t.indexOf(c, at);
    if (found < 0) return null;
    const follows = positions.length > 0 && positions[positions.length - 1] === found - 1;
    // Letters that follow each other count most: "cre" is "Create" before "Clone a repository".
    score += 1 + (wordStartAt(t, found) ? 6 : 0) + (follows ? 10 : 0) - Math.min(found - at, 10) * 0.1;
    positions.push(found);
    at = found + 1;
  }
  return { score, positions };
}

// The entries that match, best first. Without a query the recent ones come first (most recent
// first), then the rest in their listed order; with one, the match decides and recent use breaks
// ties. Disabled entries go last.
export function rankEntries<E extends PaletteEntry>(entries: E[], query: string, recent: string[]): E[] {
  const recency = (e: E) => {
    const i = recent.indexOf(e.id);
    return i < 0 ? Infinity : i;
  };
  const scored = entries.flatMap((e, order) => {
    const m = fuzzyMatch(query, e.name) ?? (e.context ? fuzzyMatch(query, `${e.name} ${e.context}`) : null);
    return m ? [{ e, order, score: m.score }] : [];
  });
  scored.sort((a, b) =>
    Number(!!a.e.disabled) - Number(!!b.e.disabled)
    || (query.trim() ? b.score - a.score : 0)
    || recency(a.e) - recency(b.e)
    || a.order - b.order);
  return scored.map((s) => s.e);
}

// The recent list after running one: it moves to the front, at most `limit` kept.
export function withRecentCommand(recent: string[], id: string, limit = 12): string[] {
  return [id, ...recent.filter((r) => r !== id)].slice(0, limit);
}

// One entry per id and per name: a menu item that is a keymap command is listed once, as the
// command (the first listed wins).
export function uniqueEntries<E extends PaletteEntry>(entries: E[]): E[] {
  const ids = new Set<string>();
  const names = new Set<string>();
  return entries.filter((e) => {
    const name = `${e.name}\u0000${e.context ?? ""}`;
    if (ids.has(e.id) || names.has(name)) return false;
    ids.add(e.id);
    names.add(name);
    return true;
  });
}
