// Copying commits onto the current branch (cherry-pick) and adding commits that take one back
// (revert). Both back the branch up first. When git stops on conflicts it leaves its own state
// (CHERRY_PICK_HEAD, REVERT_HEAD, the sequencer folder) for the conflict editor and for
// continue/abort; the answer is git's exit status and text.
//
// The commits come from the page: each is resolved to its full hash before git sees it, so no
// value of the page reaches cherry-pick or revert as anything but a commit.

#include <algorithm>

#include "git_engine.hpp"
#include "picked_commits.hpp"
#include "repository_state.hpp"

std::optional<ResolvedCommit> resolve_commit(const std::string& path, const std::string& rev) {
  if (rev.empty() || rev.front() == '-') return std::nullopt;
  RunResult r = run_git({"rev-parse", "--verify", "--quiet", "--end-of-options", rev + "^{commit}"}, path);
  if (!r.success) return std::nullopt;
  ResolvedCommit commit{trim(r.out)};
  RunResult shown = run_git({"show", "-s", "--format=%ct %P", commit.sha}, path);
  if (!shown.success) return std::nullopt;
  const std::string line = trim(shown.out);
  commit.committed = std::stoll(line.substr(0, line.find(' ')));
  commit.parents = static_cast<size_t>(std::count(line.begin(), line.end(), ' '));
  return commit;
}

namespace {

bool is_ancestor(const std::string& path, const std::string& ancestor, const std::string& of) {
  return run_git({"merge-base", "--is-ancestor", ancestor, of}, path).success;
}

}  // namespace

void order_oldest_first(const std::string& path, std::vector<ResolvedCommit>& commits) {
  std::stable_sort(commits.begin(), commits.end(),
                   [](const ResolvedCommit& a, const ResolvedCommit& b) { return a.committed < b.committed; });
  for (size_t i = 1; i < commits.size(); ++i)
    for (size_t j = i; j > 0 && commits[j - 1].committed == commits[j].committed &&
                       is_ancestor(path, commits[j].sha, commits[j - 1].sha);
         --j)
      std::swap(commits[j - 1], commits[j]);
}

namespace {

std::string short_of(const std::string& sha) { return sha.substr(0, 7); }

}  // namespace

Result<std::vector<ResolvedCommit>> commits_to_pick(const std::string& path, const std::vector<std::string>& shas) {
  if (shas.empty()) return OpResult{false, "Choose at least one commit to cherry-pick."};
  std::vector<ResolvedCommit> commits;
  for (const auto& rev : shas) {
    auto commit = resolve_commit(path, rev);
    if (!commit) return OpResult{false, "There is no commit '" + rev + "' to cherry-pick."};
    if (commit->parents > 1)
      return OpResult{false, "Commit " + short_of(commit->sha) +
                                 " is a merge; cherry-picking merges is not offered. Pick the commits it merged instead."};
    if (std::none_of(commits.begin(), commits.end(), [&](const auto& c) { return c.sha == commit->sha; }))
      commits.push_back(*commit);
  }
  order_oldest_first(path, commits);
  return commits;
}

OpResult GitEngine::cherry_pick(const std::string& path, const std::vector<std::string>& shas) {
  Result<std::vector<ResolvedCommit>> commits = commits_to_pick(path, shas);
  if (!commits) return commits.failure();
  if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;
  std::vector<std::string> args = {"cherry-pick"};
  for (const auto& c : commits.value()) args.push_back(c.sha);
  return op_result_with_outcome(path, run_git(args, path));
}

OpResult GitEngine::revert_commit(const std::string& path, const std::string& sha,
                                  const std::optional<int64_t>& mainline) {
  auto commit = resolve_commit(path, sha);
  if (!commit) return {false, "There is no commit '" + sha + "' to revert."};
  const std::string name = short_of(commit->sha);
  if (commit->parents > 1 && !mainline)
    return {false, "Commit " + name + " is a merge: choose which parent to keep (1 is the branch it was merged into)."};
  if (commit->parents <= 1 && mainline)
    return {false, "Commit " + name + " is not a merge, so it has no parent to choose."};
  if (mainline && (*mainline < 1 || *mainline > static_cast<int64_t>(commit->parents)))
    return {false, "Commit " + name + " has " + std::to_string(commit->parents) + " parents; choose one from 1 to " +
                       std::to_string(commit->parents) + "."};
  if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;
  std::vector<std::string> args = {"revert", "--no-edit"};
  if (mainline) args.insert(args.end(), {"-m", std::to_string(*mainline)});
  args.push_back(commit->sha);
  return op_result_with_outcome(path, run_git(args, path));
}
