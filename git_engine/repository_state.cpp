#include "repository_state.hpp"

#include <cstdio>

#include "git_engine.hpp"

namespace fs = std::filesystem;

namespace {

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

std::optional<fs::path> git_dir_of(const std::string& path) {
  RunResult r = run_git({"rev-parse", "--absolute-git-dir"}, path);
  const std::string dir = trim(r.out);
  if (!r.success || dir.empty()) return std::nullopt;
  return utf8_path(dir);
}

std::string stopped_operation_in(const fs::path& git_dir) {
  if (is_folder(git_dir / "rebase-merge")) return "rebase";
  if (is_folder(git_dir / "rebase-apply") && !path_exists(git_dir / "rebase-apply" / "applying")) return "rebase";
  if (path_exists(git_dir / "MERGE_HEAD")) return "merge";
  if (path_exists(git_dir / "CHERRY_PICK_HEAD")) return "cherry-pick";
  if (path_exists(git_dir / "REVERT_HEAD")) return "revert";
  return "";
}

std::string stopped_operation(const std::string& path) {
  const std::optional<fs::path> dir = git_dir_of(path);
  return dir ? stopped_operation_in(*dir) : "";
}

int64_t unmerged_path_count(const std::string& path) {
  // One line per stage of each unmerged path; names end at the NUL.
  RunResult r = run_git({"ls-files", "--unmerged", "-z"}, path);
  if (!r.success) return 0;
  int64_t count = 0;
  std::string_view last;
  std::string_view rest = r.out;
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t tab = entry.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string_view name = entry.substr(tab + 1);
    if (name != last) ++count;
    last = name;
  }
  return count;
}

bool index_lock_held(const std::string& path) {
  const std::optional<fs::path> dir = git_dir_of(path);
  return dir && path_exists(*dir / "index.lock");
}

bool has_staged_changes(const std::string& path) {
  // --quiet: exit 1 when something differs; 0 when nothing does. Any other failure (no
  // repository) counts as nothing staged, and the operation that follows reports it.
  return run_git({"diff", "--cached", "--quiet"}, path).exit_code == 1;
}

std::string outcome_after_failure(const std::string& path) {
  if (unmerged_path_count(path) > 0) return outcome::kConflicts;
  if (index_lock_held(path)) return outcome::kLocked;
  return "";
}

OpResult op_result_with_outcome(const std::string& path, const RunResult& r) {
  OpResult result = op_result_explained(r);
  if (!r.success) result.outcome = outcome_after_failure(path);
  return result;
}

std::string current_branch_ref(const std::string& path) {
  RunResult r = run_git({"symbolic-ref", "--quiet", "HEAD"}, path);
  const std::string ref = trim(r.out);
  return r.success && starts_with(ref, "refs/heads/") ? ref : "";
}

std::string references_stamp(const std::string& path) {
  // HEAD by name and by commit: checking out another branch at the same commit changes the
  // graph's labels too. show-ref exits with 1 when there is no reference yet; that is a state.
  RunResult head = run_git({"symbolic-ref", "--quiet", "HEAD"}, path);
  RunResult refs = run_git({"show-ref", "--head"}, path);
  if (!refs.success && !trim_view(refs.err).empty()) return "";
  // Stash entries below the newest live in refs/stash's log only: dropping one moves no ref.
  RunResult stash_log = run_git({"rev-parse", "--path-format=absolute", "--git-path", "logs/refs/stash"}, path);
  std::string stash_state;
  std::error_code ec;
  const fs::path log = utf8_path(trim(stash_log.out));
  if (stash_log.success && fs::exists(log, ec))
    stash_state = std::to_string(fs::file_size(log, ec)) + "@" +
                  std::to_string(fs::last_write_time(log, ec).time_since_epoch().count());
  head.out += stash_state;
  // FNV-1a: the stamp is compared, never trusted for anything else.
  uint64_t hash = 1469598103934665603ull;
  for (const std::string* text : {&head.out, &refs.out})
    for (unsigned char c : *text) hash = (hash ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(hex) + "-" + std::to_string(refs.out.size());
}
