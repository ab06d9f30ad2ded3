// Background writing of git's commit-graph file; see commit_graph_cache.hpp for why.
//
// Soundness: the file is git's own cache, the one `git gc` and `git maintenance` write. It never
// changes what a git command prints, only how fast. git writes it under its own lock file, so a
// write of ours that meets a gc or maintenance run at the same moment fails harmlessly (and the
// other run has written the file). git itself declines to write or use it where it would be
// wrong (shallow clones, grafts, replace refs) and when core.commitGraph is off.

#include "commit_graph_cache.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_set>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "operation.hpp"
#include "paths.hpp"
#include "run_git.hpp"
#include "text.hpp"

namespace fs = std::filesystem;

namespace {

std::mutex seen_mutex;
std::unordered_set<std::string>& seen_paths() {
  static std::unordered_set<std::string> paths;
  return paths;
}

// True the first time a path is offered in this process.
bool first_look(const std::string& path) {
  std::lock_guard<std::mutex> lock(seen_mutex);
  return seen_paths().insert(path).second;
}

bool writable_folder(const fs::path& dir) {
#ifdef _WIN32
  return ::_waccess(dir.c_str(), 2) == 0;
#else
  return ::access(dir.c_str(), W_OK) == 0;
#endif
}

// The user (or git's defaults for this repository) turned the file off.
bool turned_off_by_config(const std::string& path) {
  RunResult r = run_git({"config", "--type=bool", "--get-regexp", "^(core\\.commitgraph|gc\\.writecommitgraph)$"},
                        path);
  for (std::string_view line : split_lines(r.out)) {
    if (trim_view(line).ends_with(" false")) return true;
  }
  return false;
}

// The first writes this process started and that have not ended yet, by repository path.
struct RunningWrites {
  std::mutex mutex;
  std::condition_variable ended;
  std::unordered_set<std::string> paths;
};
RunningWrites& running_writes() {
  static auto* writes = new RunningWrites();  // never destroyed: a write may end after exit began
  return *writes;
}

void write_ended(const std::string& path) {
  RunningWrites& writes = running_writes();
  {
    std::lock_guard<std::mutex> lock(writes.mutex);
    writes.paths.erase(path);
  }
  writes.ended.notify_all();
}

}  // namespace

namespace commit_graph_cache_detail {

std::string objects_info_dir(const std::string& path) {
  // git knows every layout: linked worktrees, submodules, bare repositories, a subfolder of a
  // working tree, and the GIT_DIR / GIT_OBJECT_DIRECTORY variables.
  RunResult r = run_git({"rev-parse", "--path-format=absolute", "--git-path", "objects/info"}, path);
  if (!r.success) return {};
  const std::string dir = trim(r.out);
  if (dir.empty()) return {};
  std::error_code ec;
  fs::path p = utf8_path(dir);
  if (p.is_relative()) p = utf8_path(path) / p;
  return utf8_string(p.lexically_normal());
}

bool has_commit_graph(const std::string& objects_info) {
  std::error_code ec;
  const fs::path info = utf8_path(objects_info);
  return fs::exists(info / "commit-graph", ec) || fs::exists(info / "commit-graphs" / "commit-graph-chain", ec);
}

bool commit_graph_has_changed_paths(const std::string& objects_info) {
  // The file starts with "CGPH", its version, the hash's version, the number of chunks and of
  // base files; then the chunk table, 12 bytes a chunk (a 4-byte id and an 8-byte offset).
  std::FILE* file = std::fopen(utf8_string(utf8_path(objects_info) / "commit-graph").c_str(), "rb");
  if (!file) return false;
  unsigned char header[8];
  bool found = false;
  if (std::fread(header, 1, sizeof header, file) == sizeof header && std::memcmp(header, "CGPH", 4) == 0) {
    for (int chunk = 0; chunk < header[6] && !found; ++chunk) {
      unsigned char entry[12];
      if (std::fread(entry, 1, sizeof entry, file) != sizeof entry) break;
      found = std::memcmp(entry, "BIDX", 4) == 0;
    }
  }
  std::fclose(file);
  return found;
}

void forget_seen_repositories() {
  std::lock_guard<std::mutex> lock(seen_mutex);
  seen_paths().clear();
}

}  // namespace commit_graph_cache_detail

CommitGraphWrite start_commit_graph_write_if_missing(const std::string& path) {
  using namespace commit_graph_cache_detail;
  if (!first_look(path)) return CommitGraphWrite::AlreadySeen;
  const std::string info = objects_info_dir(path);
  if (info.empty()) return CommitGraphWrite::NoRepository;
  const bool present = has_commit_graph(info);
  const bool single_file = present && fs::exists(utf8_path(info) / "commit-graph");
  if (present && (!single_file || commit_graph_has_changed_paths(info))) return CommitGraphWrite::Present;
  std::error_code ec;
  // A read-only repository would make git read the whole history only to fail at the end.
  const fs::path info_path = utf8_path(info);
  if (!fs::is_directory(info_path, ec) || !writable_folder(info_path)) return CommitGraphWrite::NotWritable;
  if (turned_off_by_config(path)) return CommitGraphWrite::TurnedOff;
  if (present) {
    return start_git_detached({"commit-graph", "write", "--reachable", "--changed-paths", "--no-progress"}, path)
               ? CommitGraphWrite::AddingFilters
               : CommitGraphWrite::NotStarted;
  }
  {
    std::lock_guard<std::mutex> lock(running_writes().mutex);
    running_writes().paths.insert(path);
  }
  if (start_git_detached({"commit-graph", "write", "--reachable", "--no-progress"}, path, nullptr,
                         [path] { write_ended(path); }))
    return CommitGraphWrite::Started;
  write_ended(path);
  return CommitGraphWrite::NotStarted;
}

bool wait_for_commit_graph_write(const std::string& path, std::chrono::milliseconds limit) {
  RunningWrites& writes = running_writes();
  std::unique_lock<std::mutex> lock(writes.mutex);
  if (!writes.paths.contains(path)) return false;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  // Woken by the write's end; now and then too, to see whether the request was cancelled.
  while (writes.paths.contains(path)) {
    if (current_operation_cancelled() || std::chrono::steady_clock::now() >= give_up) return false;
    writes.ended.wait_for(lock, std::chrono::milliseconds(100));
  }
  return true;
}
