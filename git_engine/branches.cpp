// Checkout, create and delete branches; merge and reset the current one, each after recording
// its tip in the branch's backup branch (rebasing, which does the same, is in rebase.cpp).
//
// Names come from the page, so git must never read one as an option or, for checkout and reset,
// as a file: "--end-of-options" where git honours it, otherwise a refusal of names that begin
// with "-" and a trailing "--" that makes git take the name as a revision only.

#include <exception>
#include <iostream>

#include "git_engine.hpp"

namespace {

bool looks_like_option(const std::string& name) { return !name.empty() && name.front() == '-'; }

OpResult refuse_name(const std::string& name, const std::string& what) {
  return {false, "'" + name + "' is not a valid " + what + " name."};
}

}  // namespace

OpResult GitEngine::checkout_branch(const std::string& path, const std::string& branch_name) {
  // git 2.39 and older keep "--end-of-options" as an argument of checkout, hence the refusal.
  if (looks_like_option(branch_name)) return refuse_name(branch_name, "branch or commit");
  // Without the "--", a name that is no branch but a file would overwrite that file's changes.
  return op_result_explained(run_git({"checkout", branch_name, "--"}, path));
}

OpResult GitEngine::create_branch(const std::string& path, const std::string& branch_name,
                                  const std::optional<std::string>& start_point) {
  std::vector<std::string> args = {"branch", "--end-of-options", branch_name};
  if (start_point && !start_point->empty()) args.push_back(*start_point);
  return op_result_explained(run_git(args, path));
}

OpResult GitEngine::delete_branch(const std::string& path, const std::string& branch_name, bool force) {
  return op_result_explained(
      run_git({"branch", force ? "-D" : "-d", "--end-of-options", branch_name}, path));
}

void GitEngine::create_backup_branch(const std::string& path) {
  try {
    RunResult head = run_git({"rev-parse", "--abbrev-ref", "HEAD"}, path);
    const std::string branch = trim(head.out);
    // A detached head has no branch to back up.
    if (!head.success || branch.empty() || branch == "HEAD") return;
    const std::string backup = starts_with(branch, "backup/") ? branch : "backup/" + branch;
    // git refuses to force the checked-out branch itself (on backup/x); the operation that
    // follows runs all the same.
    run_git({"branch", "-f", backup, "HEAD"}, path);
  } catch (const std::exception& e) {
    std::cout << std::string("Error creating backup branch: ") + e.what() + "\n" << std::flush;
  }
}

OpResult GitEngine::merge_branch(const std::string& path, const std::string& source_branch,
                                 const std::string& option) {
  create_backup_branch(path);
  std::vector<std::string> args = {"merge"};
  if (!option.empty()) args.push_back(option);  // an option by design, e.g. "--no-ff"
  args.insert(args.end(), {"--end-of-options", source_branch});
  return op_result_explained(run_git(args, path));
}

OpResult GitEngine::reset_branch(const std::string& path, const std::string& target_sha,
                                 const std::string& reset_type) {
  if (looks_like_option(target_sha)) return refuse_name(target_sha, "commit");
  create_backup_branch(path);
  // reset_type is an option by design ("--soft", "--mixed", "--hard"); the "--" keeps the target
  // from being taken as a file to reset.
  return op_result_explained(run_git({"reset", reset_type, target_sha, "--"}, path));
}
