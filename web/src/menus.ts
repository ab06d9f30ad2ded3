// The right-click menus: which actions each thing offers, in which order. Shortcuts shown in a
// menu come from the keymap.

import type { CommitEntry, FileEntry } from "./bridge";
import { app, MenuItem, showContextMenu } from "./app-state";
import type { Repo } from "./repo";
import { currentBranch, hasBackup, isRebasing } from "./logic/git-rules";
import { filePathOf } from "./logic/files";
import { keysOf } from "./keymap";
import { openConflictEditor } from "./ops-state";
import { checkout, checkoutRemote, createBranch, deleteBranch, mergeBranch, resetTo, restoreBackup } from "./actions/branches";
import { discardWithConfirmation, stageFile, unstageFile } from "./actions/changes";
import { copyText, openFile, showInFolder } from "./actions/desktop";
import { interactiveRebaseFrom, interactiveRebaseOnto, rebaseOnto } from "./actions/rebase";
import { addRemote, pushRepo, removeRemote, renameRemote, setUpstream } from "./actions/remotes";
import { stashApply, stashDrop } from "./actions/stash";
import { closeOtherTabs, closeTab } from "./actions/tabs";
import { openBlame, openCompare, openFileHistory } from "./explore-state";
import { checkoutTag, createTag, deleteRemoteTag, deleteTag, pushTag, remoteNames } from "./actions/tags";
import { cherryPick, pickedCommits, revertCommit, revertCommits } from "./actions/picking";
import { applyPatchFile, copyAsPatch, savePatches, showReflog, startBisect } from "./actions/recover";
import { addWorktree, deleteRemoteBranch, fetchAll, pruneAlways, pushBranchTo, renameBranch, setPruneAlways } from "./actions/daily";

// What every file menu offers for exploring the file's past.
function fileHistoryItems(repo: Repo, path: string, sha: string | null, exists = true): MenuItem[] {
  return [
    { label: "File history", action: () => openFileHistory(repo, path), shortcut: keysOf("fileHistory"), testid: "menu-file-history", command: "fileHistory" },
    { label: "Blame", disabled: !exists, action: () => openBlame(repo, path, sha), shortcut: keysOf("blame"), testid: "menu-blame", command: "blame" },
  ];
}

const separator: MenuItem = { separator: true, label: "" };

function rebaseItems(repo: Repo, ref: string, current: string | null, isCurrent: boolean): MenuItem[] {
  const cur = current ?? "HEAD";
  return [
    { label: `Merge ${ref} into ${cur}…`, disabled: isCurrent, action: () => void mergeBranch(repo, ref), testid: "menu-merge" },
    { label: `Rebase ${cur} onto ${ref}…`, disabled: isCurrent, action: () => void rebaseOnto(repo, ref), testid: "menu-rebase" },
    { label: `Interactive rebase onto ${ref}…`, disabled: isCurrent, action: () => void interactiveRebaseOnto(repo, ref), testid: "menu-interactive-rebase" },
  ];
}

export function branchMenu(repo: Repo, e: MouseEvent, name: string): void {
  showContextMenu(e, branchMenuItems(repo, name));
}

export function branchMenuItems(repo: Repo, name: string): MenuItem[] {
  const state = repo.state;
  const current = currentBranch(state);
  const isCurrent = name === current;
  const elsewhere = state.sidebar?.branches.find((b) => b.name === name)?.worktree;
  const items: MenuItem[] = [
    { label: elsewhere ? `Check out (it is checked out in ${elsewhere})` : "Check out", disabled: isCurrent || !!elsewhere,
      action: () => void checkout(repo, name), testid: "menu-checkout" },
    { label: "Create branch from here…", action: () => void createBranch(repo, { ref: name, label: name }), testid: "menu-create-branch",
      command: "createBranch" },
    { label: "New worktree…", action: () => void addWorktree(repo, name), testid: "menu-add-worktree" },
    separator,
    ...rebaseItems(repo, name, current, isCurrent),
  ];
  if (isCurrent && hasBackup(state, name)) {
    items.push(separator,
      { label: "Restore to an earlier tip (backups)…", action: () => void restoreBackup(repo, name), testid: "menu-restore-backup" });
  }
  if (name.startsWith("backup/") && current === name.slice("backup/".length)) {
    items.push(separator,
      { label: `Restore ${current} from its backups…`, action: () => void restoreBackup(repo, current), testid: "menu-restore-backup" });
  }
  const upstream = state.sidebar?.branches.find((b) => b.name === name)?.upstream ?? "";
  items.push(
    separator,
    { label: upstream ? `Upstream: ${upstream}…` : "Set upstream…", action: () => void setUpstream(repo, name, upstream), testid: "menu-set-upstream" },
    { label: "Push to…", action: () => void pushBranchTo(repo, name), testid: "menu-push-branch" },
    { label: `Reflog of ${name}…`, action: () => void showReflog(repo, name), testid: "menu-branch-reflog" },
    { label: "Rename…", action: () => void renameBranch(repo, name), testid: "menu-rename-branch" },
    { label: "Copy branch name", action: () => void copyText(name), testid: "menu-copy-branch" },
    { label: "Delete…", danger: true, disabled: isCurrent, action: () => void deleteBranch(repo, name), testid: "menu-delete-branch" },
  );
  return items;
}

export function remoteBranchMenu(repo: Repo, e: MouseEvent, remoteRef: string): void {
  const current = currentBranch(repo.state);
  showContextMenu(e, [
    { label: "Check out as a local branch", action: () => void checkoutRemote(repo, remoteRef), testid: "menu-checkout-remote" },
    { label: "Create branch from here…", action: () => void createBranch(repo, { ref: remoteRef, label: remoteRef }), testid: "menu-create-branch" },
    separator,
    ...rebaseItems(repo, remoteRef, current, false),
    separator,
    { label: "Copy name", action: () => void copyText(remoteRef) },
    { label: `Delete on ${remoteRef.slice(0, Math.max(remoteRef.indexOf("/"), 0))}…`, danger: true,
      action: () => void deleteRemoteBranch(repo, remoteRef), testid: "menu-delete-remote-branch" },
  ]);
}

function fetchAllItems(repo: Repo): MenuItem[] {
  const always = pruneAlways();
  return [
    { label: "Fetch all remotes", action: () => void fetchAll(repo), testid: "menu-fetch-all" },
    { label: "Fetch all remotes and prune", disabled: always, action: () => void fetchAll(repo, true), testid: "menu-fetch-all-prune" },
    { label: always ? "Stop pruning on every fetch all" : "Prune on every fetch all", testid: "menu-prune-always",
      action: () => void setPruneAlways(!always) },
  ];
}

// The Remotes heading of the side panel.
export function remotesMenu(repo: Repo, e: MouseEvent): void {
  showContextMenu(e, [{ label: "Add a remote…", action: () => void addRemote(repo), testid: "menu-add-remote" }, separator, ...fetchAllItems(repo)]);
}

// One remote (its group in the side panel).
export function remoteMenu(repo: Repo, e: MouseEvent, remote: string): void {
  showContextMenu(e, [
    { label: "Add a remote…", action: () => void addRemote(repo), testid: "menu-add-remote" },
    { label: `Rename ${remote}…`, action: () => void renameRemote(repo, remote), testid: "menu-rename-remote" },
    separator,
    ...fetchAllItems(repo),
    separator,
    { label: `Remove ${remote}…`, danger: true, action: () => void removeRemote(repo, remote), testid: "menu-remove-remote" },
  ]);
}

export function tagMenu(repo: Repo, e: MouseEvent, tag: string): void {
  const current = currentBranch(repo.state);
  showContextMenu(e, [
    { label: "Check out (detached)", action: () => void checkoutTag(repo, tag), testid: "menu-checkout-tag" },
    { label: "Create branch from here…", action: () => void createBranch(repo, { ref: tag, label: tag }), testid: "menu-create-branch" },
    separator,
    ...rebaseItems(repo, tag, current, false),
    separator,
    ...remoteNames(repo).flatMap((remote): MenuItem[] => [
      { label: `Push to ${remote}`, action: () => void pushTag(repo, remote, tag), testid: "menu-push-tag" },
      { label: `Delete on ${remote}…`, danger: true, action: () => void deleteRemoteTag(repo, remote, tag), testid: "menu-delete-remote-tag" },
    ]),
    { label: "Copy name", action: () => void copyText(tag), testid: "menu-copy-tag" },
    { label: "Delete…", danger: true, action: () => void deleteTag(repo, tag), testid: "menu-delete-tag" },
  ]);
}

export function commitMenu(repo: Repo, e: MouseEvent, commit: CommitEntry): void {
  showContextMenu(e, commitMenuItems(repo, commit), commit.sha);
}

// A commit's menu, or the picked set's when the commit is one of several picked.
export function commitMenuItems(repo: Repo, commit: CommitEntry): MenuItem[] {
  const branch = currentBranch(repo.state) ?? "HEAD";
  if (repo.state.picking.picked.length > 1 && repo.state.picking.picked.includes(commit.sha)) return pickedCommitsItems(repo, branch);
  const sel = repo.state.selection;
  const selectedOther = sel?.kind === "commit" && sel.sha !== commit.sha ? sel.sha : null;
  const rebasing = isRebasing(repo.state);
  return [
    { label: "Create branch here…", action: () => void createBranch(repo, { ref: commit.sha, label: commit.short_sha }), testid: "menu-branch-here",
      command: "createBranch" },
    { label: "Check out this commit (detached)", action: () => void checkout(repo, commit.sha), testid: "menu-checkout-commit" },
    { label: "Create tag here…", action: () => void createTag(repo, commit), testid: "menu-tag-here" },
    separator,
    { label: `Cherry-pick onto ${branch}`, disabled: rebasing, action: () => void cherryPick(repo, [commit]), testid: "menu-cherry-pick" },
    { label: commit.parents.length > 1 ? "Revert this merge…" : "Revert this commit", disabled: rebasing,
      action: () => void revertCommit(repo, commit), testid: "menu-revert" },
    separator,
    { label: `Reset ${branch} to here: soft…`, disabled: rebasing, action: () => void resetTo(repo, commit, "--soft"), testid: "menu-reset-soft" },
    { label: `Reset ${branch} to here: mixed…`, disabled: rebasing, action: () => void resetTo(repo, commit, "--mixed"), testid: "menu-reset-mixed" },
    { label: `Reset ${branch} to here: hard…`, danger: true, disabled: rebasing, action: () => void resetTo(repo, commit, "--hard"), testid: "menu-reset-hard" },
    separator,
    { label: "Interactive rebase from here…", disabled: rebasing || commit.parents.length === 0, action: () => void interactiveRebaseFrom(repo, commit), testid: "menu-rebase-from-here" },
    separator,
    { label: "Compare with the working tree", action: () => openCompare(repo, commit.sha, null), testid: "menu-compare-worktree" },
    { label: "Compare with the selected commit", disabled: !selectedOther, testid: "menu-compare-selected",
      action: () => selectedOther && openCompare(repo, commit.sha, selectedOther) },
    separator,
    { label: "Bisect: this commit is good, HEAD is bad", disabled: rebasing || commit.sha === repo.state.headSha || repo.state.info?.valid && repo.state.info.operation === "bisect",
      action: () => void startBisect(repo, commit.sha), testid: "menu-bisect-from" },
    separator,
    { label: "Copy as patch", action: () => void copyAsPatch(repo, [commit.sha]), testid: "menu-copy-patch" },
    { label: "Save as patch…", action: () => void savePatches(repo, [commit.sha]), testid: "menu-save-patch" },
    { label: "Copy commit hash", action: () => void copyText(commit.sha), testid: "menu-copy-sha" },
  ];
}

// The commits picked with Ctrl- or Shift-click, as one set.
function pickedCommitsItems(repo: Repo, branch: string): MenuItem[] {
  const commits = pickedCommits(repo);
  const n = commits.length;
  const rebasing = isRebasing(repo.state);
  return [
    { label: `Cherry-pick ${n} commits onto ${branch}`, disabled: rebasing, action: () => void cherryPick(repo, commits), testid: "menu-cherry-pick-picked" },
    { label: `Revert ${n} commits${commits.some((c) => c.parents.length > 1) ? "…" : ""}`, disabled: rebasing,
      action: () => void revertCommits(repo, commits), testid: "menu-revert-picked" },
    separator,
    { label: "Compare the two commits", disabled: n !== 2, testid: "menu-compare-picked",
      action: () => openCompare(repo, commits[0].sha, commits[1].sha) },
    { label: "Copy the commit hashes", action: () => void copyText(commits.map((c) => c.sha).join("\n")), testid: "menu-copy-picked" },
    { label: `Copy ${n} commits as patches`, action: () => void copyAsPatch(repo, commits.map((c) => c.sha)), testid: "menu-copy-patch-picked" },
    { label: `Save ${n} commits as patches…`, action: () => void savePatches(repo, commits.map((c) => c.sha)), testid: "menu-save-patch-picked" },
  ];
}

// The toolbar's recovery menu: the reflog, a patch file, and how a bisect starts.
export function recoverMenu(repo: Repo, e: MouseEvent): void {
  const branch = currentBranch(repo.state);
  showContextMenu(e, [
    { label: "Reflog of HEAD…", action: () => void showReflog(repo), testid: "menu-head-reflog" },
    ...(branch ? [{ label: `Reflog of ${branch}…`, action: () => void showReflog(repo, branch), testid: "menu-current-reflog" }] : []),
    separator,
    { label: "Apply a patch…", action: () => void applyPatchFile(repo), testid: "menu-apply-patch" },
    separator,
    { label: "To bisect, right-click the last good commit", disabled: true },
  ]);
}

export function stashMenu(repo: Repo, e: MouseEvent, ref: string, msg: string): void {
  showContextMenu(e, [
    { label: "Apply", action: () => void stashApply(repo, ref, false), testid: "menu-stash-apply" },
    { label: "Pop (apply and drop)", action: () => void stashApply(repo, ref, true), testid: "menu-stash-pop" },
    separator,
    { label: "Drop…", danger: true, action: () => void stashDrop(repo, ref, msg), testid: "menu-stash-drop" },
  ]);
}

export function pushMenu(repo: Repo, e: MouseEvent): void {
  showContextMenu(e, pushMenuItems(repo));
}

export function pushMenuItems(repo: Repo): MenuItem[] {
  return [
    { label: "Push", action: () => void pushRepo(repo, false), testid: "menu-push", command: "push", shortcut: keysOf("push") },
    { label: "Force push (with lease)…", danger: true, action: () => void pushRepo(repo, true), testid: "menu-force-push" },
    ...(currentBranch(repo.state)
      ? [separator, { label: `Push ${currentBranch(repo.state)} to…`, action: () => void pushBranchTo(repo, currentBranch(repo.state)!), testid: "menu-push-branch-to" }]
      : []),
  ];
}

// A file of the uncommitted changes (selected first, so the diff shows what the menu acts on).
export function changedFileMenu(repo: Repo, e: MouseEvent, f: FileEntry, staged: boolean): void {
  repo.selectFile({ path: f.path, source: staged ? "staged" : "unstaged" });
  showContextMenu(e, changedFileMenuItems(repo, f, staged));
}

export function changedFileMenuItems(repo: Repo, f: FileEntry, staged: boolean): MenuItem[] {
  const items: MenuItem[] = [
    staged
      ? { label: "Unstage", action: () => void unstageFile(repo, f), testid: "menu-unstage", command: "unstageSelected", shortcut: keysOf("unstageSelected") }
      : { label: "Stage", action: () => void stageFile(repo, f), testid: "menu-stage", command: "stageSelected", shortcut: keysOf("stageSelected") },
  ];
  if (!staged && f.status === "C") {
    items.unshift({ label: "Resolve conflict…", action: () => openConflictEditor(repo, f.path), testid: "menu-resolve-conflict" }, separator);
  }
  if (!staged) items.push({ label: "Discard changes…", danger: true, action: () => void discardWithConfirmation(repo, [f.path]), testid: "menu-discard" });
  items.push(
    separator,
    ...fileHistoryItems(repo, filePathOf(f), null, f.status !== "D"),
    separator,
    { label: "Open file", action: () => openFile(repo, filePathOf(f)), testid: "menu-open-file" },
    { label: "Show in folder", action: () => showInFolder(repo, filePathOf(f)), testid: "menu-show-in-folder" },
  );
  return items;
}

// A file of a commit: the working copy of it is what opens.
export function commitFileMenu(repo: Repo, e: MouseEvent, f: FileEntry, sha: string): void {
  showContextMenu(e, commitFileMenuItems(repo, f, sha));
}

export function commitFileMenuItems(repo: Repo, f: FileEntry, sha: string): MenuItem[] {
  return [
    ...fileHistoryItems(repo, filePathOf(f), sha, f.status !== "D"),
    separator,
    { label: "Open file (working copy)", action: () => openFile(repo, filePathOf(f)), testid: "menu-open-file" },
    { label: "Show in folder", action: () => showInFolder(repo, filePathOf(f)), testid: "menu-show-in-folder" },
  ];
}

// A file of a commit's whole tree.
export function treeFileMenu(repo: Repo, e: MouseEvent, path: string, sha: string): void {
  repo.selectFile({ path, source: "commit", sha });
  showContextMenu(e, [
    ...fileHistoryItems(repo, path, sha),
    separator,
    { label: "Open file (working copy)", action: () => openFile(repo, path), testid: "menu-open-file" },
  ]);
}

export function tabMenu(e: MouseEvent, index: number): void {
  showContextMenu(e, [
    { label: "Close tab", action: () => closeTab(index), shortcut: keysOf("closeTab"), command: "closeTab" },
    { label: "Close other tabs", action: () => closeOtherTabs(index), disabled: app.state.tabs.length < 2 },
  ]);
}
