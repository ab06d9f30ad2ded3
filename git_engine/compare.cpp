// Comparing two commits, or a commit with the working tree: the files that differ.

#include "git_engine.hpp"
#include "name_status.hpp"
#include "nul_separated.hpp"

Result<ChangedFiles> GitEngine::get_compare_files(const std::string& path, const std::string& base,
                                                  const std::optional<std::string>& target) {
  // Both commits come from the page, so they follow --end-of-options; without a target git
  // compares the base with the files in the working tree (staged or not).
  // -M: renames are found, copies are not, whatever the user's diff.renames says.
  std::vector<std::string> args = {"diff", "--no-color", "--no-ext-diff", "--no-relative", "-M", "--name-status", "-z",
                                   "--end-of-options", base};
  if (target && !target->empty()) args.push_back(*target);
  args.push_back("--");
  RunResult r = run_git_bytes(args, path);
  // An unknown commit is a failure the page shows, not a comparison with no differences.
  if (!r.success) {
    const std::string other = target && !target->empty() ? *target : "the working tree";
    return OpResult{false, read_failure_text(path, r, "compare " + base + " with " + other)};
  }
  return ChangedFiles{parse_name_status(r.out)};
}
