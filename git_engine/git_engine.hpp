#pragma once
// The git engine: every repository query and change, each one a static operation that runs
// git through run_git and returns a fresh record. Holds no state between calls.
//
// Each operation lives in the file named after its area (see the comments below).

#include <optional>
#include <string>
#include <vector>

#include "records.hpp"
#include "run_git.hpp"
#include "settings.hpp"
#include "paths.hpp"
#include "text.hpp"

class GitEngine {
 public:
  // repo_info.cpp
  static bool is_git_repo(const std::string& path);
  static RepoInfo get_repo_info(const std::string& path);

  // history.cpp
  static std::vector<CommitEntry> get_commit_graph(const std::string& path, int64_t limit = 500);
  static std::vector<CommitEntry> get_commits_for_rebase(const std::string& path, const std::string& source,
                                                         const std::string& target);

  // changes.cpp
  static StatusLists get_status_files(const std::string& path);
  static bool stage_file(const std::string& path, const std::string& file_path);
  static bool unstage_file(const std::string& path, const std::string& file_path);
  static bool stage_all(const std::string& path);
  static bool unstage_all(const std::string& path);
  static OpResult discard_files(const std::string& path, const std::vector<std::string>& files);

  // commit_inspection.cpp
  static CommitDetails get_commit_details(const std::string& path, const std::string& sha);
  static std::vector<std::string> get_commit_file_tree(const std::string& path, const std::string& sha);
  static OpResult extract_files(const std::string& path, const std::string& sha,
                                const std::vector<std::string>& files, const std::string& target_dir);

  // diff.cpp
  static FileDiff get_file_diff(const std::string& path, const std::string& file_path, bool staged = false,
                                const std::optional<std::string>& sha = std::nullopt,
                                bool ignore_whitespace = false);

  // sidebar.cpp
  static SidebarData get_sidebar_data(const std::string& path);

  // remotes.cpp
  static OpResult fetch_repo(const std::string& path);
  static OpResult pull_repo(const std::string& path);
  static OpResult push_repo(const std::string& path, bool force = false);
  static CloneResult clone_repo(const std::string& url, const std::string& parent_folder, const std::string& name);
  static OpResult test_connection(const std::string& url);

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
  static OpResult merge_branch(const std::string& path, const std::string& source_branch,
                               const std::string& option = "");
  static OpResult reset_branch(const std::string& path, const std::string& target_sha,
                               const std::string& reset_type = "--mixed");

  // rebase.cpp
  static OpResult rebase_branch(const std::string& path, const std::string& upstream);
  static OpResult abort_rebase(const std::string& path);
  static OpResult continue_rebase(const std::string& path);

  // backups.cpp: every history change first records the branch tip and is refused when that
  // fails; the answer says why.
  static OpResult create_backup_branch(const std::string& path);
  static std::vector<BackupEntry> get_backups(const std::string& path, const std::string& branch);

  // interactive_rebase.cpp (throws std::runtime_error when its temporary files cannot be made)
  static OpResult execute_interactive_rebase(const std::string& path, const std::string& target,
                                             const std::vector<RebaseAction>& commit_actions);

  // conflicts.cpp
  static ConflictContent get_conflict_file_content(const std::string& path, const std::string& file_path);
  static OpResult resolve_conflict(const std::string& path, const std::string& file_path,
                                   const std::string& resolved_content);

  // stopped_operation.cpp: whatever is stopped half-way (merge, rebase, cherry-pick, revert), as
  // git's own --continue and --abort; continue keeps every prepared message.
  static OpResult continue_operation(const std::string& path);
  static OpResult abort_operation(const std::string& path);

  // stash.cpp
  static OpResult stash_save(const std::string& path, const std::string& message = "",
                             const std::optional<std::vector<std::string>>& files = std::nullopt);
  static OpResult stash_apply(const std::string& path, const std::string& ref, bool delete_after = false);
  static OpResult stash_drop(const std::string& path, const std::string& ref);

  // terminal.cpp (+ terminal_<platform>.cpp)
  static void open_terminal(const std::string& path);
};

// Result rule shared by most operations: git's standard output on success, its standard
// error on failure, both untrimmed.
inline OpResult op_result_of(const RunResult& r) { return {r.success, r.success ? r.out : r.err}; }
// The same, except that a failure git explained only on standard output (a merge or stash apply
// that stops on conflicts prints nothing to standard error) carries that output instead of "".
inline OpResult op_result_explained(const RunResult& r) {
  if (!r.success && trim_view(r.err).empty()) return {false, r.out};
  return op_result_of(r);
}
