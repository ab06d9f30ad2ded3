// Recording the staged changes as a commit, optionally publishing it right after.

#include "git_engine.hpp"
#include "repository_state.hpp"

namespace {

// Subject, then a blank line and the description when there is one.
std::string commit_message(const std::string& subject, const std::string& description) {
  std::string message = trim(subject);
  const std::string body = trim(description);
  if (!body.empty()) message += "\n\n" + body;
  return message;
}

}  // namespace

OpResult GitEngine::commit(const std::string& path, const std::string& subject, const std::string& description,
                           bool amend) {
  // Amending replaces the tip: a history change like any other, so the tip is saved first.
  if (amend) {
    if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;
  }
  // The message travels on standard input: it may be longer than any command line, and git
  // reading it from a file never opens an editor.
  std::vector<std::string> args = {"commit", "-F", "-"};
  if (amend) args.push_back("--amend");
  RunResult r = run_git(args, path, commit_message(subject, description));
  OpResult result = op_result_with_outcome(path, r);
  // Nothing staged, and no stopped merge whose commit may record no change of its own.
  if (!r.success && result.outcome.empty() && !amend && !has_staged_changes(path) && stopped_operation(path) != "merge")
    result.outcome = outcome::kNothingToCommit;
  return result;
}

OpResult GitEngine::commit_and_push(const std::string& path, const std::string& subject,
                                    const std::string& description, bool amend) {
  const OpResult committed = commit(path, subject, description, amend);
  if (!committed.ok) return {false, "Commit failed:\n" + committed.message, committed.outcome};
  const OpResult pushed = push_repo(path);
  if (!pushed.ok) return {false, "Committed successfully, but Push failed:\n" + pushed.message, pushed.outcome};
  return {true, "Committed and pushed successfully!"};
}
