// How wide the graph column is drawn: as wide as the lanes of the rows in view need, up to the
// width the user gave the column; past that the lanes move closer together, down to a spacing
// where they can still be told apart, so every lane is drawn whatever the history.

import type { LaneRows } from "./graph";

export const LANE = 16; // px between lanes when there is room
export const MIN_LANE = 6;
const PADDING = 8;

// The most columns any row from `first` to `last` (exclusive) uses.
export function lanesInView(rows: Pick<LaneRows, "length" | "widthAt">, first: number, last: number): number {
  let lanes = 1;
  for (let i = Math.max(0, first); i < Math.min(rows.length, last); i++) lanes = Math.max(lanes, rows.widthAt(i));
  return lanes;
}

export function graphColumn(lanes: number, maxWidth: number): { width: number; lane: number } {
  const wanted = lanes * LANE + PADDING;
  if (wanted <= maxWidth) return { width: wanted, lane: LANE };
  const lane = Math.max(MIN_LANE, Math.floor(((maxWidth - PADDING) / lanes) * 10) / 10);
  return { width: Math.ceil(lanes * lane + PADDING), lane };
}

// Dragging the graph column's edge narrower than it is drawn sets the width the lanes squeeze
// into; dragging it wider never lowers the width they may grow to when more lanes come in view.
export function graphMaxAfterDrag(dragged: number, drawn: number, graphMax: number): number {
  return dragged < drawn ? dragged : Math.max(graphMax, dragged);
}
