// Recording the staged changes as a commit, optionally publishing it right after.

#include "git_engine.hpp"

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
  // The message travels on standard input: it may be longer than any command line, and git
  // reading it from a file never opens an editor.
  std::vector<std::string> args = {"commit", "-F", "-"};
  if (amend) args.push_back("--amend");
  return op_result_explained(run_git(args, path, commit_message(subject, description)));
}

OpResult GitEngine::commit_and_push(const std::string& path, const std::string& subject,
                                    const std::string& description, bool amend) {
  const OpResult committed = commit(path, subject, description, amend);
  if (!committed.ok) return {false, "Commit failed:\n" + committed.message};
  const OpResult pushed = push_repo(path);
  if (!pushed.ok) return {false, "Committed successfully, but Push failed:\n" + pushed.message};
  return {true, "Committed and pushed successfully!"};
}
