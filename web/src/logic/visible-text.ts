// Repository text drawn as text: git ends lines at LF only, so a carriage return inside a
// commit's subject or a file's line is a character of that line. Drawn as it is, the page
// would break the line there (or hide it); it is drawn as this mark instead, in its place: the
// Return key's arrow, which the usual fonts have (the control picture U+240D is missing from
// most, and would show as an empty box).

export const CR_MARK = "\u21b5";

export function withVisibleCr(text: string): string {
  return text.indexOf("\r") < 0 ? text : text.replace(/\r/g, CR_MARK);
}
