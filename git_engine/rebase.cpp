// Rebase the current branch onto another (after recording its tip as a backup, and not at all
// when that fails), and continue or abort a rebase that stopped. The interactive rebase is in
// interactive_rebase.cpp.

#include "autostash.hpp"
#include "git_engine.hpp"
#include "rebase_editors.hpp"
#include "repository_state.hpp"

OpResult GitEngine::rebase_branch(const std::string& path, const std::string& upstream, bool autostash) {
  if (autostash) return with_autostash(path, "rebase onto " + upstream, [&] { return rebase_branch(path, upstream); });
  if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;
  const std::string head_before = trim(run_git({"rev-parse", "-q", "--verify", "HEAD"}, path).out);
  RunResult r = run_git({"rebase", "--end-of-options", upstream}, path);
  if (!r.success) {
    OpResult result = op_result_with_outcome(path, r);
    if (result.outcome.empty() && stopped_operation(path).empty() &&
        trim(run_git({"rev-parse", "-q", "--verify", "HEAD"}, path).out) == head_before &&
        (upstream.empty() || upstream.front() != '-') &&
        local_changes_in_the_way(path, ChangesCheck::AnyTracked, upstream))
      result.outcome = outcome::kLocalChanges;
    return result;
  }
  return {true, ""};
}

OpResult GitEngine::abort_rebase(const std::string& path) {
  return op_result_with_outcome(path, run_git({"rebase", "--abort"}, path));
}

OpResult GitEngine::continue_rebase(const std::string& path) {
  // One run that takes every prepared message as it is, or the one the plan gave (a reword that
  // stopped on conflicts still gets its new message).
  return op_result_with_outcome(path, run_git_with_env({"rebase", "--continue"}, path, std::nullopt, rebase_editor_env()));
}
