#include "worktree_diff_cache.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>

#include "paths.hpp"
#include "text.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// What a file looked like from outside: enough to see that it was written, replaced or
// removed. git replaces the index by renaming a new file over it, so the index's identity
// (device and inode) changes with every write. Where that identity is not at hand (Windows),
// nothing is reused.
struct Stamp {
  bool known = false;
  fs::file_type type = fs::file_type::not_found;
  uintmax_t size = 0;
  fs::file_time_type written{};
  uint64_t device = 0, inode = 0;
  int64_t changed = 0;  // status change time, seconds
  bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const fs::path& file) {
  Stamp stamp;
#ifndef _WIN32
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    stamp.known = errno == ENOENT;
    return stamp;
  }
  std::error_code ec;
  stamp.type = fs::symlink_status(file, ec).type();
  if (ec || stamp.type != fs::file_type::regular) return stamp;
  stamp.size = static_cast<uintmax_t>(st.st_size);
  stamp.written = fs::last_write_time(file, ec);
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.changed = static_cast<int64_t>(st.st_ctime);
  stamp.known = !ec;
#else
  (void)file;
#endif
  return stamp;
}

// A file written this shortly before git read it may be written again within the same tick
// of the file system's clock without its time changing (git calls such entries "racily
// clean"); its diff is not kept. Two seconds cover the coarsest clocks (FAT).
constexpr auto kRacyWindow = std::chrono::seconds(2);

struct Kept {
  std::string path;
  std::string file_path;
  std::vector<std::string> args;
  Stamp file;
  Stamp index;
  std::string out;
};

constexpr size_t kKeptRuns = 4;
constexpr size_t kLargestKept = 32u << 20;

std::mutex kept_mutex;
std::list<Kept> kept_runs;  // newest first

// The index file git reads for `path`, when that is certain: path is the top of a repository
// whose git folder sits inside it, and no environment variable points git elsewhere.
std::optional<fs::path> index_file_of(const std::string& path) {
  for (const char* name : {"GIT_DIR", "GIT_INDEX_FILE", "GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_OBJECT_DIRECTORY"})
    if (std::getenv(name)) return std::nullopt;
  std::error_code ec;
  const fs::path git_dir = utf8_path(path) / ".git";
  if (!fs::is_directory(fs::symlink_status(git_dir, ec))) return std::nullopt;
  return git_dir / "index";
}

}  // namespace

RunResult read_unstaged_diff(const std::string& path, const std::string& file_path,
                             const std::vector<std::string>& args) {
  const std::optional<fs::path> index = index_file_of(path);
  const fs::path file = utf8_path(path) / utf8_path(file_path);
  const Stamp file_before = index ? stamp_of(file) : Stamp{};
  if (index) {
    const Stamp index_now = stamp_of(*index);
    std::lock_guard lock(kept_mutex);
    for (auto it = kept_runs.begin(); it != kept_runs.end(); ++it) {
      if (it->path != path || it->file_path != file_path || it->args != args) continue;
      if (it->file == file_before && it->index == index_now && index_now.known) {
        kept_runs.splice(kept_runs.begin(), kept_runs, it);
        return {true, kept_runs.front().out, ""};
      }
      kept_runs.erase(it);
      break;
    }
  }

  const auto read_start = fs::file_time_type::clock::now();
  RunResult result = run_git_bytes(args, path);

  // A file written while git read it may not match what git printed: such a run is not kept.
  // The index is stamped after the run, as git may have refreshed it.
  const bool settled = file_before.known && (file_before.type == fs::file_type::not_found ||
                                             file_before.written < read_start - kRacyWindow);
  if (index && settled && result.success && result.out.size() <= kLargestKept && stamp_of(file) == file_before) {
    const Stamp index_after = stamp_of(*index);
    if (index_after.known && index_after.type == fs::file_type::regular) {
      std::lock_guard lock(kept_mutex);
      kept_runs.push_front({path, file_path, args, file_before, index_after, result.out});
      if (kept_runs.size() > kKeptRuns) kept_runs.pop_back();
    }
  }
  return result;
}
