// What the page knows about one open repository, grouped by who writes it: the loader (what git
// reported), the selection (what the user looks at), the commit box and the running operation.
// Components read it from the repository's store; repo.ts owns the store.

import type { CommitDetails, CommitEntry, RepoInfo, SidebarData, StatusLists } from "./bridge";
import type { DiffModel } from "./logic/diff";
import type { GraphLayout } from "./logic/graph";
import type { SelectedFile, Selection } from "./logic/selection";
import type { Picking } from "./logic/picking";
import type { Store } from "./store";

export type { FileSource, SelectedFile, Selection } from "./logic/selection";

// The graph's row for uncommitted changes, above the commit HEAD points at.
export const WORKDIR = "::workdir";
// How many commits the graph reads at first; scrolling to the end reads more.
export const GRAPH_PAGE = 300;
// How many more each later read brings: one answer the page reads within a frame or two.
export const GRAPH_CHUNK = 10000;

// Written by the loader (repo-loader.ts) from what git reports.
export interface LoadedState {
  path: string;
  info: RepoInfo | null;
  loaded: boolean;
  commits: CommitEntry[];
  layout: GraphLayout | null;
  hasWorkdirRow: boolean;
  headSha: string | null;
  graphLimit: number;
  graphLoading: boolean;
  hasMore: boolean;
  sidebar: SidebarData | null;
  status: StatusLists | null;
}

// Written by the selection (repo-selection.ts): what is shown in the details and diff panes.
export interface SelectionState {
  selection: Selection;
  picking: Picking; // several commits picked beside the selected one
  details: CommitDetails | null;
  detailsLoading: boolean;
  detailsTab: "files" | "tree";
  diffParent: number; // a merge's files and diffs are against this parent (1-based)
  fileTree: string[] | null;
  fileTreeError: string | null; // why the selected commit's files could not be listed
  treeChecked: Set<string>;
  selectedFile: SelectedFile | null;
  diff: DiffModel | null;
  diffLoading: boolean;
  ignoreWhitespace: boolean;
  filter: string;
}

// The commit box's draft.
export interface CommitDraft {
  commitSubject: string;
  commitBody: string;
  amend: boolean;
  amendPrefill: string | null; // the message Amend filled in, cleared again if unchanged
}

// The search over the graph (Ctrl+F, or Ctrl+G to go to one commit): whether its bar is open,
// and the commits it found, which the graph marks.
export interface SearchMarks {
  searchOpen: "search" | "goto" | null;
  searchHits: ReadonlySet<string> | null;
}

export interface RepoState extends LoadedState, SelectionState, CommitDraft, SearchMarks {
  busy: string | null; // the label of the operation that runs (repo.run), or null
  // The tags each remote has, once asked (after a fetch or a tag push): remote -> tag names.
  remoteTags: Record<string, string[]>;
}

export function initialRepoState(path: string): RepoState {
  return {
    path,
    info: null,
    loaded: false,
    commits: [],
    layout: null,
    hasWorkdirRow: false,
    headSha: null,
    graphLimit: GRAPH_PAGE,
    graphLoading: false,
    hasMore: false,
    sidebar: null,
    status: null,
    selection: null,
    picking: { picked: [], anchor: null },
    details: null,
    detailsLoading: false,
    detailsTab: "files",
    diffParent: 1,
    fileTree: null,
    fileTreeError: null,
    treeChecked: new Set(),
    selectedFile: null,
    diff: null,
    diffLoading: false,
    ignoreWhitespace: false,
    busy: null,
    remoteTags: {},
    commitSubject: "",
    commitBody: "",
    amend: false,
    amendPrefill: null,
    filter: "",
    searchOpen: null,
    searchHits: null,
  };
}

// What the loader and the selection share with the repository that owns them.
export interface RepoContext {
  readonly path: string;
  readonly store: Store<RepoState>;
  readonly disposed: boolean;
}
