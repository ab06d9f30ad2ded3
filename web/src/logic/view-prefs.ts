// The window-wide view preferences kept in the settings file: where the splitters sit, how wide
// the graph's columns are, the theme, whether backup branches show in the graph, and the
// repositories opened lately. Pure: values read from the file are checked here, because the
// file may be damaged or written by another version.

// Pane sizes. Heights and the width of the list beside the diff are fractions of the space they
// share, so the panes follow the window; the side panel keeps its width in pixels, as a list of
// names does not grow with the window. The graph has one height while a commit is looked at and
// another while the user works on uncommitted changes, where the file lists need the room.
export interface PaneLayout {
  sideWidth: number; // px
  graphShare: number; // of the main pane's height, a commit selected
  graphShareChanges: number; // the same, uncommitted changes selected
  listShare: number; // of the lower pane's width
}

export interface GraphColumns {
  graphMax: number; // px; the graph column shrinks below it when the rows in view need less
  author: number;
  date: number;
  sha: number;
}

export type ThemeChoice = "system" | "light" | "dark";

export interface ViewPrefs {
  layout: PaneLayout;
  columns: GraphColumns;
  theme: ThemeChoice;
  showBackups: boolean;
  spellCheck: boolean; // the commit message is checked for spelling
  recent: string[];
}

export const DEFAULT_PREFS: ViewPrefs = {
  layout: { sideWidth: 230, graphShare: 0.5, graphShareChanges: 0.28, listShare: 0.36 },
  columns: { graphMax: 240, author: 150, date: 118, sha: 78 },
  theme: "system",
  showBackups: false,
  spellCheck: true,
  recent: [],
};

export const RECENT_LIMIT = 12;

// Bounds each value is kept in: a splitter never hides a pane, a column never vanishes.
export const LIMITS = {
  sideWidth: [160, 480],
  graphShare: [0.12, 0.85],
  listShare: [0.18, 0.7],
  graphMax: [40, 1200],
  author: [60, 400],
  date: [70, 260],
  sha: [56, 160],
} as const;

export const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, v));

function num(value: unknown, fallback: number, [lo, hi]: readonly [number, number]): number {
  return typeof value === "number" && Number.isFinite(value) ? clamp(value, lo, hi) : fallback;
}

function record(value: unknown): Record<string, unknown> {
  return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

// The settings file's members: "layout", "graph_columns", "theme", "graph_show_backups",
// "spell_check", "recent_repositories". Anything missing or out of range takes the default.
export function prefsFromSettings(settings: unknown): ViewPrefs {
  const s = record(settings);
  const l = record(s.layout);
  const c = record(s.graph_columns);
  const d = DEFAULT_PREFS;
  const theme = s.theme === "light" || s.theme === "dark" || s.theme === "system" ? s.theme : d.theme;
  const recent: string[] = [];
  if (Array.isArray(s.recent_repositories))
    for (const p of s.recent_repositories)
      if (typeof p === "string" && p && !recent.includes(p) && recent.length < RECENT_LIMIT) recent.push(p);
  return {
    layout: {
      sideWidth: num(l.side_width, d.layout.sideWidth, LIMITS.sideWidth),
      graphShare: num(l.graph_share, d.layout.graphShare, LIMITS.graphShare),
      graphShareChanges: num(l.graph_share_changes, d.layout.graphShareChanges, LIMITS.graphShare),
      listShare: num(l.list_share, d.layout.listShare, LIMITS.listShare),
    },
    columns: {
      graphMax: num(c.graph_max, d.columns.graphMax, LIMITS.graphMax),
      author: num(c.author, d.columns.author, LIMITS.author),
      date: num(c.date, d.columns.date, LIMITS.date),
      sha: num(c.sha, d.columns.sha, LIMITS.sha),
    },
    theme,
    showBackups: s.graph_show_backups === true,
    spellCheck: s.spell_check !== false,
    recent,
  };
}

// The members to write back (the caller merges them into the file's other members).
export function settingsMembers(p: ViewPrefs): Record<string, unknown> {
  const round = (v: number) => Math.round(v * 1000) / 1000;
  return {
    layout: {
      side_width: Math.round(p.layout.sideWidth),
      graph_share: round(p.layout.graphShare),
      graph_share_changes: round(p.layout.graphShareChanges),
      list_share: round(p.layout.listShare),
    },
    graph_columns: {
      graph_max: Math.round(p.columns.graphMax),
      author: Math.round(p.columns.author),
      date: Math.round(p.columns.date),
      sha: Math.round(p.columns.sha),
    },
    theme: p.theme,
    graph_show_backups: p.showBackups,
    spell_check: p.spellCheck,
    recent_repositories: p.recent,
  };
}

// The most recently used first; the opened one moves to the front.
export function withRecent(recent: readonly string[], path: string): string[] {
  if (!path) return [...recent];
  return [path, ...recent.filter((p) => p !== path)].slice(0, RECENT_LIMIT);
}

// Pixel sizes of the panes for the space there is. Every pane keeps a usable minimum; when the
// window is too small for all minimums, the graph and the list give way first.
export interface PaneSizes {
  sideWidth: number;
  graphHeight: number;
  listWidth: number;
}

export const MIN_GRAPH = 90;
export const MIN_LOWER = 200;
export const MIN_LIST = 220;
export const MIN_DIFF = 260;

export function paneSizes(layout: PaneLayout, bodyWidth: number, bodyHeight: number, workingOnChanges: boolean): PaneSizes {
  // The side panel never takes more than a third of the window.
  const sideWidth = Math.round(clamp(layout.sideWidth, LIMITS.sideWidth[0], Math.max(LIMITS.sideWidth[0], bodyWidth / 3)));
  const mainWidth = Math.max(0, bodyWidth - sideWidth - 1);
  const share = workingOnChanges ? layout.graphShareChanges : layout.graphShare;
  const graphHeight = Math.round(clamp(bodyHeight * share, MIN_GRAPH, Math.max(MIN_GRAPH, bodyHeight - MIN_LOWER)));
  const listWidth = Math.round(clamp(mainWidth * layout.listShare, MIN_LIST, Math.max(MIN_LIST, mainWidth - MIN_DIFF)));
  return { sideWidth, graphHeight, listWidth };
}
