// Commits as patches and patches back into the repository: git's format-patch text (what
// "Copy as patch" puts on the clipboard, or one file per commit), and a patch file applied as
// commits (git am, with its three-way fallback) or as changes to the files (git apply, all or
// nothing).
//
// The commits come from the page: each is resolved to its full hash first, so no value of the
// page reaches git as anything but a commit; a patch file is given after "--".

#include <algorithm>

#include "git_engine.hpp"
#include "picked_commits.hpp"
#include "repository_state.hpp"

namespace {

// The commits oldest first, newest first on the command line: format-patch with
// --no-walk=unsorted writes them in the reverse of the order it is given them, as it does a
// range, numbered as a series.
Result<std::vector<std::string>> patch_arguments(const std::string& path, const std::vector<std::string>& shas) {
  if (shas.empty()) return OpResult{false, "Choose at least one commit to make a patch of."};
  std::vector<ResolvedCommit> commits;
  for (const auto& rev : shas) {
    std::optional<ResolvedCommit> commit = resolve_commit(path, rev);
    if (!commit) {
      if (!git_dir_of(path)) return OpResult{false, "\"" + path + "\" is not a Git repository."};
      return OpResult{false, "There is no commit '" + rev + "' to make a patch of."};
    }
    if (std::none_of(commits.begin(), commits.end(), [&](const auto& c) { return c.sha == commit->sha; }))
      commits.push_back(*commit);
  }
  order_oldest_first(path, commits);
  // One commit alone would be read as "since that commit".
  std::vector<std::string> args = {commits.size() == 1 ? "-1" : "--no-walk=unsorted"};
  for (auto it = commits.rbegin(); it != commits.rend(); ++it) args.push_back(it->sha);
  return args;
}

}  // namespace

Result<std::string> GitEngine::get_patch(const std::string& path, const std::vector<std::string>& shas) {
  Result<std::vector<std::string>> revs = patch_arguments(path, shas);
  if (!revs) return revs.failure();
  std::vector<std::string> args = {"format-patch", "--stdout"};
  args.insert(args.end(), revs->begin(), revs->end());
  // Byte for byte: a carriage return in a changed line is part of the patch.
  RunResult r = run_git_bytes(args, path);
  if (!r.success) return OpResult{false, read_failure_text(path, r, "write the patch")};
  return std::move(r.out);
}

OpResult GitEngine::save_patches(const std::string& path, const std::vector<std::string>& shas,
                                 const std::string& target_dir) {
  std::error_code ec;
  const std::filesystem::path target = utf8_path(target_dir);
  if (target_dir.empty() || !target.is_absolute()) return {false, "Choose a folder to save the patches in."};
  if (!std::filesystem::is_directory(target, ec)) return {false, "The folder " + target_dir + " does not exist."};
  Result<std::vector<std::string>> revs = patch_arguments(path, shas);
  if (!revs) return revs.failure();
  // "-o" takes the next argument as its value, whatever it starts with.
  std::vector<std::string> args = {"format-patch", "-o", target_dir};
  args.insert(args.end(), revs->begin(), revs->end());
  RunResult r = run_git(args, path);
  if (!r.success) return {false, "The patches could not be saved. " + trim(r.err)};
  const size_t files = static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
  return {true, files == 1 ? "Saved 1 patch in " + target_dir + "." :
                             "Saved " + std::to_string(files) + " patches in " + target_dir + "."};
}

OpResult GitEngine::apply_patch(const std::string& path, const std::string& patch_file, PatchMode mode) {
  std::error_code ec;
  const std::filesystem::path file = utf8_path(patch_file);
  if (patch_file.empty() || !file.is_absolute() || !std::filesystem::is_regular_file(file, ec))
    return {false, "There is no patch file " + patch_file + "."};
  if (mode == PatchMode::Commit) {
    if (const std::string stopped = stopped_operation(path); !stopped.empty())
      return {false, "A " + stopped + " is stopped half-way: continue or abort it first."};
    if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;
    // git am stops on a patch that does not apply, even three-way: its state stays for the
    // conflict editor and continue, skip or abort.
    OpResult result = op_result_with_outcome(path, run_git({"am", "--3way", "--", patch_file}, path));
    if (!result.ok && stopped_operation(path) == "am") {
      result.sentence = "The patch did not apply. Resolve the conflicts and continue, skip this patch, or abort.";
      if (result.outcome.empty()) result.outcome = outcome::kConflicts;
    }
    return result;
  }
  // git apply changes nothing unless every hunk applies; --index stages what it applied.
  std::vector<std::string> args = {"apply"};
  if (mode == PatchMode::Index) args.push_back("--index");
  args.insert(args.end(), {"--", patch_file});
  RunResult r = run_git(args, path);
  if (r.success) return {true, "The patch was applied."};
  OpResult failed{false, r.err};
  if (r.exit_code > 0 && git_dir_of(path))
    failed.sentence = "The patch does not apply, so nothing was changed. Git names the hunk that failed: " +
                      trim(r.err);
  return failed;
}
