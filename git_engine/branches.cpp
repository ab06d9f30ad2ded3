// Checkout, create and delete branches; merge and reset the current one, each after recording
// its tip as a backup (backups.cpp), and not at all when that fails (rebasing, which does the
// same, is in rebase.cpp).
//
// Names come from the page, so git must never read one as an option or, for checkout and reset,
// as a file: "--end-of-options" where git honours it, otherwise a refusal of names that begin
// with "-" and a trailing "--" that makes git take the name as a revision only.

#include "git_engine.hpp"
#include "branch_name_check.hpp"
#include "autostash.hpp"
#include "checkout_with_changes.hpp"
#include "repository_state.hpp"
#include "worktrees.hpp"

namespace {

bool looks_like_option(const std::string& name) { return !name.empty() && name.front() == '-'; }

OpResult refuse_name(const std::string& name, const std::string& what) {
  return {false, "'" + name + "' is not a valid " + what + " name."};
}

// What "branch -d" refuses for: a branch that still exists, is checked out nowhere, and whose tip
// its upstream (or HEAD when it has none) does not contain.
bool holds_unmerged_commits(const std::string& path, const std::string& branch) {
  const std::string ref = "refs/heads/" + branch;
  RunResult r = run_git({"for-each-ref", "--format=%(upstream)" + _SEP + "%(worktreepath)", "--end-of-options", ref}, path);
  const std::vector<std::string_view> lines = split_lines(r.out);
  if (!r.success || lines.size() != 1) return false;
  const std::vector<std::string_view> fields = split(lines[0], _SEP);
  if (fields.size() != 2 || !fields[1].empty()) return false;
  const std::string base = fields[0].empty() ? "HEAD" : std::string(fields[0]);
  // Exit 1: not an ancestor. Anything else (0, or an error) is no such refusal.
  return run_git({"merge-base", "--is-ancestor", "--end-of-options", ref, base}, path).exit_code == 1;
}

}  // namespace

std::optional<std::string> branch_name_problem(const std::string& path, const std::string& name) {
  const std::string refused = "'" + name + "' is not a valid branch name.";
  if (name.empty() || looks_like_option(name)) return refused;
  // With --branch git takes the next argument as the name, whatever it looks like.
  RunResult r = run_git({"check-ref-format", "--branch", name}, path);
  if (!r.success || trim(r.out) != name) return refused;
  return std::nullopt;
}

OpResult GitEngine::rename_branch(const std::string& path, const std::string& old_name, const std::string& new_name) {
  if (looks_like_option(old_name)) return refuse_name(old_name, "branch");
  if (auto problem = branch_name_problem(path, new_name)) return {false, *problem};
  auto exists = [&](const std::string& name) {
    return run_git({"rev-parse", "-q", "--verify", "--end-of-options", "refs/heads/" + name}, path).success;
  };
  if (!exists(old_name)) return {false, "There is no branch named '" + old_name + "'."};
  if (old_name == new_name) return {true, ""};
  // git would refuse too, but the sentence should not depend on git's language.
  if (exists(new_name)) return {false, "A branch named '" + new_name + "' already exists. Choose another name."};
  // "-m" carries the upstream settings and the reflog with the branch, and moves HEAD when the
  // branch is checked out here or in another worktree.
  RunResult r = run_git({"branch", "-m", "--end-of-options", old_name, new_name}, path);
  if (!r.success) return op_result_with_outcome(path, r);
  return {true, "Renamed " + old_name + " to " + new_name + "."};
}

OpResult GitEngine::checkout_branch(const std::string& path, const std::string& branch_name) {
  // git 2.39 and older keep "--end-of-options" as an argument of checkout, hence the refusal.
  if (looks_like_option(branch_name)) return refuse_name(branch_name, "branch or commit");
  if (auto refusal = refuse_branch_of_another_worktree(path, branch_name)) return *refusal;
  const CheckoutPosition before = checkout_position(path);
  // Without the "--", a name that is no branch but a file would overwrite that file's changes.
  return checkout_answer(path, branch_name, run_git({"checkout", branch_name, "--"}, path), before);
}

OpResult GitEngine::create_branch(const std::string& path, const std::string& branch_name,
                                  const std::optional<std::string>& start_point) {
  std::vector<std::string> args = {"branch", "--end-of-options", branch_name};
  if (start_point && !start_point->empty()) args.push_back(*start_point);
  return op_result_explained(run_git(args, path));
}

OpResult GitEngine::delete_branch(const std::string& path, const std::string& branch_name, bool force) {
  RunResult r = run_git({"branch", force ? "-D" : "-d", "--end-of-options", branch_name}, path);
  OpResult result = op_result_with_outcome(path, r);
  if (!r.success && !force && result.outcome.empty() && holds_unmerged_commits(path, branch_name))
    result.outcome = outcome::kNotFullyMerged;
  return result;
}

namespace {

// The one place a merge option becomes git's flag.
std::optional<std::string> merge_flag(MergeOption option) {
  switch (option) {
    case MergeOption::Default: return std::nullopt;
    case MergeOption::NoFastForward: return "--no-ff";
    case MergeOption::FastForwardOnly: return "--ff-only";
    case MergeOption::Squash: return "--squash";
  }
  return std::nullopt;
}

// The one place a reset mode becomes git's flag.
std::string reset_flag(ResetMode mode) {
  switch (mode) {
    case ResetMode::Soft: return "--soft";
    case ResetMode::Mixed: return "--mixed";
    case ResetMode::Hard: return "--hard";
    case ResetMode::Keep: return "--keep";
    case ResetMode::Merge: return "--merge";
  }
  return "--mixed";
}

}  // namespace

OpResult GitEngine::merge_branch(const std::string& path, const std::string& source_branch, MergeOption option,
                                 bool autostash) {
  if (autostash)
    return with_autostash(path, "merge of " + source_branch, [&] { return merge_branch(path, source_branch, option); });
  if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;
  std::vector<std::string> args = {"merge"};
  if (auto flag = merge_flag(option)) args.push_back(*flag);
  args.insert(args.end(), {"--end-of-options", source_branch});
  const CheckoutPosition before = checkout_position(path);
  OpResult result = op_result_with_outcome(path, run_git(args, path));
  if (!result.ok && result.outcome.empty() && checkout_position(path) == before && stopped_operation(path).empty() &&
      !looks_like_option(source_branch) && local_changes_in_the_way(path, ChangesCheck::Overlap, source_branch))
    result.outcome = outcome::kLocalChanges;
  return result;
}

OpResult GitEngine::reset_branch(const std::string& path, const std::string& target_sha, ResetMode reset_type) {
  if (looks_like_option(target_sha)) return refuse_name(target_sha, "commit");
  if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;
  // The "--" keeps the target from being taken as a file to reset.
  return op_result_with_outcome(path, run_git({"reset", reset_flag(reset_type), target_sha, "--"}, path));
}
