#pragma once
// What a merge, rebase or cherry-pick would do, found without doing it: git's merge-tree merges
// in its object store only (no index, work tree, ref, reflog or MERGE_HEAD is touched), and a
// rebase or cherry-pick is replayed the same way commit by commit. Declared here rather than on
// GitEngine so that only the files that use it are rebuilt when it changes.

#include <optional>
#include <string>
#include <vector>

#include "records.hpp"

// One file the merge would leave conflicted, and why: "content", "add_add", "modify_delete",
// "rename", "binary", "submodule" or "other".
struct PredictedConflict {
  std::string path;
  std::string kind;
};

struct MergePreview {
  bool clean = true;
  std::vector<PredictedConflict> conflicts;
};

// The commit a replay would stop at; `number` counts from 1 among the commits replayed. No
// conflicts: a cherry-pick that stops because the commit would change nothing.
struct ReplayStop {
  std::string sha;
  std::string subject;
  std::vector<PredictedConflict> conflicts;
  int64_t number = 0;
};

struct ReplayPreview {
  bool clean = true;
  std::optional<ReplayStop> stops_at;
  int64_t commits = 0;  // how many commits the operation would replay
};

// Merging `source` into `target` (HEAD when absent), as `git merge source` on target would.
Result<MergePreview> preview_merge(const std::string& path, const std::string& source,
                                   const std::optional<std::string>& target = std::nullopt);
// Rebasing the current branch onto `upstream`, as `git rebase upstream` would: the same commits,
// in the same order, each merged onto the result so far.
Result<ReplayPreview> preview_rebase(const std::string& path, const std::string& upstream);
// Cherry-picking `shas` onto HEAD in the order cherry_pick would pick them.
Result<ReplayPreview> preview_cherry_pick(const std::string& path, const std::vector<std::string>& shas);

// The kind of the conflict in `file_path` of the merge, cherry-pick or rebase that stopped, as
// its preview would have named it (the index alone cannot tell a rename from a deletion);
// nothing when none of those is stopped or the merge no longer conflicts there.
std::optional<std::string> stopped_conflict_kind(const std::string& path, const std::string& file_path);

Json to_json(const MergePreview& r);
Json to_json(const ReplayPreview& r);
