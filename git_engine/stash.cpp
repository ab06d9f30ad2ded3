// Saving working changes to the stash, applying an entry and dropping one. The entries are
// listed with the side panel's other data (sidebar.cpp).

#include "git_engine.hpp"
#include "repository_state.hpp"

OpResult GitEngine::stash_save(const std::string& path, const std::string& message,
                               const std::optional<std::vector<std::string>>& files, bool include_untracked) {
  // The paths come from the page and name files, never patterns ("[x].txt" is not x.txt).
  // Without paths there is no pattern to read, and git 2.39 with literal pathspecs and none
  // given leaves every untracked file out of --include-untracked.
  const bool with_paths = files && !files->empty();
  std::vector<std::string> args = {"stash", "push"};
  if (with_paths) args.insert(args.begin(), "--literal-pathspecs");
  if (include_untracked) args.push_back("--include-untracked");
  if (!message.empty()) args.insert(args.end(), {"-m", message});
  // The paths go on standard input, so no list is too long for a command line.
  std::optional<std::string> pathspecs;
  if (files && !files->empty()) {
    args.insert(args.end(), {"--pathspec-from-file=-", "--pathspec-file-nul"});
    pathspecs.emplace();
    for (const auto& file : *files) (*pathspecs += file) += '\0';
  }
  // Whether anything was saved is told by the stash itself, not by git's words: with nothing to
  // save git succeeds and stores no entry.
  auto newest = [&] {
    RunResult top = run_git({"rev-parse", "-q", "--verify", "refs/stash"}, path);
    return top.success ? trim(top.out) : "";
  };
  const std::string before = newest();
  RunResult r = run_git(args, path, pathspecs);
  if (r.success && newest() == before)
    return {true, "There were no local changes to stash.", outcome::kNothingToStash};
  return op_result_with_outcome(path, r);
}

OpResult GitEngine::stash_apply(const std::string& path, const std::string& ref, bool delete_after) {
  // An apply that stops on conflicts leaves its clean changes staged, and undoing it puts the
  // index back to HEAD: work staged before would be mixed in and lost with it.
  if (has_staged_changes(path)) {
    return {false,
            "The stash was not applied: you have staged changes. Commit them, or unstage them, first; an apply "
            "that stopped on conflicts could then not be undone without losing them.",
            outcome::kStagedChanges};
  }
  RunResult r = run_git({"stash", "apply", "--end-of-options", ref}, path);
  // Only a clean apply may lose the entry; a conflicted one still needs it.
  if (!r.success || !delete_after) return op_result_with_outcome(path, r);
  RunResult dropped = run_git({"stash", "drop", "--end-of-options", ref}, path);
  if (dropped.success) return op_result_of(r);
  // The changes are back in the work tree, but the entry is still listed: "popped" would be
  // untrue, and dropping it again by hand must not look like losing work.
  OpResult result = op_result_with_outcome(path, dropped);
  result.message = ref + " was applied, but it could not be removed from the stash list:\n" + result.message;
  return result;
}

OpResult GitEngine::stash_drop(const std::string& path, const std::string& ref) {
  return op_result_explained(run_git({"stash", "drop", "--end-of-options", ref}, path));
}
