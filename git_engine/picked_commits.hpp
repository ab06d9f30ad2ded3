#pragma once
// The commits a cherry-pick is given, as cherry_pick takes them: each resolved to its full hash
// before git sees it, and put in the order they will be picked. Shared with its preview, which
// must replay exactly what the cherry-pick would.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records.hpp"

struct ResolvedCommit {
  std::string sha;
  int64_t committed = 0;  // committer time
  size_t parents = 0;
};

// Nothing when `rev` names no commit (or looks like an option).
std::optional<ResolvedCommit> resolve_commit(const std::string& path, const std::string& rev);

// Oldest first: by committer time, and by ancestry where the times are equal (commits made in
// the same second), so a commit never lands before one it builds on.
void order_oldest_first(const std::string& path, std::vector<ResolvedCommit>& commits);

// The commits to pick for `shas`, each once, oldest first; refused with a sentence for the user
// when one names no commit or a merge (cherry-picking merges is not offered).
Result<std::vector<ResolvedCommit>> commits_to_pick(const std::string& path, const std::vector<std::string>& shas);
