// The summary of a folder: is it a working tree, and its branch, change counts and rebase state.

#include <filesystem>
#include <tuple>

#include "git_engine.hpp"
#include "repository_state.hpp"

namespace fs = std::filesystem;

namespace {

bool path_exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(utf8_path(path), ec);
}

// Absolute, normalised, without a trailing separator (except for a root).
std::string absolute_normalised(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(utf8_path(path), ec).lexically_normal();
  std::string text = utf8_string(p);
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\') && utf8_string(p.root_path()) != text)
    text.pop_back();
  return text;
}

// The branch HEAD names, also before the first commit; "HEAD" when it is detached.
std::string current_branch_of(const std::string& path) {
  RunResult r = run_git({"symbolic-ref", "--quiet", "--short", "HEAD"}, path);
  if (r.success && !trim_view(r.out).empty()) return trim(r.out);
  return "HEAD";
}

struct ChangeCounts {
  int64_t staged = 0;
  int64_t unstaged = 0;
  int64_t unmerged = 0;
};

// The XY pairs status gives a path with unmerged index entries.
bool is_unmerged(char x, char y) { return x == 'U' || y == 'U' || (x == 'A' && y == 'A') || (x == 'D' && y == 'D'); }

// Counts entries of `status --porcelain` (v1, one line per entry; names that would break a line
// are quoted by git). Explicit options keep the user's status settings out of the result.
ChangeCounts count_changes(const std::string& path) {
  RunResult r = run_git({"status", "--porcelain=v1", "--untracked-files=normal", "--no-branch",
                         "--renames"}, path);
  ChangeCounts counts;
  for (std::string_view line : split_lines(r.out)) {
    if (line.size() < 2 || line.starts_with("## ")) continue;
    const char x = line[0], y = line[1];
    if (x != ' ' && x != '?') ++counts.staged;
    if (y != ' ' || x == '?') ++counts.unstaged;
    if (is_unmerged(x, y)) ++counts.unmerged;
  }
  return counts;
}

bool rebase_in_progress(const std::string& git_dir) {
  std::error_code ec;
  const fs::path dir = utf8_path(git_dir);
  return fs::is_directory(dir / "rebase-merge", ec) || fs::is_directory(dir / "rebase-apply", ec);
}

}  // namespace

bool GitEngine::is_git_repo(const std::string& path) {
  if (!path_exists(path)) return false;
  RunResult r = run_git({"rev-parse", "--is-inside-work-tree"}, path);
  return r.success && trim_view(r.out) == "true";
}

RepoInfo GitEngine::get_repo_info(const std::string& path, bool with_counts) {
  RepoInfo info;
  if (!path_exists(path)) {
    info.name = last_component(path);
    return info;
  }
  // One run answers both "is this a working tree" and "where is its real git directory"
  // (a linked worktree or submodule has a .git file, not a folder).
  RunResult probe = run_git({"rev-parse", "--is-inside-work-tree", "--absolute-git-dir"}, path);
  std::vector<std::string_view> lines = split_lines(probe.out);
  if (!probe.success || lines.empty() || trim_view(lines[0]) != "true") {
    info.name = last_component(path);
    info.error = probe.success ? "The folder " + path + " is inside a Git repository but not in its work tree."
                               : read_failure_text(path, probe);
    return info;
  }
  info.valid = true;
  // A folder inside the work tree stands for the whole repository.
  info.path = absolute_normalised(repository_top_level(path));
  info.name = last_component(info.path);
  info.current_branch = current_branch_of(path);
  info.refs_stamp = references_stamp(path);
  ChangeCounts counts = with_counts ? count_changes(path) : ChangeCounts{};
  info.staged_count = counts.staged;
  info.unstaged_count = counts.unstaged;
  info.is_rebasing = lines.size() > 1 && rebase_in_progress(trim(lines[1]));
  if (lines.size() > 1) info.operation = stopped_operation_in(utf8_path(trim(lines[1])));
  info.conflicted_count = counts.unmerged;
  if (info.current_branch != "HEAD") {
    RunResult upstream = run_git({"for-each-ref", "--format=%(upstream:short)%1f%(upstream)%1f%(refname)",
                                  "refs/heads/" + info.current_branch}, path);
    std::string_view line = trim_view(upstream.out);
    const size_t first = line.find('\x1f');
    const size_t second = first == std::string_view::npos ? first : line.find('\x1f', first + 1);
    if (upstream.success && second != std::string_view::npos && first > 0) {
      info.upstream = std::string(line.substr(0, first));
      std::tie(info.ahead, info.behind) = count_ahead_behind(path, std::string(line.substr(second + 1)),
                                                             std::string(line.substr(first + 1, second - first - 1)));
    }
  }
  return info;
}

std::string read_failure_text(const std::string& path, const RunResult& r, const std::string& what) {
  if (!path_exists(path)) return "The folder " + path + " no longer exists.";
  const std::string sentence = "git could not " + what + " in " + path;
  const std::string said = trim(r.err);
  if (!said.empty()) return sentence + ":\n" + said;
  // Ended without a word: stopped by a signal (128 + its number) or some other exit.
  if (r.exit_code > 128) return sentence + ": git was stopped (signal " + std::to_string(r.exit_code - 128) + ").";
  return sentence + " (git ended with exit status " + std::to_string(r.exit_code) + ").";
}
