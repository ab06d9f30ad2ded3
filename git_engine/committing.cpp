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

// git answered that the index is HEAD's (exit 0); a failure to tell (exit 128) is not "nothing".
bool nothing_staged(const std::string& path) {
  return run_git({"diff", "--cached", "--quiet"}, path).exit_code == 0;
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
  // git ends a commit it refuses for want of changes with 1 (a lock, a read-only or missing
  // repository end it with 128); nothing is staged, as git confirms, and no stopped merge may
  // record a commit without a change of its own.
  if (r.exit_code == 1 && result.outcome.empty() && !amend && nothing_staged(path) && stopped_operation(path) != "merge")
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
