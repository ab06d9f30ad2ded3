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

OpResult GitEngine::skip_operation(const std::string& path) {
  const std::string operation = skippable_operation(path);
  if (operation.empty()) {
    if (stopped_operation(path).empty() && !git_dir_of(path)) return {false, "\"" + path + "\" is not a Git repository."};
    return {false,
            "There is no commit to skip: nothing is stopped, or what is stopped still has changes to commit or files "
            "in conflict. Continue commits them; Abort takes the whole operation back."};
  }
  // git's skip puts the work tree back to HEAD; changes made there since would go with it.
  const RunResult changed = run_git({"diff", "--quiet", "--"}, path);
  if (changed.exit_code == 1)
    return {false, "The work tree has changes that skipping this commit would throw away. Stash or discard them first."};
  if (changed.exit_code != 0) return {false, read_failure_text(path, changed, "read the work tree's changes")};
  // A rebase goes on with its next steps: their messages are taken as git prepared them.
  const std::vector<EnvOverride> env = {{"GIT_EDITOR", ":"}, {"VISUAL", std::nullopt}, {"EDITOR", std::nullopt}};
  return op_result_with_outcome(path, run_git_with_env({operation, "--skip"}, path, std::nullopt, env));
}
