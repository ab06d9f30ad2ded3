// The typed client of the native bridge: every operation the program offers, with its
// arguments and the shape of its answer. Components call these, never `quorvel.call` directly.

export type OpResult = [ok: boolean, message: string];
export type CloneResult = [ok: boolean, message: string, clonedPath: string];

export type RepoInfo =
  | { valid: false; name: string }
  | {
      valid: true;
      path: string;
      name: string;
      current_branch: string;
      unstaged_count: number;
      staged_count: number;
      is_rebasing: boolean;
    };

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

export interface FileEntry {
  path: string;
  status: string;
  name: string;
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
}

export interface SidebarData {
  branches: { name: string; is_current: boolean }[];
  remotes: string[];
  tags: string[];
  stashes: { ref: string; msg: string }[];
  submodules: { path: string; name: string }[];
}

export type RebaseActionName = "pick" | "reword" | "edit" | "squash" | "fixup" | "drop";
export interface RebaseAction {
  action: RebaseActionName;
  sha: string;
}

export type ConflictContent = { content: string } | { error: string };

export interface Settings {
  open_tabs: string[];
  active_tab: string;
  [member: string]: unknown;
}

interface NativeBridge {
  call(name: string, ...args: unknown[]): Promise<unknown>;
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

async function call<T>(name: string, ...args: unknown[]): Promise<T> {
  const bridge = await bridgeReady();
  return (await bridge.call(name, ...args)) as T;
}

export const api = {
  getCurrentCwd: () => call<string>("get_current_cwd"),
  selectFolderDialog: () => call<string | null>("select_folder_dialog"),
  openFile: (path: string, filepath: string) => call<null>("open_file", path, filepath),
  showInExplorer: (path: string, filepath: string) => call<null>("show_in_explorer", path, filepath),
  openTerminal: (path: string) => call<null>("open_terminal", path),
  getRepoInfo: (path: string) => call<RepoInfo>("get_repo_info", path),
  getCommitGraph: (path: string, limit = 300) => call<CommitEntry[]>("get_commit_graph", path, limit),
  getSidebarData: (path: string) => call<SidebarData>("get_sidebar_data", path),
  getStatusFiles: (path: string) => call<StatusLists>("get_status_files", path),
  getCommitDetails: (path: string, sha: string) =>
    call<CommitDetails | Record<string, never>>("get_commit_details", path, sha),
  extractFiles: (path: string, sha: string, files: string[], targetDir: string) =>
    call<OpResult>("extract_files", path, sha, files, targetDir),
  getCommitsForRebase: (path: string, source: string, target: string) =>
    call<CommitEntry[]>("get_commits_for_rebase", path, source, target),
  getCommitFileTree: (path: string, sha: string) => call<string[]>("get_commit_file_tree", path, sha),
  getFileDiff: (path: string, filePath: string, staged = false, sha: string | null = null, ignoreWhitespace = false) =>
    call<FileDiff>("get_file_diff", path, filePath, staged, sha, ignoreWhitespace),
  stageFile: (path: string, filePath: string) => call<boolean>("stage_file", path, filePath),
  unstageFile: (path: string, filePath: string) => call<boolean>("unstage_file", path, filePath),
  stageAll: (path: string) => call<boolean>("stage_all", path),
  unstageAll: (path: string) => call<boolean>("unstage_all", path),
  commit: (path: string, subject: string, description = "", amend = false) =>
    call<OpResult>("commit", path, subject, description, amend),
  commitAndPush: (path: string, subject: string, description = "", amend = false) =>
    call<OpResult>("commit_and_push", path, subject, description, amend),
  checkoutBranch: (path: string, branchName: string) => call<OpResult>("checkout_branch", path, branchName),
  createBranch: (path: string, branchName: string, startPoint: string | null = null) =>
    call<OpResult>("create_branch", path, branchName, startPoint),
  deleteBranch: (path: string, branchName: string, force = false) =>
    call<OpResult>("delete_branch", path, branchName, force),
  mergeBranch: (path: string, sourceBranch: string, option: "" | "--no-ff" | "--ff-only" | "--squash" = "") =>
    call<OpResult>("merge_branch", path, sourceBranch, option),
  resetBranch: (path: string, targetSha: string, resetType: "--soft" | "--mixed" | "--hard" = "--mixed") =>
    call<OpResult>("reset_branch", path, targetSha, resetType),
  rebaseBranch: (path: string, upstream: string) => call<OpResult>("rebase_branch", path, upstream),
  executeInteractiveRebase: (path: string, target: string, commitActions: RebaseAction[]) =>
    call<OpResult>("execute_interactive_rebase", path, target, commitActions),
  abortRebase: (path: string) => call<OpResult>("abort_rebase", path),
  continueRebase: (path: string) => call<OpResult>("continue_rebase", path),
  getConflictFileContent: (path: string, filePath: string) =>
    call<ConflictContent>("get_conflict_file_content", path, filePath),
  resolveConflict: (path: string, filePath: string, resolvedContent: string) =>
    call<OpResult>("resolve_conflict", path, filePath, resolvedContent),
  fetch: (path: string) => call<OpResult>("fetch", path),
  pull: (path: string) => call<OpResult>("pull", path),
  push: (path: string, force = false) => call<OpResult>("push", path, force),
  stash: (path: string, message = "", files: string[] | null = null) => call<OpResult>("stash", path, message, files),
  stashApply: (path: string, ref: string, deleteAfter = false) => call<OpResult>("stash_apply", path, ref, deleteAfter),
  stashDrop: (path: string, ref: string) => call<OpResult>("stash_drop", path, ref),
  discardFiles: (path: string, files: string[]) => call<OpResult>("discard_files", path, files),
  cloneRepo: (url: string, parentFolder: string, name: string) =>
    call<CloneResult>("clone_repo", url, parentFolder, name),
  testConnection: (url: string) => call<OpResult>("test_connection", url),
  loadSettings: () => call<Settings>("load_settings"),
  saveSettings: (settings: Settings) => call<boolean>("save_settings", settings),
};
