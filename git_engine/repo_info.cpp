// The summary of a folder: is it a working tree, and its branch, change counts and rebase state.

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "git_engine.hpp"
#include "stamped_cache.hpp"
#include "repository_state.hpp"
#include "repository_trust.hpp"

#if !defined(_WIN32)
#include <unistd.h>
#endif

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

// What the info's git runs found (everything but the change counts and the stopped
// operation, which are read every time). It follows from the references and the repository's
// settings alone, so it is kept under their stamps: a refresh with nothing moved (on every
// window focus) starts no git run for it. A key is taken before the runs it stands for: what
// changes meanwhile gives another key next time.
struct InfoFromGit {
  std::string key;
  std::string git_dir;
  RepoInfo info;  // valid, path, name, current branch, upstream, ahead, behind
};

StampedCache<InfoFromGit>& info_cache() {
  static StampedCache<InfoFromGit> cache("repository info from git", 64);
  return cache;
}

std::optional<InfoFromGit> kept_info(const std::string& path, const std::string& key) {
  return info_cache().find(path, key);
}

void keep_info(const std::string& path, InfoFromGit found) { info_cache().keep(path, found.key, found); }

// Said instead of "not a repository" when no git program can be started at all.
constexpr const char* kGitMissingText =
    "Quorvel reads and changes repositories with the git program, and there is none on this "
    "system's command path. Install git (on Debian or Ubuntu: sudo apt install git; version 2.38 "
    "or newer), then choose Try again.";

// Whether an executable git is on the command path (absolute entries only: a relative one would
// name a folder of whatever repository is the current one).
bool git_is_installed() {
#if defined(_WIN32)
  return true;  // the Windows layer names its own failure to start git
#else
  const char* path = std::getenv("PATH");
  std::string_view entries = path ? path : "";
  while (!entries.empty()) {
    const size_t colon = entries.find(':');
    const std::string_view entry = entries.substr(0, colon);
    entries = colon == std::string_view::npos ? std::string_view{} : entries.substr(colon + 1);
    if (entry.empty() || entry.front() != '/') continue;
    const std::string candidate = std::string(entry) + "/git";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
#endif
}

// The info's parts that git runs give; `info.valid` false (with the reason) when `path` is not
// in a working tree.
InfoFromGit info_from_git(const std::string& path, std::string key) {
  InfoFromGit found{std::move(key), {}, {}};
  RepoInfo& info = found.info;
  // One run answers both "is this a working tree" and "where is its real git directory"
  // (a linked worktree or submodule has a .git file, not a folder).
  // The git folder as bytes: its name need not be UTF-8.
  RunResult probe = run_git_bytes({"rev-parse", "--is-inside-work-tree", "--absolute-git-dir"}, path);
  std::vector<std::string_view> lines = split_lines(probe.out);
  if (!probe.success || lines.empty() || trim_view(lines[0]) != "true") {
    info.name = last_component(path);
    if (probe.exit_code == -1 && !git_is_installed()) {
      info.git_missing = true;
      info.error = kGitMissingText;
      found.key.clear();
      return found;
    }
    info.error = probe.success ? "The folder " + path + " is inside a Git repository but not in its work tree."
                               : read_failure_text(path, probe);
    found.key.clear();  // asked again every time, as before
    return found;
  }
  info.valid = true;
  if (lines.size() > 1) found.git_dir = trim(lines[1]);
  // A folder inside the work tree stands for the whole repository.
  info.path = absolute_normalised(repository_top_level(path));
  info.name = last_component(info.path);
  // symbolic-ref says 1 for a detached HEAD. An answer that a failed run left short is given
  // but not kept.
  RunResult head = run_git({"symbolic-ref", "--quiet", "--short", "HEAD"}, path);
  bool complete = head.success || head.exit_code == 1;
  info.current_branch = head.success && !trim_view(head.out).empty() ? trim(head.out) : "HEAD";
  if (info.current_branch != "HEAD") {
    RunResult upstream = run_git({"for-each-ref", "--format=%(upstream:short)%1f%(upstream)%1f%(refname)",
                                  "refs/heads/" + info.current_branch}, path);
    complete = complete && upstream.success;
    std::string_view line = trim_view(upstream.out);
    const size_t first = line.find('\x1f');
    const size_t second = first == std::string_view::npos ? first : line.find('\x1f', first + 1);
    if (upstream.success && second != std::string_view::npos && first > 0) {
      info.upstream = std::string(line.substr(0, first));
      // Not counted (the upstream's ref is missing until the first fetch): asked again next time.
      const auto counted = counted_ahead_behind(path, std::string(line.substr(second + 1)),
                                                std::string(line.substr(first + 1, second - first - 1)));
      if (counted) std::tie(info.ahead, info.behind) = *counted;
      complete = complete && counted.has_value();
    }
  }
  if (!complete) found.key.clear();
  return found;
}

}  // namespace

bool GitEngine::is_git_repo(const std::string& path) {
  if (!path_exists(path)) return false;
  RunResult r = run_git({"rev-parse", "--is-inside-work-tree"}, path);
  return r.success && trim_view(r.out) == "true";
}

RepoInfo GitEngine::get_repo_info(const std::string& path, bool with_counts) {
  if (!path_exists(path)) {
    RepoInfo info;
    info.name = last_component(path);
    return info;
  }
  // Outside a repository there is no stamp, and nothing is kept.
  const std::optional<std::string> settings_stamp = repository_settings_stamp(path);
  std::string refs_stamp = settings_stamp ? references_stamp(path) : "";
  const std::string key = settings_stamp && !refs_stamp.empty() ? *settings_stamp + '\0' + refs_stamp : "";
  std::optional<InfoFromGit> found = kept_info(path, key);
  if (!found) {
    found = info_from_git(path, key);
    keep_info(path, *found);
  }
  RepoInfo info = std::move(found->info);
  if (!info.valid) return info;
  info.refs_stamp = settings_stamp ? refs_stamp : references_stamp(path);
  ChangeCounts counts = with_counts ? count_changes(path) : ChangeCounts{};
  info.staged_count = counts.staged;
  info.unstaged_count = counts.unstaged;
  info.conflicted_count = counts.unmerged;
  if (!found->git_dir.empty()) {
    info.is_rebasing = rebase_in_progress(found->git_dir);
    info.operation = stopped_operation_in(utf8_path(found->git_dir));
    // A bisect is no stop to continue or abort: it shows while nothing else is stopped.
    std::error_code ec;
    if (info.operation.empty() && std::filesystem::exists(utf8_path(found->git_dir) / "BISECT_START", ec))
      info.operation = "bisect";
    info.can_skip = !skippable_operation_in(utf8_path(found->git_dir), path).empty();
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
