// Rebase the current branch onto another (after recording its tip in the backup branch), and
// continue or abort a rebase that stopped. The interactive rebase is in interactive_rebase.cpp.

#include "git_engine.hpp"

OpResult GitEngine::rebase_branch(const std::string& path, const std::string& upstream) {
  create_backup_branch(path);
  RunResult r = run_git({"rebase", "--end-of-options", upstream}, path);
  if (!r.success) return op_result_explained(r);
  return {true, ""};
}

OpResult GitEngine::abort_rebase(const std::string& path) {
  return op_result_explained(run_git({"rebase", "--abort"}, path));
}

OpResult GitEngine::continue_rebase(const std::string& path) {
  // One run that takes every prepared message as it is (":" starts no editor); GIT_EDITOR wins
  // over any configured editor, VISUAL and EDITOR are dropped for good measure.
  const std::vector<EnvOverride> env = {
      {"GIT_EDITOR", ":"}, {"VISUAL", std::nullopt}, {"EDITOR", std::nullopt}};
  return op_result_explained(run_git_with_env({"rebase", "--continue"}, path, std::nullopt, env));
}
