#pragma once
// Follows an open repository on disk: its work tree and its git folders, so that changes made
// outside Quorvel (an editor, a terminal, a script) show without the user asking. Platform
// neutral; repository_watcher_linux.cpp watches with inotify, repository_watcher_checks.cpp is
// the stand-in elsewhere (and the fallback when the system's watch limit would be passed): it
// compares cheap stamps on a timer.
//
// Nothing here reads a file's contents or starts a program the repository names: the only git
// runs (which directories git ignores, the fallback's status) go through run_git, so the
// repository guard applies to them as to every other run.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What changed, by what the page has to read again.
struct RepositoryChanges {
  bool work_tree = false;  // files: the status
  bool index = false;      // the staged list
  bool refs = false;       // HEAD, branches, tags, the stash, a stopped operation: graph and side panel
  bool config = false;     // the repository's configuration: the header and its trust
  bool any() const { return work_tree || index || refs || config; }
  RepositoryChanges& operator|=(const RepositoryChanges& o) {
    work_tree |= o.work_tree;
    index |= o.index;
    refs |= o.refs;
    config |= o.config;
    return *this;
  }
};

struct WatchOptions {
  // Events are gathered until none came for this long, then reported together.
  std::chrono::milliseconds quiet{150};
  // A stream of events that never pauses is still reported this often.
  std::chrono::milliseconds longest_wait{1000};
  // At most this many directory watches for one repository. 0: half the system's per-user
  // limit (Linux: fs.inotify.max_user_watches), which the user's editors and tools share.
  size_t watch_limit = 0;
  // How often the stand-in (and the fallback past the watch limit) checks.
  std::chrono::milliseconds check_every{5000};
};

class RepositoryWatcher {
 public:
  virtual ~RepositoryWatcher() = default;
  // Waits for the next settled set of changes made outside Quorvel; nullopt once `stopped`
  // returns true (asked a few times a second).
  virtual std::optional<RepositoryChanges> next(const std::function<bool()>& stopped) = 0;
  // Empty while the watcher sees every change as it happens; otherwise the one sentence that
  // says changes are looked for on a timer and when the window is shown.
  virtual std::string limited_notice() const = 0;
  // The system watches this watcher holds (0 for the checks on a timer).
  virtual size_t watch_count() const = 0;
};

// Starts following the repository whose work tree's top level (or bare git folder) is `top`.
// nullptr when `top` holds no repository.
std::unique_ptr<RepositoryWatcher> start_repository_watcher(const std::string& top, const WatchOptions& options = {});

// The stand-in: cheap stamps compared on a timer (HEAD and the refs by file identity, the index
// and config files by their size and times, the work tree by git's own status).
std::unique_ptr<RepositoryWatcher> start_checking_watcher(const std::string& top, const WatchOptions& options,
                                                          std::string notice);

struct OpResult;

// The bridge's watch_repository: runs within a request that can send events (the window's, or
// quorvel-bridge --events), writing {"changed": {work_tree, index, refs, config}} for each
// settled set of outside changes and, once, {"notice": text} when it only checks on a timer;
// nothing while nothing changes. Answers [true, ""] when the request is cancelled.
OpResult watch_repository(const std::string& path);
// Ends every watch_repository running now (the window, when its page is loaded anew and the
// page that started them is gone).
void end_running_repository_watches();
// Ends every watch_repository that runs or starts from now on (the headless bridge at the end
// of its input).
void stop_all_repository_watches();

// Quorvel's own changes to a repository: while one lives for `top` (and for a moment after,
// while the system still delivers its events), what the watchers of `top` see is not reported;
// the page reads the repository again after its own change anyway.
class OwnChange {
 public:
  explicit OwnChange(const std::string& top);
  ~OwnChange();
  OwnChange(const OwnChange&) = delete;
  OwnChange& operator=(const OwnChange&) = delete;

 private:
  std::string key_;
};

namespace watcher_detail {
// True when an own change of `top` ran at any time since `since`, or runs now.
bool own_change_since(const std::string& top, std::chrono::steady_clock::time_point since);
// How `top` is known to OwnChange and the watchers alike.
std::string repository_key(const std::string& top);
}  // namespace watcher_detail
