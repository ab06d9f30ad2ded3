import { RawNames } from "./logic/raw-names";

// The typed client of the native bridge: the answer shapes, the table of operations (names and
// parameters exactly as the bridge declares them) and the client `api` made from it.

// What the engine recognised from the repository's state and git's exit code, for results the
// page must tell apart; absent when nothing special happened.
export type Outcome =
  | "conflicts"
  | "not_fully_merged"
  | "nothing_to_commit"
  | "no_upstream"
  | "push_rejected"
  | "remote_ahead"
  | "locked"
  | "backup_failed"
  | "staged_changes"
  | "upstream_set"
  | "local_changes"
  | "autostash_conflicts" // done, but the local changes put aside could not come back: kept in the stash
  | "file_changed"
  | "type_change"
  | "nothing_to_stash"
  | "missing_objects"; // an untrusted partial clone lacks contents git may not fetch meanwhile
export type OpResult = [ok: boolean, message: string];
export type CloneResult = [ok: boolean, message: string, clonedPath: string];

// What a changing operation answers: its value exactly as defined (a pair is two members), and
// beside it the code the engine recognised (null for none) and the engine's own sentence about
// the result ("" for none). The page decides from `outcome`, never from the words.
export interface Reply<R = OpResult> {
  result: R;
  outcome: Outcome | null;
  sentence: string;
}

export type RepoInfo =
  | { valid: false; name: string; error?: string; git_missing?: boolean } // error: why, in git's words; git_missing: no git program at all
  | {
      valid: true;
      path: string;
      name: string;
      current_branch: string;
      unstaged_count: number;
      staged_count: number;
      is_rebasing: boolean;
      operation: StoppedOperation | "bisect" | null; // what is stopped half-way; "bisect" while one runs
      conflicted_count: number; // paths with unmerged entries
      upstream: string | null; // the current branch's upstream, e.g. "origin/main"
      ahead: number; // commits the upstream lacks
      behind: number; // commits the branch lacks
      refs_stamp: string; // changes whenever a reference or HEAD moves; "" when unknown
      can_skip?: boolean; // true: the stopped step has nothing left to commit (git can skip it)
      path_bytes?: string; // the folder's name in base64, when it is not valid UTF-8
    };

export type StoppedOperation = "merge" | "rebase" | "cherry-pick" | "revert" | "am";

export interface Backup {
  ref: string;
  sha: string;
  timestamp: number; // when it was taken
  subject: string;
}

// One place HEAD or a branch has been, newest first (get_reflog).
export interface ReflogEntry {
  sha: string;
  selector: string; // "HEAD@{3}"
  action: string; // the reflog message's first word: "commit", "checkout", "reset", "rebase", ...
  message: string;
  timestamp: number; // when the ref moved there
}

// A running bisect (get_bisect_state); null while none runs.
export interface BisectState {
  bad: string | null;
  good: string[];
  current: string;
  remaining: number | null; // git's estimate of the revisions left to test
  first_bad: string | null; // once found
  steps?: number; // git's estimate of the marks left
}

export type RefType = "head" | "head_detached" | "tag" | "remote" | "local";
export interface RefLabel {
  name: string;
  type: RefType;
}

export interface CommitEntry {
  sha: string;
  short_sha: string;
  parents: string[];
  author_name: string;
  author_email: string;
  timestamp: number;
  subject: string;
  refs?: RefLabel[];
}

// A path as the bridge takes it: the name as text, or its bytes in base64 when the name is not
// valid UTF-8 (a list shows such a name with U+FFFD and gives its bytes as `path_bytes`).
export type PathArg = string | { bytes: string };

export interface FileEntry {
  path: string;
  status: string;
  name: string;
  // Changes lists only: a rename's former name; an untracked file (its status is "A").
  old_path?: string;
  untracked?: boolean;
  path_bytes?: string; // the path's bytes in base64, when they are not valid UTF-8
}

export interface StatusLists {
  unstaged: FileEntry[];
  staged: FileEntry[];
}

export interface CommitDetails {
  sha: string;
  short_sha: string;
  parents: string[];
  author_name: string;
  author_email: string;
  committer_name: string;
  committer_email: string;
  timestamp: number;
  subject: string;
  body: string;
  files: FileEntry[];
  signature?: CommitSignature; // git's verification of the commit's signature
}

export interface CommitSignature {
  status: "good" | "bad" | "unknown_key" | "expired" | "revoked" | "none";
  signer: string;
  key: string;
}

export interface DiffLine {
  type: "add" | "delete" | "context";
  old_line: number | null;
  new_line: number | null;
  content: string;
}

export interface FileDiff {
  file_path: string;
  lines: DiffLine[];
  // Present only when the content is not shown: too large (size in bytes), or binary.
  too_large?: boolean;
  size?: number;
  binary?: boolean;
  old_path?: string; // the file was renamed from this name
  hunks?: DiffHunk[];
  // Binary files and images: each side's size (null: the side has no file); images small
  // enough also carry each side's bytes in base64.
  old_size?: number | null;
  new_size?: number | null;
  image_type?: string;
  old_image?: string | null;
  new_image?: string | null;
  // A file whose kind changed (a file became a symbolic link, ...): its lines are the old
  // part removed and the new part added.
  type_change?: { from: FileKind; to: FileKind };
  // With white space ignored: every change of the file is one of white space (no lines).
  whitespace_only?: boolean;
  // Uncommitted changes: handed back to the line operations, which refuse (outcome
  // "file_changed") when the file's diff is no longer this one.
  diff_hash?: string;
  // A submodule's entry: the commits it records on each side (null: none) and, when the
  // submodule has them, the commits between, newest first.
  submodule?: { old_sha: string | null; new_sha: string | null; commits: { sha: string; subject: string }[] };
}

export type FileKind = "file" | "link" | "submodule";

// Where a hunk starts (an index into lines), its header, and the function or section git
// names for it.
export interface DiffHunk {
  line: number;
  header: string;
  section: string;
}

export interface FileHistoryEntry extends Omit<CommitEntry, "refs"> {
  path: string; // the file's name in that commit
  path_bytes?: string; // its bytes in base64, when they are not valid UTF-8
  status: "A" | "M" | "D" | "R";
}

export interface BlameCommit {
  author_name: string;
  author_email: string;
  timestamp: number;
  subject: string;
  previous_sha: string | null; // where the lines were before this commit, if anywhere
  previous_path: string | null;
}

export interface BlameLine {
  sha: string; // forty zeros: not committed yet
  line: number;
  original_line: number;
  original_path: string;
  content: string;
}

export interface Blame {
  commits: Record<string, BlameCommit>;
  lines: BlameLine[];
}

// A changed line as get_file_diff numbers it: a removed line [old_line, null], an added line
// [null, new_line].
export type ChangedLine = [oldLine: number, newLine: null] | [oldLine: null, newLine: number];

// One discard whose removed contents the engine kept; newest first from get_discarded.
export interface DiscardedEntry {
  id: string;
  timestamp: number;
  files: string[];
  // Its record could not be read: set aside with its copies (in the folder named by `id`), never restored.
  damaged?: true;
}

// The name and address commits are made with; null where git has none.
export interface UserIdentity {
  name: string | null;
  email: string | null;
}

export interface Worktree {
  path: string;
  branch: string | null; // null: detached
  head: string;
  is_main: boolean;
  is_current: boolean; // the one this repository's tab shows
  locked: boolean;
  prunable: boolean; // its folder is gone
}

export type SubmoduleState = "uninitialized" | "up_to_date" | "modified" | "out_of_date";
export interface Submodule {
  path: string;
  name: string;
  url: string;
  recorded_sha: string;
  checked_out_sha: string | null; // null: not initialised
  state: SubmoduleState;
}

export interface SidebarData {
  // worktree: the other worktree the branch is checked out in
  branches: { name: string; is_current: boolean; upstream: string | null; ahead: number; behind: number; worktree?: string }[];
  remotes: string[];
  tags: string[];
  stashes: { ref: string; msg: string }[];
  submodules: { path: string; name: string }[];
}

export type RebaseActionName = "pick" | "reword" | "edit" | "squash" | "fixup" | "drop";
export interface RebaseAction {
  action: RebaseActionName;
  sha: string;
  message?: string; // reword: the new message; squash: the combined one
}

// The tags a remote has, as the remote answered (`known` true); a remote that cannot be asked is an
// error answer.
export interface RemoteTags {
  remote: string;
  known: boolean;
  tags: string[];
  error?: string;
}

// One change made through Quorvel, newest first; `undoable` holds for those undo can take back.
export interface UndoEntry {
  id: string;
  timestamp: number;
  action: string;
  description: string;
  undoable: boolean;
  undone: boolean;
  // Came with the repository (not recorded by Quorvel for this user here): never undone.
  received: boolean;
}

export type ConflictKind = "content" | "add_add" | "modify_delete" | "rename" | "binary" | "submodule" | "other";

// A conflicted file: the work tree's text (null when it has none: deleted, binary) and each side
// as the index holds it (null where that side has no file, or it is binary or too large).
export interface ConflictSides {
  content: string | null;
  base: string | null;
  ours: string | null;
  theirs: string | null;
  kind: ConflictKind | null; // null: the file has no conflict (any more)
  binary: boolean;
  sizes: { base: number | null; ours: number | null; theirs: number | null };
  images?: { type: string; ours: string | null; theirs: string | null }; // base64
}
export type ConflictContent = ConflictSides | { error: string };

export interface PredictedConflict {
  path: string;
  kind: ConflictKind;
}
export interface MergePreview {
  clean: boolean;
  conflicts: PredictedConflict[];
}
export interface ReplayPreview {
  clean: boolean;
  // number: the commit's place among the `commits` replayed, from 1
  stops_at: { sha: string; subject: string; conflicts: PredictedConflict[]; number: number } | null;
  commits: number;
}
export const CONFLICT_CHOICES = ["ours", "theirs", "delete"] as const;
export type ConflictChoice = (typeof CONFLICT_CHOICES)[number];

// One program a repository's own configuration or hooks folder would have git run.
export interface TrustReason {
  origin: string; // the configuration file, or the hook file
  key: string; // "core.fsmonitor", "filter.lfs.clean", ..., or "hook"
  value: string; // the command, or the hook's name
  new?: boolean; // not among what the user saw when they trusted the repository
  repository?: string; // the submodule or embedded repository that names it, when not the opened one
}

export interface RepositoryTrust {
  trusted: boolean;
  reasons: TrustReason[];
  missing_objects?: boolean; // a read needed an object this partial clone would have to fetch
}

export interface Settings {
  open_tabs: string[];
  active_tab: string;
  [member: string]: unknown;
}

interface NativeBridge {
  call(name: string, ...args: unknown[]): Promise<unknown>;
  // The same call, with the id under which its progress and questions arrive and it is cancelled,
  // and its whole reply (the result with the outcome and sentence beside it).
  start(name: string, ...args: unknown[]): { id: number; answer: Promise<Reply<unknown>> };
}

export const PULL_MODES = ["merge", "rebase", "ff-only"] as const;
export type PullMode = (typeof PULL_MODES)[number];

// git's progress of a running call: its phase, the percentage when it gives one, its line.
export interface ProgressEvent {
  phase: string;
  percent: number | null;
  text: string;
}

// A question git or ssh asks during a running call (answered with api.answerPrompt).
export interface PromptEvent {
  kind: "text" | "secret" | "confirm";
  text: string;
}

// What a watched repository reports changed outside the window (watch_repository).
export interface RepositoryChanges {
  work_tree: boolean;
  index: boolean;
  refs: boolean;
  config: boolean;
}

export type BridgeEvent =
  | { id: number; progress: ProgressEvent }
  | { id: number; prompt: PromptEvent }
  | { id: number; changed: RepositoryChanges }
  | { id: number; matches: CommitEntry[] } // a running search's commits found so far
  | { id: number; notice: string }; // once, when a watch only checks on a timer

// Calls fn with every event of every running call; returns the unsubscribe function.
export function onBridgeEvent(fn: (event: BridgeEvent) => void): () => void {
  const listener = (e: Event) => fn((e as CustomEvent<BridgeEvent>).detail);
  window.addEventListener("quorvel-event", listener);
  return () => window.removeEventListener("quorvel-event", listener);
}

declare global {
  interface Window {
    quorvel?: NativeBridge;
  }
}

// Resolves once the native bridge is there (it is injected before the page's own script).
export function bridgeReady(): Promise<NativeBridge> {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const poll = () => {
      if (window.quorvel) resolve(window.quorvel);
      else if (Date.now() - started > 10000) reject(new Error("The native bridge is not available"));
      else setTimeout(poll, 20);
    };
    poll();
  });
}

// ---- the operation table ----------------------------------------------------------------------
// Each operation as the bridge's own table declares it (app/bridge_registry.cpp): its name and
// its parameters in order, with their kinds, defaults and allowed values. A test compares the
// two tables (`quorvel-bridge --describe`), so they cannot disagree unnoticed.

// The argument kinds the bridge checks, and the TypeScript type of each.
interface KindTypes {
  string: string;
  optional_string: string | null;
  bool: boolean;
  integer: number;
  optional_integer: number | null;
  string_list: string[];
  optional_string_list: string[] | null;
  object_list: object[];
  any: unknown;
  path: PathArg;
  path_list: PathArg[];
  optional_path_list: PathArg[] | null;
}
export type ArgKind = keyof KindTypes;

export interface ParamDecl<T = unknown, Optional extends boolean = boolean> {
  readonly name: string;
  readonly kind: ArgKind;
  readonly default?: unknown; // present exactly when the argument may be left out
  readonly one_of?: readonly string[];
  readonly __type?: T; // for the compiler only
  readonly __optional?: Optional;
}

// What an operation answers, as the bridge's --describe names it: a pair [ok, message], the
// clone's [ok, message, cloned_path], a flag (a bare boolean saying whether the change worked),
// null (or an error), a record, a list, text, text or null, a boolean value, a number.
export type ResultKind = "pair" | "clone" | "flag" | "null" | "record" | "list" | "text" | "optional_text" | "boolean" | "number";
// The kinds a change answers with: the client gives their whole Reply.
const REPLY_KINDS: readonly ResultKind[] = ["pair", "clone", "flag"];

// A: what the client's call gives, the value of a read or the Reply of a change.
export interface OperationDecl<A = unknown, P extends readonly ParamDecl[] = readonly ParamDecl[]> {
  readonly name: string;
  readonly params: P;
  readonly result: ResultKind;
  readonly __answer?: A; // for the compiler only
}

function arg<K extends ArgKind>(name: string, kind: K): ParamDecl<KindTypes[K], false>;
function arg<T>(name: string, kind: ArgKind): ParamDecl<T, false>;
function arg(name: string, kind: ArgKind): ParamDecl {
  return { name, kind };
}
function optionalArg<K extends ArgKind>(name: string, kind: K, value: KindTypes[K]): ParamDecl<KindTypes[K], true> {
  return { name, kind, default: value };
}
function oneOf<V extends string>(name: string, values: readonly V[]): ParamDecl<V, false> {
  return { name, kind: "string", one_of: values };
}
function choice<V extends string>(name: string, values: readonly V[], value: V): ParamDecl<V, true> {
  return { name, kind: "string", default: value, one_of: values };
}
const path = arg("path", "path");

// A read (or a hand-off) that answers R.
function op<R>(result: Exclude<ResultKind, "pair" | "clone" | "flag">) {
  return <const P extends readonly ParamDecl[]>(name: string, ...params: P): OperationDecl<R, P> => ({ name, params, result });
}
// A change: the client gives its Reply, with the outcome and the engine's sentence beside it.
function changing<R>(result: "pair" | "clone" | "flag") {
  return <const P extends readonly ParamDecl[]>(name: string, ...params: P): OperationDecl<Reply<R>, P> => ({ name, params, result });
}
// A change that answers [ok, message].
const change = changing<OpResult>("pair");
// A change that answers a bare boolean.
const flag = changing<boolean>("flag");

export const GRAPH_ORDERS = ["topo", "quick"] as const;
export type GraphOrder = (typeof GRAPH_ORDERS)[number];
export const RESET_MODES = ["--soft", "--mixed", "--hard", "--keep", "--merge"] as const;
export type ResetMode = (typeof RESET_MODES)[number];
export const SEARCH_FIELDS = ["message", "author", "sha", "content", "path"] as const;
export type SearchField = (typeof SEARCH_FIELDS)[number];
export const MERGE_OPTIONS = ["", "--no-ff", "--ff-only", "--squash"] as const;
export type MergeOption = (typeof MERGE_OPTIONS)[number];
export const BISECT_VERDICTS = ["good", "bad", "skip"] as const;
export type BisectVerdict = (typeof BISECT_VERDICTS)[number];
export const PATCH_MODES = ["commit", "work_tree", "index"] as const;
export type PatchMode = (typeof PATCH_MODES)[number];
export const ZOOM_CHANGES = ["in", "out", "reset"] as const;

export const operations = {
  getCurrentCwd: op<string>("text")("get_current_cwd"),
  selectFolderDialog: op<string | null>("optional_text")("select_folder_dialog"),
  openFile: op<null>("null")("open_file", path, arg("filepath", "path")),
  showInExplorer: op<null>("null")("show_in_explorer", path, arg("filepath", "path")),
  openTerminal: op<null>("null")("open_terminal", path),
  getRepoInfo: op<RepoInfo>("record")("get_repo_info", path, optionalArg("with_counts", "bool", true)),
  getCommitGraph: op<CommitEntry[]>("list")(
    "get_commit_graph",
    path,
    optionalArg("limit", "integer", 300),
    choice("order", GRAPH_ORDERS, "topo"),
    optionalArg("skip", "integer", 0),
  ),
  getSidebarData: op<SidebarData>("record")("get_sidebar_data", path),
  getStatusFiles: op<StatusLists>("record")("get_status_files", path),
  getCommitDetails: op<CommitDetails | Record<string, never>>("record")("get_commit_details", path, arg("sha", "string"),
    optionalArg("parent", "optional_integer", null)),
  extractFiles: change("extract_files", path, arg("sha", "string"), arg("files", "path_list"), arg("target_dir", "path")),
  getCommitsForRebase: op<CommitEntry[]>("list")("get_commits_for_rebase", path, arg("source", "string"), arg("target", "string")),
  getCommitFileTree: op<string[]>("list")("get_commit_file_tree", path, arg("sha", "string")),
  getFileDiff: op<FileDiff>("record")("get_file_diff", path, arg("file_path", "path"), optionalArg("staged", "bool", false),
    optionalArg("sha", "optional_string", null), optionalArg("ignore_whitespace", "bool", false),
    optionalArg("base", "optional_string", null), optionalArg("parent", "optional_integer", null)),
  stageFile: flag("stage_file", path, arg("file_path", "path")),
  unstageFile: flag("unstage_file", path, arg("file_path", "path")),
  stageAll: flag("stage_all", path),
  unstageAll: flag("unstage_all", path),
  commit: change("commit", path, arg("subject", "string"), optionalArg("description", "string", ""), optionalArg("amend", "bool", false)),
  commitAndPush: change("commit_and_push", path, arg("subject", "string"), optionalArg("description", "string", ""),
    optionalArg("amend", "bool", false)),
  checkoutBranch: change("checkout_branch", path, arg("branch_name", "string")),
  stashAndCheckout: change("stash_and_checkout", path, arg("branch_name", "string")),
  checkoutBringingChanges: change("checkout_bringing_changes", path, arg("branch_name", "string")),
  createBranch: change("create_branch", path, arg("branch_name", "string"), optionalArg("start_point", "optional_string", null)),
  deleteBranch: change("delete_branch", path, arg("branch_name", "string"), optionalArg("force", "bool", false)),
  mergeBranch: change("merge_branch", path, arg("source_branch", "string"), choice("option", MERGE_OPTIONS, ""),
    optionalArg("autostash", "bool", false)),
  resetBranch: change("reset_branch", path, arg("target_sha", "string"), choice("reset_type", RESET_MODES, "--mixed")),
  rebaseBranch: change("rebase_branch", path, arg("upstream", "string"), optionalArg("autostash", "bool", false)),
  executeInteractiveRebase: change("execute_interactive_rebase", path, arg("target", "string"),
    arg<RebaseAction[]>("commit_actions", "object_list")),
  abortRebase: change("abort_rebase", path),
  continueRebase: change("continue_rebase", path),
  getConflictFileContent: op<ConflictContent>("record")("get_conflict_file_content", path, arg("file_path", "path")),
  resolveConflict: change("resolve_conflict", path, arg("file_path", "path"), arg("resolved_content", "string")),
  resolveConflictWith: change("resolve_conflict_with", path, arg("file_path", "path"), oneOf("choice", CONFLICT_CHOICES)),
  openMergeTool: change("open_merge_tool", path, arg("file_path", "path")),
  previewMerge: op<MergePreview>("record")("preview_merge", path, arg("source", "string"), optionalArg("target", "optional_string", null)),
  previewRebase: op<ReplayPreview>("record")("preview_rebase", path, arg("upstream", "string")),
  previewCherryPick: op<ReplayPreview>("record")("preview_cherry_pick", path, arg("shas", "string_list")),
  fetch: change("fetch", path),
  pull: change("pull", path),
  push: change("push", path, optionalArg("force", "bool", false)),
  stash: change("stash", path, optionalArg("message", "string", ""), optionalArg("files", "optional_path_list", null),
    optionalArg("include_untracked", "bool", false)),
  stashApply: change("stash_apply", path, arg("ref", "string"), optionalArg("delete", "bool", false)),
  stashDrop: change("stash_drop", path, arg("ref", "string")),
  discardFiles: change("discard_files", path, optionalArg("files", "optional_path_list", null)),
  cloneRepo: changing<CloneResult>("clone")("clone_repo", arg("url", "string"), arg("parent_folder", "path"), arg("name", "string")),
  testConnection: change("test_connection", arg("url", "string")),
  loadSettings: op<Settings>("record")("load_settings"),
  saveSettings: op<boolean>("boolean")("save_settings", arg<Settings>("settings", "any")),
  takeRequestedFolders: op<string[]>("list")("take_requested_folders"),
  zoomPage: op<number>("number")("zoom_page", oneOf("change", ZOOM_CHANGES)),
  pullWith: change("pull_with", path, oneOf("mode", PULL_MODES), optionalArg("autostash", "bool", false)),
  getPullDefault: op<PullMode | null>("optional_text")("get_pull_default", path),
  addRemote: change("add_remote", path, arg("name", "string"), arg("url", "string")),
  removeRemote: change("remove_remote", path, arg("name", "string")),
  renameRemote: change("rename_remote", path, arg("old_name", "string"), arg("new_name", "string")),
  setUpstream: change("set_upstream", path, arg("branch", "string"), arg("upstream", "string")),
  cancelOperation: change("cancel_operation", arg("id", "integer")),
  // Runs until cancelled; its changes arrive as events under the call's id.
  watchRepository: change("watch_repository", path),
  answerPrompt: op<boolean>("boolean")("answer_prompt", arg("id", "integer"), optionalArg("answer", "optional_string", null)),
  getFileHistory: op<FileHistoryEntry[]>("list")("get_file_history", path, arg("file_path", "path"), optionalArg("limit", "integer", 300)),
  getBlame: op<Blame>("record")("get_blame", path, arg("file_path", "path"), optionalArg("sha", "optional_string", null)),
  searchCommits: op<CommitEntry[]>("list")("search_commits", path, arg("query", "string"), oneOf("field", SEARCH_FIELDS),
    optionalArg("limit", "integer", 300)),
  getCompareFiles: op<FileEntry[]>("list")("get_compare_files", path, arg("base", "string"), optionalArg("target", "optional_string", null)),
  stageLines: change("stage_lines", path, arg("file_path", "path"), arg<ChangedLine[]>("lines", "object_list"),
    optionalArg("diff_hash", "optional_string", null)),
  unstageLines: change("unstage_lines", path, arg("file_path", "path"), arg<ChangedLine[]>("lines", "object_list"),
    optionalArg("diff_hash", "optional_string", null)),
  discardLines: change("discard_lines", path, arg("file_path", "path"), arg<ChangedLine[]>("lines", "object_list"),
    optionalArg("diff_hash", "optional_string", null)),
  getDiscarded: op<DiscardedEntry[]>("list")("get_discarded", path),
  restoreDiscarded: change("restore_discarded", path, arg("id", "string")),
  createTag: change("create_tag", path, arg("name", "string"), arg("sha", "string"), optionalArg("message", "string", "")),
  deleteTag: change("delete_tag", path, arg("name", "string")),
  pushTag: change("push_tag", path, arg("remote", "string"), arg("name", "string")),
  listRemoteTags: op<RemoteTags>("record")("list_remote_tags", path, arg("remote", "string")),
  deleteRemoteTag: change("delete_remote_tag", path, arg("remote", "string"), arg("name", "string")),
  cherryPick: change("cherry_pick", path, arg("shas", "string_list")),
  revertCommit: change("revert_commit", path, arg("sha", "string"), optionalArg("mainline", "optional_integer", null)),
  getUndoHistory: op<UndoEntry[]>("list")("get_undo_history", path),
  undo: change("undo", path, arg("id", "string")),
  getRepositoryTrust: op<RepositoryTrust>("record")("get_repository_trust", path),
  setRepositoryTrust: change("set_repository_trust", path, arg("trusted", "bool"), optionalArg("shown", "optional_string_list", null)),
  fetchMissingObjects: change("fetch_missing_objects", path),
  getBackups: op<Backup[]>("list")("get_backups", path, arg("branch", "string")),
  continueOperation: change("continue_operation", path),
  abortOperation: change("abort_operation", path),
  skipOperation: change("skip_operation", path),
  getReflog: op<ReflogEntry[]>("list")("get_reflog", path, optionalArg("ref", "string", "HEAD"), optionalArg("limit", "integer", 500)),
  getPatch: op<string>("text")("get_patch", path, arg("shas", "string_list")),
  savePatches: change("save_patches", path, arg("shas", "string_list"), arg("target_dir", "path")),
  applyPatch: change("apply_patch", path, arg("patch_file", "path"), choice("mode", PATCH_MODES, "commit")),
  bisectStart: change("bisect_start", path, arg("bad", "string"), arg("good", "string")),
  bisectMark: change("bisect_mark", path, oneOf("verdict", BISECT_VERDICTS)),
  bisectReset: change("bisect_reset", path),
  getBisectState: op<BisectState | null>("record")("get_bisect_state", path),
  initRepository: change("init_repository", arg("folder", "path"), optionalArg("initial_branch", "optional_string", null)),
  getUserIdentity: op<UserIdentity>("record")("get_user_identity", path),
  setUserIdentity: change("set_user_identity", path, arg("name", "string"), arg("email", "string")),
  renameBranch: change("rename_branch", path, arg("old_name", "string"), arg("new_name", "string")),
  deleteRemoteBranch: change("delete_remote_branch", path, arg("remote", "string"), arg("branch", "string")),
  pushBranch: change("push_branch", path, arg("remote", "string"), arg("branch", "string"),
    optionalArg("remote_branch", "optional_string", null), optionalArg("set_upstream", "bool", false)),
  fetchAll: change("fetch_all", path, optionalArg("prune", "bool", false)),
  getWorktrees: op<Worktree[]>("list")("get_worktrees", path),
  addWorktree: change("add_worktree", path, arg("folder", "path"), arg("branch", "string"),
    optionalArg("new_branch", "optional_string", null)),
  removeWorktree: change("remove_worktree", path, arg("folder", "path"), optionalArg("force", "bool", false)),
  pruneWorktrees: change("prune_worktrees", path),
  getSubmodules: op<Submodule[]>("list")("get_submodules", path),
  updateSubmodules: change("update_submodules", path, optionalArg("paths", "optional_path_list", null),
    optionalArg("recursive", "bool", true)),
};

// ---- the typed client -----------------------------------------------------------------------

type ArgOf<P> = P extends ParamDecl<infer T, boolean> ? T : never;
type ArgsOf<P extends readonly unknown[]> = P extends readonly [infer Head, ...infer Rest]
  ? Head extends ParamDecl<unknown, true>
    ? [arg?: ArgOf<Head>, ...ArgsOf<Rest>]
    : [arg: ArgOf<Head>, ...ArgsOf<Rest>]
  : [];
// A call that is running: the id its progress and questions arrive under (and that cancels it),
// and its answer.
export interface Started<A> {
  id: number;
  answer: Promise<A>;
}

// Each operation: called, it answers; `.start` gives the running call's id first (for progress,
// sign-in questions and cancel).
type ClientCall<A, Args extends unknown[]> = ((...args: Args) => Promise<A>) & { start(...args: Args): Promise<Started<A>> };
type Client<T> = {
  [Key in keyof T]: T[Key] extends OperationDecl<infer A, infer P> ? ClientCall<A, ArgsOf<P>> : never;
};

// Names shown with U+FFFD, and the bytes they stand for (logic/raw-names.ts).
export const rawNames = new RawNames();

// A path argument as the bridge takes it: a name the page only shows approximately goes as its
// bytes. The repository's folder comes first; file names are remembered per repository.
function pathArgument(decl: OperationDecl, index: number, value: unknown, repo: unknown): unknown {
  const param = decl.params[index];
  // A file's name is looked up in its repository; any other path (the repository, a folder to
  // clone into or extract to) among the folders.
  const one = (v: unknown) => {
    if (typeof v !== "string" || (index === 0 && param.name === "path")) return rawNames.folder(v as PathArg);
    const file = rawNames.file(repo, v);
    return file === v ? rawNames.folder(v) : file;
  };
  if (param?.kind === "path") return one(value);
  if ((param?.kind === "path_list" || param?.kind === "optional_path_list") && Array.isArray(value)) return value.map(one);
  return value;
}

// Sent with the repository's path when one of its reads failed: the failure may be what the
// repository's trust answer reports (a partial clone's missing contents), so the trust bar asks again.
export const READ_FAILED_EVENT = "quorvel:read-failed";

function noteFailure(decl: OperationDecl, repo: unknown): void {
  if (typeof repo !== "string" || decl.name === "get_repository_trust" || typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent(READ_FAILED_EVENT, { detail: repo }));
}

// Left-out trailing arguments take the bridge's defaults.
async function start(decl: OperationDecl, args: unknown[]): Promise<Started<unknown>> {
  const bridge = await bridgeReady();
  const given = [...args];
  while (given.length && given[given.length - 1] === undefined) given.pop();
  const repo = decl.params[0]?.name === "path" ? given[0] : undefined;
  const sent = given.map((value, i) => pathArgument(decl, i, value, repo));
  const { id, answer } = bridge.start(decl.name, ...sent);
  const replies = REPLY_KINDS.includes(decl.result);
  return {
    id,
    answer: answer.then(
      (reply) => {
        let value = rawNames.shownAnswer(decl.name, replies ? reply : reply.result);
        if (decl.name === "get_commit_file_tree") value = rawNames.shownTree(repo, value);
        rawNames.learnFrom(decl.name, repo, value);
        return value;
      },
      (error) => {
        noteFailure(decl, repo);
        throw error;
      },
    ),
  };
}

function clientOf<T extends Record<string, OperationDecl>>(table: T): Client<T> {
  const client: Record<string, unknown> = {};
  for (const [key, decl] of Object.entries(table)) {
    const begin = (...args: unknown[]) => start(decl, args);
    client[key] = Object.assign(async (...args: unknown[]) => (await begin(...args)).answer, { start: begin });
  }
  return client as Client<T>;
}

// Every operation of the program, with its arguments and the shape of its answer. Components
// call these, never `quorvel.call` or an operation's name directly.
export const api = clientOf(operations);
