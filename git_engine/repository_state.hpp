#pragma once
// What a repository shows about the last git run: an operation stopped half-way, unmerged index
// entries, a lock left by another git. Outcomes are decided from these and from exit codes,
// never from git's wording, which follows the user's language.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "records.hpp"
#include "run_git.hpp"

// Short codes that reach the page beside an answer (the reply's "outcome"), for the results the
// page must tell apart. Decided from exit codes and repository state, never from git's words.
namespace outcome {
inline const std::string kConflicts = "conflicts";
inline const std::string kNotFullyMerged = "not_fully_merged";
inline const std::string kNothingToCommit = "nothing_to_commit";
inline const std::string kNoUpstream = "no_upstream";
inline const std::string kPushRejected = "push_rejected";
inline const std::string kRemoteAhead = "remote_ahead";  // a push refused: the remote has commits the branch lacks
inline const std::string kLocked = "locked";
inline const std::string kBackupFailed = "backup_failed";
inline const std::string kStagedChanges = "staged_changes";
inline const std::string kUpstreamSet = "upstream_set";
inline const std::string kLocalChanges = "local_changes";  // a checkout, pull, merge or rebase the work tree's changes stopped
inline const std::string kAutostashConflicts = "autostash_conflicts";  // done, but the changes put aside kept in the stash
inline const std::string kFileChanged = "file_changed";  // lines picked from a diff the file has moved past
inline const std::string kTypeChange = "type_change";    // lines of a file whose type changed (a link, a submodule)
inline const std::string kNothingToStash = "nothing_to_stash";  // a stash that found nothing to save
// git needed an object an untrusted partial clone lacks and may not fetch it (kMissingObjectsMessage)
inline const std::string kMissingObjects = "missing_objects";
}  // namespace outcome

// The git directory of the repository `folder` is in (a linked worktree's own) and the one its
// worktrees share, both absolute; empty outside a repository. Answered from the cache every git
// run consults, so it usually costs no git run.
struct RepositoryDirs {
  std::string git_dir;
  std::string common_dir;
};
RepositoryDirs repository_dirs(const std::string& folder);

// The working tree's own git directory (a linked worktree has one of its own), absolute.
std::optional<std::filesystem::path> git_dir_of(const std::string& path);

// The stopped operation git's --skip applies to ("cherry-pick", "revert", "rebase" or "am"),
// when the step that stopped has nothing left to commit: the index equals HEAD and nothing is
// in conflict. A rebase stopped to edit a commit it already made is no such step. "" otherwise.
std::string skippable_operation(const std::string& path);
// The same for a repository whose git folder is known.
std::string skippable_operation_in(const std::filesystem::path& git_dir, const std::string& path);

// "merge", "rebase", "cherry-pick", "revert", or "" when nothing is stopped half-way. A patch
// series of "git am" (which shares the rebase-apply folder) is none of these.
std::string stopped_operation_in(const std::filesystem::path& git_dir);
std::string stopped_operation(const std::string& path);

// Paths with unmerged index entries (conflicts not yet marked resolved).
int64_t unmerged_path_count(const std::string& path);

// Another git holds the index (or left its lock behind).
bool index_lock_held(const std::string& path);

// Whether the index differs from HEAD (anything staged); before the first commit, whether the
// index holds anything.
bool has_staged_changes(const std::string& path);

// The code a failed run earns from what the repository shows afterwards: conflicts, a held
// lock, or "" for nothing the page must tell apart.
std::string outcome_after_failure(const std::string& path);

// git's text as op_result_explained gives it, with the outcome of a failure attached.
OpResult op_result_with_outcome(const std::string& path, const RunResult& r);

// Why no change can be made in the repository `path` names, from the file system alone: its
// folder is gone, or git cannot write to its git directory (a read-only file system, no
// permission). The sentence for the user, or nullopt when neither holds.
std::optional<std::string> unwritable_repository(const std::string& path);

// A failed change's answer told from the repository's state, not from what the operation
// guessed on the way (a commit that is "not there", "nothing to commit"): a folder that is gone
// is said instead, without a code; a read-only repository is the sentence, git's own text the
// message. An index.lock that another git holds, or left behind, gives "locked".
void explain_failed_change(const std::string& path, OpResult& result);

// The full name of the checked-out branch ("refs/heads/x"), or "" on a detached HEAD.
std::string current_branch_ref(const std::string& path);

// A short text that changes whenever a reference (branches, tags, remote-tracking branches,
// the stash) or HEAD moves; empty when git cannot list them. What the commit graph shows
// depends on nothing else.
std::string references_stamp(const std::string& path);
