// Whatever git stopped half-way (merge, rebase, cherry-pick, revert), continued or aborted the
// way git's own --continue and --abort do, found from the repository's state.

#include "git_engine.hpp"
#include "repository_state.hpp"

OpResult GitEngine::continue_operation(const std::string& path) {
  const std::string operation = stopped_operation(path);
  if (operation == "rebase") return continue_rebase(path);
  if (operation.empty()) {
    return {false, "Nothing is stopped half-way: there is no merge, rebase, cherry-pick or revert to continue."};
  }
  // ":" is git's "leave the message as it is": the prepared merge, cherry-pick or revert message.
  const std::vector<EnvOverride> env = {{"GIT_EDITOR", ":"}, {"VISUAL", std::nullopt}, {"EDITOR", std::nullopt}};
  return op_result_with_outcome(path, run_git_with_env({operation, "--continue"}, path, std::nullopt, env));
}

OpResult GitEngine::abort_operation(const std::string& path) {
  const std::string operation = stopped_operation(path);
  if (operation.empty()) {
    return {false, "Nothing is stopped half-way: there is no merge, rebase, cherry-pick or revert to abort."};
  }
  return op_result_with_outcome(path, run_git({operation, "--abort"}, path));
}
