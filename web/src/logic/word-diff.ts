// Which words of a changed line changed: a removed line is set against the added line at the
// same place of the run that replaced it, and the words the two do not share are marked on
// both. Worked out per row when drawn, so a long diff costs only what is on screen.

import type { DiffRow } from "./diff";

export type Range = [start: number, end: number]; // character offsets, end exclusive

const MAX_TOKENS = 400;
const TOKEN = /\w+|\s+|[^\w\s]/gu;

function tokens(text: string): string[] {
  return text.match(TOKEN) ?? [];
}

// The changed ranges of `a` and `b`: tokens outside their longest common subsequence. Nothing
// when the lines share no word (the whole line changed) or are too long to compare by word,
// in which case only the differing middle between a common start and end is marked.
export function changedRanges(a: string, b: string): [Range[], Range[]] {
  if (a === b) return [[], []];
  const ta = tokens(a);
  const tb = tokens(b);
  if (ta.length > MAX_TOKENS || tb.length > MAX_TOKENS) return middleRanges(a, b);
  const n = ta.length;
  const m = tb.length;
  // lcs[i][j]: the common subsequence length of ta[i..] and tb[j..].
  const lcs: Uint16Array[] = [];
  for (let i = 0; i <= n; i++) lcs.push(new Uint16Array(m + 1));
  for (let i = n - 1; i >= 0; i--)
    for (let j = m - 1; j >= 0; j--)
      lcs[i][j] = ta[i] === tb[j] ? lcs[i + 1][j + 1] + 1 : Math.max(lcs[i + 1][j], lcs[i][j + 1]);
  const keepA = new Array<boolean>(n).fill(false);
  const keepB = new Array<boolean>(m).fill(false);
  let sharedWords = 0;
  for (let i = 0, j = 0; i < n && j < m; ) {
    if (ta[i] === tb[j]) {
      keepA[i] = keepB[j] = true;
      if (/\S/.test(ta[i])) sharedWords++;
      i++;
      j++;
    } else if (lcs[i + 1][j] >= lcs[i][j + 1]) i++;
    else j++;
  }
  if (sharedWords === 0) return [[], []];
  return [rangesOf(ta, keepA), rangesOf(tb, keepB)];
}

function rangesOf(parts: string[], kept: boolean[]): Range[] {
  const out: Range[] = [];
  let at = 0;
  parts.forEach((part, k) => {
    const end = at + part.length;
    if (!kept[k]) {
      const last = out[out.length - 1];
      if (last && last[1] === at) last[1] = end;
      else out.push([at, end]);
    }
    at = end;
  });
  return out;
}

function middleRanges(a: string, b: string): [Range[], Range[]] {
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) start++;
  let end = 0;
  while (end < a.length - start && end < b.length - start && a[a.length - 1 - end] === b[b.length - 1 - end]) end++;
  if (start === 0 && end === 0) return [[], []];
  const one = (text: string): Range[] => (start < text.length - end ? [[start, text.length - end]] : []);
  return [one(a), one(b)];
}

// The row a changed row is compared with: the same place in the run of the other kind that
// sits next to its own run (removed lines come first), or -1.
export function partnerRow(rows: readonly DiffRow[], index: number): number {
  const kindAt = (i: number) => {
    const row = rows[i];
    return row && row.kind === "line" ? row.type : null;
  };
  const type = kindAt(index);
  if (type !== "add" && type !== "delete") return -1;
  let start = index;
  while (kindAt(start - 1) === type) start--;
  const offset = index - start;
  if (type === "delete") {
    let end = index;
    while (kindAt(end + 1) === "delete") end++;
    const partner = end + 1 + offset;
    for (let i = end + 1; i <= partner; i++) if (kindAt(i) !== "add") return -1;
    return partner;
  }
  let deletes = start;
  while (kindAt(deletes - 1) === "delete") deletes--;
  const partner = deletes + offset;
  return partner < start ? partner : -1;
}

// Changed ranges per row, worked out once per row and kept for the life of the rows.
export class WordHighlights {
  private cache = new Map<number, Range[]>();
  constructor(private readonly rows: readonly DiffRow[]) {}

  of(index: number): Range[] {
    const known = this.cache.get(index);
    if (known) return known;
    const partner = partnerRow(this.rows, index);
    if (partner < 0) {
      this.cache.set(index, []);
      return [];
    }
    const row = this.rows[index];
    const other = this.rows[partner];
    if (row.kind !== "line" || other.kind !== "line") return [];
    const [mine, theirs] = row.type === "delete" ? changedRanges(row.text, other.text) : changedRanges(other.text, row.text);
    const [own, partnerRanges] = row.type === "delete" ? [mine, theirs] : [theirs, mine];
    this.cache.set(index, own);
    this.cache.set(partner, partnerRanges);
    return own;
  }
}
