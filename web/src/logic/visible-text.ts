// Repository text drawn as text: git ends lines at LF only, so a carriage return inside a
// commit's subject or a file's line is a character of that line. Drawn as it is, the page
// would break the line there (or hide it); it is drawn as this mark instead, in its place.

export const CR_MARK = "\u240d";

export function withVisibleCr(text: string): string {
  return text.indexOf("\r") < 0 ? text : text.replace(/\r/g, CR_MARK);
}
