// Rebase the current branch onto another (after recording its tip as a backup, and not at all
// when that fails), and continue or abort a rebase that stopped. The interactive rebase is in
// interactive_rebase.cpp.

#include "git_engine.hpp"
#include "rebase_editors.hpp"
#include "repository_state.hpp"

OpResult GitEngine::rebase_branch(const std::string& path, const std::string& upstream) {
  if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;
  RunResult r = run_git({"rebase", "--end-of-options", upstream}, path);
  if (!r.success) return op_result_with_outcome(path, r);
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
