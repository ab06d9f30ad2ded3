#pragma once
// The git engine: every repository query and change, each one a static operation that runs
// git through run_git and returns a fresh record. Holds no state between calls.
//
// Each operation lives in the file named after its area (see the comments below).

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "modes.hpp"
#include "operation.hpp"
#include "records.hpp"
#include "repository_trust.hpp"
#include "run_git.hpp"
#include "settings.hpp"
#include "paths.hpp"
#include "text.hpp"

class GitEngine {
 public:
  // repo_info.cpp
  static bool is_git_repo(const std::string& path);
  // Without counts no status runs (the page counts its own file lists during a refresh).
  static RepoInfo get_repo_info(const std::string& path, bool with_counts = true);

  // history.cpp
  // Topological: children before parents everywhere (a full walk before the first row without
  // a commit-graph file). Quick: git's date order, streamed at once; a parent may come before a
  // child only where commit dates are skewed.
  // `skip` leaves out that many entries first, as git's --skip does; pages after the first are
  // served from one walk per repository, kept while no reference moves.
  static Result<std::vector<CommitEntry>> commit_graph_entries(const std::string& path, int64_t limit = 500,
                                                           GraphOrder order = GraphOrder::Topological,
                                                           int64_t skip = 0);
  // The operation's answer: the same entries as JSON text, written from git's output without a
  // record per commit (100,000 of them cost more than the text itself).
  static Result<std::string> get_commit_graph(const std::string& path, int64_t limit, GraphOrder order,
                                                   int64_t skip);
  static Result<std::vector<CommitEntry>> get_commits_for_rebase(const std::string& path, const std::string& source,
                                                                 const std::string& target);

  // changes.cpp
  static Result<StatusLists> get_status_files(const std::string& path);
  static OpResult stage_file(const std::string& path, const std::string& file_path);
  static OpResult unstage_file(const std::string& path, const std::string& file_path);
  static OpResult stage_all(const std::string& path);
  static OpResult unstage_all(const std::string& path);
  static OpResult discard_files(const std::string& path, const std::vector<std::string>& files);

  // line_staging.cpp: single changed lines, named as get_file_diff numbers them; with the
  // diff_hash of the diff they were picked from, refused (outcome "file_changed") when the
  // file's diff is no longer that one
  static OpResult stage_lines(const std::string& path, const std::string& file_path,
                              const std::vector<ChangedLine>& lines,
                              const std::optional<std::string>& shown_hash = std::nullopt);
  static OpResult unstage_lines(const std::string& path, const std::string& file_path,
                                const std::vector<ChangedLine>& lines,
                                const std::optional<std::string>& shown_hash = std::nullopt);
  static OpResult discard_lines(const std::string& path, const std::string& file_path,
                                const std::vector<ChangedLine>& lines,
                                const std::optional<std::string>& shown_hash = std::nullopt);

  // discard_history.cpp: what discards removed, newest first, and putting it back
  static std::vector<DiscardedEntry> get_discarded(const std::string& path);
  static OpResult restore_discarded(const std::string& path, const std::string& id);

  // commit_inspection.cpp
  // A merge's files are its changes against one parent: the first, or `parent` (1-based).
  static CommitDetails get_commit_details(const std::string& path, const std::string& sha,
                                          const std::optional<int64_t>& parent = std::nullopt);
  static Result<std::vector<std::string>> commit_file_tree_entries(const std::string& path, const std::string& sha);
  // The operation's answer: the same list as JSON text, written from git's NUL-separated output.
  static Result<std::string> get_commit_file_tree(const std::string& path, const std::string& sha);
  static OpResult extract_files(const std::string& path, const std::string& sha,
                                const std::vector<std::string>& files, const std::string& target_dir);

  // diff.cpp
  static Result<FileDiff> get_file_diff(const std::string& path, const std::string& file_path, bool staged = false,
                                        const std::optional<std::string>& sha = std::nullopt,
                                        bool ignore_whitespace = false,
                                        const std::optional<std::string>& base = std::nullopt,
                                        const std::optional<int64_t>& parent = std::nullopt);

  // file_history.cpp
  static Result<std::vector<FileHistoryEntry>> get_file_history(const std::string& path,
                                                                const std::string& file_path, int64_t limit = 300);

  // blame.cpp
  static Blame get_blame(const std::string& path, const std::string& file_path,
                         const std::optional<std::string>& sha = std::nullopt);

  // commit_search.cpp
  static Result<std::vector<CommitEntry>> search_commits(const std::string& path, const std::string& query,
                                                         SearchField field, int64_t limit = 300);

  // compare.cpp (target nullopt: the working tree)
  static Result<ChangedFiles> get_compare_files(const std::string& path, const std::string& base,
                                                const std::optional<std::string>& target);

  // sidebar.cpp
  static Result<SidebarData> get_sidebar_data(const std::string& path);

  // remotes.cpp
  static OpResult fetch_repo(const std::string& path);
  static OpResult pull_repo(const std::string& path);
  static OpResult push_repo(const std::string& path, bool force = false);
  static CloneResult clone_repo(const std::string& url, const std::string& parent_folder, const std::string& name);
  static OpResult test_connection(const std::string& url);
  // Merging and rebasing back up the branch first. autostash: local changes are put aside first
  // and applied again afterwards (autostash.hpp).
  static OpResult pull_with(const std::string& path, PullMode mode, bool autostash = false);
  // The way the user's configuration (pull.rebase, pull.ff) pulls, as a pull_with mode; nullopt
  // when neither is set.
  static std::optional<std::string> get_pull_default(const std::string& path);
  static OpResult add_remote(const std::string& path, const std::string& name, const std::string& url);
  static OpResult remove_remote(const std::string& path, const std::string& name);
  static OpResult rename_remote(const std::string& path, const std::string& old_name, const std::string& new_name);
  // An empty upstream removes the branch's upstream.
  static OpResult set_upstream(const std::string& path, const std::string& branch, const std::string& upstream);
  // Every remote; prune removes remote-tracking branches whose branch the remote no longer has.
  static OpResult fetch_all(const std::string& path, bool prune = false);
  // A local branch to a remote under its own name or another (remote_branch), optionally
  // tracking it from then on.
  static OpResult push_branch(const std::string& path, const std::string& remote, const std::string& branch,
                              const std::optional<std::string>& remote_branch = std::nullopt,
                              bool set_upstream = false);
  // Its last commit is fetched and kept in refs/quorvel/remote-backups/ first.
  static OpResult delete_remote_branch(const std::string& path, const std::string& remote, const std::string& branch);

  // committing.cpp
  static OpResult commit(const std::string& path, const std::string& subject, const std::string& description = "",
                         bool amend = false);
  static OpResult commit_and_push(const std::string& path, const std::string& subject,
                                  const std::string& description = "", bool amend = false);

  // branches.cpp
  static OpResult checkout_branch(const std::string& path, const std::string& branch_name);
  static OpResult create_branch(const std::string& path, const std::string& branch_name,
                                const std::optional<std::string>& start_point = std::nullopt);
  static OpResult delete_branch(const std::string& path, const std::string& branch_name, bool force = false);
  // As "branch -m": the upstream settings and the reflog go with it.
  static OpResult rename_branch(const std::string& path, const std::string& old_name, const std::string& new_name);
  static OpResult merge_branch(const std::string& path, const std::string& source_branch,
                               MergeOption option = MergeOption::Default, bool autostash = false);
  static OpResult reset_branch(const std::string& path, const std::string& target_sha,
                               ResetMode reset_type = ResetMode::Mixed);

  // rebase.cpp
  static OpResult rebase_branch(const std::string& path, const std::string& upstream, bool autostash = false);
  static OpResult abort_rebase(const std::string& path);
  static OpResult continue_rebase(const std::string& path);

  // backups.cpp: every history change first records the branch tip and is refused when that
  // fails; the answer says why.
  static OpResult create_backup_branch(const std::string& path);
  static std::vector<BackupEntry> get_backups(const std::string& path, const std::string& branch);

  // interactive_rebase.cpp
  static OpResult execute_interactive_rebase(const std::string& path, const std::string& target,
                                             const std::vector<RebaseAction>& commit_actions);

  // conflicts.cpp
  static ConflictContent get_conflict_file_content(const std::string& path, const std::string& file_path);
  static OpResult resolve_conflict(const std::string& path, const std::string& file_path,
                                   const std::string& resolved_content);
  // The whole file as one side has it ("ours", "theirs"; a side without the file deletes it) or
  // deleted ("delete"); what the work tree held is kept first, as a discard keeps it.
  static OpResult resolve_conflict_with(const std::string& path, const std::string& file_path,
                                        const std::string& choice);
  // The user's merge tool (git mergetool with their merge.tool) for one file; it waits until
  // the tool is closed, and the file is resolved when git took the tool's result.
  static OpResult open_merge_tool(const std::string& path, const std::string& file_path);

  // stopped_operation.cpp: whatever is stopped half-way (merge, rebase, cherry-pick, revert), as
  // git's own --continue and --abort; continue keeps every prepared message.
  static OpResult continue_operation(const std::string& path);
  static OpResult abort_operation(const std::string& path);
  // git's --skip for the stopped cherry-pick, revert, rebase step or am: that commit is left
  // out and the rest goes on. Refused while something is staged, in conflict or changed in the
  // work tree, which the skip would throw away.
  static OpResult skip_operation(const std::string& path);

  // reflog.cpp: where HEAD or a branch has been, newest first: [{sha, selector, action,
  // message, timestamp}]
  static Result<Json> get_reflog(const std::string& path, const std::string& ref = "HEAD", int64_t limit = 500);

  // patches.cpp: format-patch text of commits, oldest first; one file per commit in a folder;
  // a patch file applied as commits (am, three-way; a stop is continued, skipped or aborted as
  // any stopped operation) or to the files (apply: all or nothing; index: staged as well).
  static Result<std::string> get_patch(const std::string& path, const std::vector<std::string>& shas);
  static OpResult save_patches(const std::string& path, const std::vector<std::string>& shas,
                               const std::string& target_dir);
  static OpResult apply_patch(const std::string& path, const std::string& patch_file, PatchMode mode);

  // bisect.cpp: null while none runs, else {bad, good, current, remaining, first_bad, steps}
  static OpResult bisect_start(const std::string& path, const std::string& bad, const std::string& good);
  static OpResult bisect_mark(const std::string& path, BisectVerdict verdict);
  static OpResult bisect_reset(const std::string& path);
  static Result<Json> get_bisect_state(const std::string& path);

  // stash.cpp
  static OpResult stash_save(const std::string& path, const std::string& message = "",
                             const std::optional<std::vector<std::string>>& files = std::nullopt,
                             bool include_untracked = false);
  static OpResult stash_apply(const std::string& path, const std::string& ref, bool delete_after = false);
  static OpResult stash_drop(const std::string& path, const std::string& ref);

  // tags.cpp (message empty: a lightweight tag; otherwise an annotated one)
  static OpResult create_tag(const std::string& path, const std::string& name, const std::string& sha,
                             const std::string& message = "");
  static OpResult delete_tag(const std::string& path, const std::string& name);
  static OpResult push_tag(const std::string& path, const std::string& remote, const std::string& name);
  static OpResult delete_remote_tag(const std::string& path, const std::string& remote, const std::string& name);

  // cherry_pick_revert.cpp: both add commits to the current branch after backing it up; a stop
  // on conflicts is left for the conflict editor and continue/abort. A merge commit is reverted
  // against its parent number `mainline` (1 = the branch it was merged into).
  static OpResult cherry_pick(const std::string& path, const std::vector<std::string>& shas);
  static OpResult revert_commit(const std::string& path, const std::string& sha,
                                const std::optional<int64_t>& mainline = std::nullopt);

  // undo.cpp: the changes made through Quorvel (recorded by the bridge, see undo_journal.hpp),
  // newest first, and taking back the newest one not yet undone; `id` must name that one.
  static std::vector<UndoEntry> get_undo_history(const std::string& path);
  static OpResult undo(const std::string& path, const std::string& id);

  // terminal_<platform>.cpp: a failure to start one says why
  static OpResult open_terminal(const std::string& path);

  // repository_setup.cpp: a new repository (initial_branch nullopt: init.defaultBranch or git's
  // default), and the identity commits are made with, saved to the user's global git settings.
  static OpResult init_repository(const std::string& folder,
                                  const std::optional<std::string>& initial_branch = std::nullopt);
  static UserIdentity get_user_identity(const std::string& path);
  static OpResult set_user_identity(const std::string& path, const std::string& name, const std::string& email);

  // worktrees.cpp: a worktree's folder is absolute or relative to the repository's top level.
  // add: `branch` is checked out (new_branch nullopt; a commit that is no local branch detached)
  // or is where new_branch starts. remove refuses a worktree with changes unless `force`, which
  // puts them in the stash first.
  static Result<std::vector<WorktreeEntry>> get_worktrees(const std::string& path);
  static OpResult add_worktree(const std::string& path, const std::string& folder, const std::string& branch,
                               const std::optional<std::string>& new_branch = std::nullopt);
  static OpResult remove_worktree(const std::string& path, const std::string& folder, bool force = false);
  static OpResult prune_worktrees(const std::string& path);

  // submodules.cpp: paths nullopt updates every submodule; what is not initialised is.
  static Result<std::vector<SubmoduleStatus>> get_submodules(const std::string& path);
  static OpResult update_submodules(const std::string& path, const std::optional<std::vector<std::string>>& paths,
                                    bool recursive = true);

  // repository_trust.cpp (the guard that applies the decision: repository_guard.cpp)
  static RepositoryTrust get_repository_trust(const std::string& path);
  // With `shown` (each reason the user was shown, as its key, a blank and its value), trusting
  // is refused when the repository names something else by now.
  static OpResult set_repository_trust(const std::string& path, bool trusted,
                                       const std::optional<std::vector<std::string>>& shown = std::nullopt);
  // The contents a partial clone lacks for its current commit, fetched once from its promisor
  // remote without trusting the repository (refused where its configuration names the remote's
  // program or changes where git connects).
  static OpResult fetch_missing_objects(const std::string& path);
};

// The first sentence of a push the remote refused because it has commits the branch lacks.
extern const std::string kRemoteAheadMessage;

// (ahead, behind): commits only on local_ref, commits only on upstream_ref; (0, 0) when either
// is missing. Both are full ref names that git gave us. In sidebar.cpp.
std::pair<int64_t, int64_t> count_ahead_behind(const std::string& path, const std::string& local_ref,
                                               const std::string& upstream_ref);
// The same, nothing when git could not count (either ref missing, or a failure).
std::optional<std::pair<int64_t, int64_t>> counted_ahead_behind(const std::string& path, const std::string& local_ref,
                                                                const std::string& upstream_ref);

// The sentence for a git run of a read operation that failed: the folder that is gone, or
// what could not be done ("read the repository", "read the history of a.txt") with git's own
// explanation. Reads return it as a failed Result (records.hpp), which the bridge answers as an
// error, so a failure never looks like an empty history or a clean work tree.
std::string read_failure_text(const std::string& path, const RunResult& r,
                              const std::string& what = "read the repository");

// The most bytes of a file (or of one file's diff) shown as text; a larger one is answered as
// too large, with its size.
inline constexpr uint64_t kMaxShownFileBytes = 4 * 1024 * 1024;

// Result rule shared by most operations: git's standard output on success, its standard
// error on failure, both untrimmed.
inline OpResult op_result_of(const RunResult& r) { return {r.success, r.success ? r.out : r.err}; }
// The same, except that a failure git explained only on standard output (a merge or stash apply
// that stops on conflicts prints nothing to standard error) carries that output instead of "".
inline OpResult op_result_explained(const RunResult& r) {
  if (!r.success && trim_view(r.err).empty()) return {false, r.out};
  return op_result_of(r);
}
