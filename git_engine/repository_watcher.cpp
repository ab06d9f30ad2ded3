// What every platform's watcher shares: Quorvel's own changes kept apart, and the checks on a
// timer (the stand-in where the system has no watcher yet, and the fallback past the watch
// limit).

#include "repository_watcher.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "operation.hpp"
#include "paths.hpp"
#include "records.hpp"
#include "repository_state.hpp"
#include "run_git.hpp"

namespace {

// One record per repository key. running counts the OwnChange objects alive for it, so overlapping
// changes nest, and last_end is when the latest of them finished. OwnChange writes both and
// own_change_since reads them, with g_own_mutex held.
struct OwnChanges {
  int running = 0;
  std::chrono::steady_clock::time_point last_end{};
};

std::mutex g_own_mutex;
// Call with g_own_mutex held. The map is allocated once and not deleted, so no static destructor
// takes it away from an OwnChange that ends while the program exits.
std::map<std::string, OwnChanges>& own_changes() {
  static auto* changes = new std::map<std::string, OwnChanges>();
  return *changes;
}

// What the system still delivers after a change ended (its events are queued by then; the
// watcher may read them a moment later).
constexpr std::chrono::milliseconds kOwnChangeEcho{300};

}  // namespace

namespace watcher_detail {

// Resolves links, "." and ".." so that two spellings of one folder share a key; parts that do not
// exist are accepted. Trailing separators go ("/repo/" becomes "/repo") but a lone "/" stays. On
// an error the text serves as the key unchanged.
std::string repository_key(const std::string& top) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(utf8_path(top), ec);
  if (ec) return top;
  std::string key = utf8_string(canonical);
  while (key.size() > 1 && (key.back() == '/' || key.back() == '\\')) key.pop_back();
  return key;
}

// `top` is looked up as it stands, so pass a repository_key result. With the 300 ms echo, a change
// that ended at 1000 ms still counts for a `since` of up to 1300 ms.
bool own_change_since(const std::string& top, std::chrono::steady_clock::time_point since) {
  std::lock_guard<std::mutex> lock(g_own_mutex);
  auto it = own_changes().find(top);
  if (it == own_changes().end()) return false;
  return it->second.running > 0 || it->second.last_end + kOwnChangeEcho >= since;
}

}  // namespace watcher_detail

// The key is worked out before the lock is taken, so no file system access happens under
// g_own_mutex.
OwnChange::OwnChange(const std::string& top) : key_(watcher_detail::repository_key(top)) {
  std::lock_guard<std::mutex> lock(g_own_mutex);
  ++own_changes()[key_].running;
}

OwnChange::~OwnChange() {
  std::lock_guard<std::mutex> lock(g_own_mutex);
  OwnChanges& c = own_changes()[key_];
  --c.running;
  c.last_end = std::chrono::steady_clock::now();
}

namespace {

// A file's identity and times, without opening it; empty when it is not there.
std::string file_stamp(const std::filesystem::path& file) {
  struct stat st {};
  // A failed stat gives "-", which no real stamp equals, so a file that appears or vanishes
  // changes its stamp.
  if (::stat(utf8_string(file).c_str(), &st) != 0) return "-";
#if defined(__APPLE__)
  const long long mtime_ns = static_cast<long long>(st.st_mtimespec.tv_sec) * 1000000000LL + st.st_mtimespec.tv_nsec;
  const long long ctime_ns = static_cast<long long>(st.st_ctimespec.tv_sec) * 1000000000LL + st.st_ctimespec.tv_nsec;
#elif defined(_WIN32)
  const long long mtime_ns = static_cast<long long>(st.st_mtime) * 1000000000LL;
  const long long ctime_ns = static_cast<long long>(st.st_ctime) * 1000000000LL;
#else
  const long long mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  const long long ctime_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
#endif
  // A file replaced by a rename shows by its inode number, even when size and modification time
  // match the old one.
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(mtime_ns) + ":" +
         std::to_string(ctime_ns);
}

// Stamps are compared for equality with the previous round's; each field answers for the flag of
// the same name in RepositoryChanges.
struct Stamps {
  std::string refs, index, config, work_tree;
};

class CheckingWatcher : public RepositoryWatcher {
 public:
  CheckingWatcher(std::string top, RepositoryDirs dirs, const WatchOptions& options, std::string notice)
      : top_(std::move(top)), key_(watcher_detail::repository_key(top_)), dirs_(std::move(dirs)),
        options_(options), notice_(std::move(notice)) {
    // The baseline: next() reports differences from the state found here, not the state itself.
    stamps_ = read_stamps();
    checked_ = std::chrono::steady_clock::now();
  }

  std::optional<RepositoryChanges> next(const std::function<bool()>& stopped) override {
    while (true) {
      // The wait counts from the end of the last check, so a slow check does not eat into the
      // pause after it.
      const auto due = checked_ + interval();
      while (std::chrono::steady_clock::now() < due) {
        if (stopped()) return std::nullopt;
        // Sleeping in steps of at most 200 ms lets `stopped` be asked about five times a second.
        // If `due` passes just before this line the duration is negative and the sleep returns at
        // once.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(200), due - std::chrono::steady_clock::now()));
      }
      if (stopped()) return std::nullopt;
      const auto started = std::chrono::steady_clock::now();
      Stamps now = read_stamps();
      // checked_ must still hold the end of the previous check here, so that an own change made
      // during the wait is found; it moves on below.
      const bool own = watcher_detail::own_change_since(key_, checked_);
      RepositoryChanges changes;
      changes.refs = now.refs != stamps_.refs;
      changes.index = now.index != stamps_.index;
      changes.config = now.config != stamps_.config;
      changes.work_tree = now.work_tree != stamps_.work_tree;
      // The new stamps are kept even when the round is not reported, otherwise Quorvel's own
      // change would show up as an outside one in a later round.
      stamps_ = std::move(now);
      checked_ = std::chrono::steady_clock::now();
      last_cost_ = checked_ - started;
      if (!own && changes.any()) return changes;
    }
  }

  std::string limited_notice() const override { return notice_; }
  size_t watch_count() const override { return 0; }

 private:
  // A large work tree's status costs: the checks never take more than about a twentieth of
  // one processor.
  std::chrono::steady_clock::duration interval() const {
    // With the default of 5 s, a check that took 100 ms asks for 2 s and the 5 s stand; one that
    // took 400 ms stretches the wait to 8 s.
    return std::max<std::chrono::steady_clock::duration>(options_.check_every, last_cost_ * 20);
  }

  Stamps read_stamps() const {
    Stamps s;
    s.refs = references_stamp(top_);
    const std::filesystem::path git_dir = utf8_path(dirs_.git_dir);
    const std::filesystem::path common_dir = utf8_path(dirs_.common_dir.empty() ? dirs_.git_dir : dirs_.common_dir);
    s.refs += "|" + file_stamp(git_dir / "MERGE_HEAD") + file_stamp(git_dir / "CHERRY_PICK_HEAD") +
              file_stamp(git_dir / "REVERT_HEAD") + file_stamp(git_dir / "rebase-merge") +
              file_stamp(git_dir / "rebase-apply");
    s.index = file_stamp(git_dir / "index");
    s.config = file_stamp(common_dir / "config") + "|" + file_stamp(git_dir / "config.worktree");
    // The work tree as git sees it: what status lists (names and states, no contents read here).
    RunResult status = run_git_bytes({"status", "--porcelain=v1", "-z", "--untracked-files=all"}, top_);
    // A hash and the length stand in for the whole listing. The fixed word for a failure makes
    // repeated failures compare equal, so they are not reported round after round.
    s.work_tree = status.success ? std::to_string(std::hash<std::string>{}(status.out)) + ":" +
                                       std::to_string(status.out.size())
                                 : "failed";
    return s;
  }

  std::string top_;
  std::string key_;
  RepositoryDirs dirs_;
  WatchOptions options_;
  std::string notice_;
  Stamps stamps_;
  std::chrono::steady_clock::time_point checked_;
  std::chrono::steady_clock::duration last_cost_{};
};

}  // namespace

std::unique_ptr<RepositoryWatcher> start_checking_watcher(const std::string& top, const WatchOptions& options,
                                                          std::string notice) {
  RepositoryDirs dirs = repository_dirs(top);
  if (dirs.git_dir.empty()) return nullptr;
  return std::make_unique<CheckingWatcher>(top, std::move(dirs), options, std::move(notice));
}

namespace {
// The flag is not cleared again, so a later watch ends at its first question. The generation ends
// just those watches that noted an older number.
std::atomic<bool> g_all_stopped{false};
std::atomic<uint64_t> g_watch_generation{0};
}  // namespace

void stop_all_repository_watches() { g_all_stopped = true; }
void end_running_repository_watches() { ++g_watch_generation; }

// Holds the request's thread until next() returns nullopt, which is the normal end and therefore
// answers with success.
OpResult watch_repository(const std::string& path) {
  Operation* op = current_operation();
  if (!op || !op->can_send_events())
    return {false, "Watching a repository needs a request that can report as it runs (quorvel-bridge --events)."};
  std::unique_ptr<RepositoryWatcher> watcher = start_repository_watcher(path);
  if (!watcher) return {false, "\"" + path + "\" is not inside a Git repository."};
  if (!watcher->limited_notice().empty()) op->send_event("notice", Json(watcher->limited_notice()).dump());
  const uint64_t generation = g_watch_generation.load();
  auto stopped = [op, generation] {
    return op->cancelled() || g_all_stopped.load() || g_watch_generation.load() != generation;
  };
  // Remembers whether the notice went out above, since a watcher can also fall back to the timer
  // in the middle of next().
  bool told_limited = !watcher->limited_notice().empty();
  while (std::optional<RepositoryChanges> c = watcher->next(stopped)) {
    // A watcher that ran into the limit later says so once, too.
    if (!told_limited && !watcher->limited_notice().empty()) {
      op->send_event("notice", Json(watcher->limited_notice()).dump());
      told_limited = true;
    }
    Json changed = Json::object();
    changed["work_tree"] = c->work_tree;
    changed["index"] = c->index;
    changed["refs"] = c->refs;
    changed["config"] = c->config;
    op->send_event("changed", changed.dump());
  }
  return {true, ""};
}
