// Several commits picked in the graph (Ctrl-click toggles one, Shift-click takes the range from
// the anchor), for the operations that act on a set: cherry-pick, revert, compare. Pure decisions
// on the graph's order (rows newest first), tested without a window.

export interface Picking {
  picked: string[]; // empty while only one commit is selected
  anchor: string | null; // where a Shift-click range starts
}

// Ctrl-click: the clicked commit joins the set, or leaves it if it was in. A set of one is the
// plain selection again. `show` is the commit whose details to show: the clicked one when it
// joined, else the shown one when it is still picked, else the last one left.
export function togglePicked(current: Picking, selected: string | null, sha: string): { picking: Picking; show: string } {
  const base = current.picked.length ? current.picked : selected ? [selected] : [];
  const leaving = base.includes(sha);
  const picked = leaving ? base.filter((s) => s !== sha) : [...base, sha];
  const show = !leaving ? sha : selected && picked.includes(selected) ? selected : picked[picked.length - 1] ?? sha;
  return picked.length > 1 ? { picking: { picked, anchor: current.anchor ?? selected ?? sha }, show } : { picking: { picked: [], anchor: null }, show };
}

// Shift-click: every commit row between the anchor and the clicked commit, both included.
export function pickRange(order: readonly string[], anchor: string | null, sha: string): Picking {
  const from = anchor ? order.indexOf(anchor) : -1;
  const to = order.indexOf(sha);
  if (from < 0 || to < 0 || from === to) return { picked: [], anchor: anchor ?? sha };
  const [a, b] = from < to ? [from, to] : [to, from];
  return { picked: order.slice(a, b + 1), anchor };
}

// The graph lists newest first, so the oldest picked commit is the one furthest down.
export function oldestFirst(shas: readonly string[], rowOf: (sha: string) => number | undefined): string[] {
  const row = (s: string) => rowOf(s) ?? -1;
  return [...shas].sort((x, y) => row(y) - row(x));
}

// After a refresh the set keeps the commits the graph still shows.
export function pickingAfterRefresh(current: Picking, stillShown: (sha: string) => boolean): Picking {
  const picked = current.picked.filter(stillShown);
  return picked.length > 1 ? { picked, anchor: current.anchor } : { picked: [], anchor: null };
}
