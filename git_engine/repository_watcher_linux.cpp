// The watcher on Linux: one inotify watch per directory of the work tree (never per file),
// leaving out the directories git ignores and the git folders of nested repositories, and a
// few on the git folders (the worktree's own and the common one). Only directory listings and
// the kernel's events are read, never a file's contents.

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "paths.hpp"
#include "repository_state.hpp"
#include "repository_watcher.hpp"
#include "run_git.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A file that is absent, unreadable or holds 0 leads to the fixed number below, so the result is
// never 0.
size_t system_watch_limit() {
  std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
  size_t limit = 0;
  if (in >> limit && limit > 0) return limit;
  return 8192;  // the kernel's old default
}

// The area picks the event mask in add() and tells handle() how to read a name. CommonDir is used
// when a linked worktree keeps its shared git folder apart from its own.
enum class Area { WorkTree, GitDir, CommonDir, Refs };

struct Watch {
  Area area;
  std::string dir;  // absolute
  std::string rel;  // inside the work tree ("" for its top) or the refs folder
};

// IN_CLOSE_WRITE reports a file once its writer closes it, not at every write, and IN_ATTRIB
// brings in mode changes. IN_ONLYDIR and IN_DONT_FOLLOW refuse a path that has become a file or a
// link, so the watch does not leave the tree.
constexpr uint32_t kWorkTreeMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
constexpr uint32_t kGitMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR |
                              IN_DONT_FOLLOW | IN_EXCL_UNLINK;

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string join(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

// The NUL ends a name, so "a\0b\0" gives "a" and "b" with no empty piece after them; a last piece
// without its NUL is kept.
std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

// Everything runs on the thread that calls next(), so the fields need no lock. next() polls,
// read_events() and handle() gather what happened into the pending fields, and settle() turns them
// into one report and brings the watches up to date. Once fallback_ is set, it answers in place of
// inotify.
class InotifyWatcher : public RepositoryWatcher {
 public:
  InotifyWatcher(std::string top, RepositoryDirs dirs, const WatchOptions& options, bool bare)
      : top_(std::move(top)), key_(watcher_detail::repository_key(top_)), dirs_(std::move(dirs)), options_(options),
        bare_(bare) {
    if (dirs_.common_dir.empty()) dirs_.common_dir = dirs_.git_dir;
    // Without a limit in the options, a system limit of 8192 gives this repository 4096 watches.
    budget_ = options_.watch_limit ? options_.watch_limit : system_watch_limit() / 2;
    // IN_NONBLOCK is needed because read_events() reads until nothing is left; a blocking read
    // would hang there. IN_CLOEXEC keeps the descriptor out of the git processes started later.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
      fall_back("Changes made outside Quorvel are looked for every few seconds and when the window is shown: the "
                "system gave no file watcher (" + std::string(std::strerror(errno)) + ").");
      return;
    }
    // Compared as keys, because the two paths may be spelled differently and still name one
    // folder.
    const bool linked = watcher_detail::repository_key(dirs_.git_dir) != watcher_detail::repository_key(dirs_.common_dir);
    // The git folders are few and come first, so a large work tree cannot use up the budget before
    // them.
    if (!add(dirs_.git_dir, Area::GitDir, "") || (linked && !add(dirs_.common_dir, Area::CommonDir, "")) ||
        !add_tree(utf8_string(utf8_path(dirs_.common_dir) / "refs"), Area::Refs, "")) {
      fall_back(limit_notice());
      return;
    }
    if (!bare_) {
      // Has to run before add_tree(), which consults ignored_dirs_ to leave those folders
      // unwatched.
      read_ignored_directories();
      if (!add_tree(top_, Area::WorkTree, "")) fall_back(limit_notice());
    }
  }

  ~InotifyWatcher() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::optional<RepositoryChanges> next(const std::function<bool()>& stopped) override {
    if (fallback_) return fallback_->next(stopped);
    while (true) {
      if (stopped()) return std::nullopt;
      int timeout = 200;
      if (pending_) {
        const auto now = Clock::now();
        // With the defaults, events at 0, 100 and 200 ms settle at 350 ms (150 ms of quiet). If
        // they keep coming every 100 ms, the report is due at 1000 ms, counted from the first.
        const auto due = std::min(last_event_ + options_.quiet, first_event_ + options_.longest_wait);
        if (now >= due) {
          std::optional<RepositoryChanges> settled = settle();
          // settle() may have run out of watches and closed the descriptor, so this is checked
          // before anything polls again. A plain nullopt means there was nothing to report, and
          // the wait goes on.
          if (fallback_) return fallback_->next(stopped);
          if (settled) return settled;
          continue;
        }
        // The cast rounds down, so 0.4 ms left would give a timeout of 0 and a busy loop; one
        // millisecond more prevents that. The cap of 200 keeps `stopped` asked often enough.
        timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
        timeout = std::min(timeout, 200);
      }
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, timeout);
      if (ready > 0 && (p.revents & POLLIN)) read_events();
    }
  }

  std::string limited_notice() const override { return fallback_ ? fallback_->limited_notice() : ""; }
  size_t watch_count() const override { return fallback_ ? 0 : watches_.size(); }

 private:
  std::string limit_notice() const {
    return "This repository has more folders than Quorvel may watch (" + std::to_string(budget_) +
           " watches): changes made outside Quorvel are looked for every few seconds and when the window is shown.";
  }

  // After this fd_ is -1 and both maps are empty, so the caller must return without touching
  // inotify again.
  void fall_back(const std::string& notice) {
    if (fd_ >= 0) ::close(fd_);  // every watch goes with it
    fd_ = -1;
    watches_.clear();
    by_path_.clear();
    fallback_ = start_checking_watcher(top_, options_, notice);
  }

  // One watch more, within the budget; false when the budget or the system's limit is reached.
  // A folder that vanished or cannot be read is no failure: there is nothing to watch.
  bool add(const std::string& dir, Area area, const std::string& rel) {
    // A folder already watched counts as success and costs nothing, which lets add_tree() walk a
    // known tree again and add just what is missing.
    if (by_path_.count(dir)) return true;
    if (watches_.size() >= budget_) return false;
    const int wd = ::inotify_add_watch(fd_, dir.c_str(), area == Area::WorkTree ? kWorkTreeMask : kGitMask);
    // Of the errors, ENOSPC alone means the system's watch limit.
    if (wd < 0) return errno != ENOSPC;
    watches_[wd] = Watch{area, dir, rel};
    by_path_[dir] = wd;
    return true;
  }

  // A folder and every folder under it: the watch first, then the listing, so a folder made
  // meanwhile is either listed or reported.
  bool add_tree(const std::string& root, Area area, const std::string& root_rel) {
    // An explicit stack instead of recursion, so deep nesting does not use up the call stack.
    std::vector<std::pair<std::string, std::string>> todo{{root, root_rel}};
    while (!todo.empty()) {
      auto [dir, rel] = std::move(todo.back());
      todo.pop_back();
      if (!add(dir, area, rel)) return false;
      DIR* listing = ::opendir(dir.c_str());
      if (!listing) continue;
      while (dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool is_dir = entry->d_type == DT_DIR;
        // Some file systems leave the type open. lstat does not follow links, so a link to a
        // folder is not walked, just as when the type is given as DT_LNK.
        if (entry->d_type == DT_UNKNOWN) {
          struct stat st {};
          is_dir = ::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (!is_dir) continue;
        const std::string child_rel = join(rel, name);
        if (area == Area::WorkTree && (name == ".git" || ignored_dirs_.count(child_rel))) continue;
        todo.emplace_back(dir + "/" + name, child_rel);
      }
      ::closedir(listing);
    }
    return true;
  }

  void read_ignored_directories() {
    // --directory names an ignored folder once instead of every file in it.
    RunResult r = run_git_bytes({"ls-files", "--others", "--ignored", "--exclude-standard", "--directory", "-z"}, top_);
    if (!r.success) return;
    for (std::string entry : split_nul(r.out))
      if (!entry.empty() && entry.back() == '/') {
        // Directories end in a slash in git's list. It is cut so that "build/" matches the "build"
        // that join() makes.
        entry.pop_back();
        ignored_dirs_.insert(entry);
      }
  }

  // Of these work-tree names, the ones git ignores (one git run for all).
  std::set<std::string> ignored_among(const std::set<std::string>& names) {
    // The names go through standard input, each ended by a NUL, so neither their number nor odd
    // characters run into the limits of a command line.
    std::set<std::string> ignored;
    if (names.empty()) return ignored;
    std::string input;
    for (const std::string& n : names) input += n + '\0';
    // check-ignore takes no literal pathspecs. The names come from the file system, never from
    // the page, and a name git reads as magic gets at worst a wrong verdict: one read more.
    RunResult r = run_git_bytes({"check-ignore", "-z", "--stdin"}, top_, input);
    // 1: none is ignored; any other failure: none is taken as ignored (more is watched).
    if (!r.success) return ignored;
    for (const std::string& n : split_nul(r.out))
      if (!n.empty()) ignored.insert(n);
    return ignored;
  }

  void forget_tree(const std::string& dir) {
    auto it = by_path_.lower_bound(dir);
    while (it != by_path_.end() && (it->first == dir || it->first.rfind(dir + "/", 0) == 0)) {
      ::inotify_rm_watch(fd_, it->second);
      watches_.erase(it->second);
      it = by_path_.erase(it);
    }
  }

  // first_event_ stays put until the next settle() while last_event_ moves with each event; next()
  // needs both for its two deadlines.
  void note(const RepositoryChanges& c) {
    const auto now = Clock::now();
    if (!pending_) first_event_ = now;
    pending_ = true;
    last_event_ = now;
    changes_ |= c;
  }

  // Keeps the path instead of setting work_tree, because whether git ignores it is not known yet;
  // settle() asks for all the paths together. A file written many times takes one place in the
  // set.
  void note_work_tree_path(const std::string& rel) {
    const auto now = Clock::now();
    if (!pending_) first_event_ = now;
    pending_ = true;
    last_event_ = now;
    if (changed_paths_.size() < kMostPathsChecked) changed_paths_.insert(rel);
    else too_many_paths_ = true;
  }

  void read_events() {
    // The events are read in place through a cast, hence the alignment. The kernel hands over
    // whole events, so none is split between two reads.
    alignas(inotify_event) char buffer[64 * 1024];
    while (true) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      for (char* p = buffer; p < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        // Events vary in length: e->len counts the name with its padding and is 0 when there is no
        // name.
        p += sizeof(inotify_event) + e->len;
        handle(*e);
      }
    }
  }

  void handle(const inotify_event& e) {
    // This event carries no valid watch number, so it must be caught before the lookup below,
    // which would drop it.
    if (e.mask & IN_Q_OVERFLOW) {
      // Events were lost: everything may have changed, and folders may be new.
      note(RepositoryChanges{!bare_, true, true, true});
      rescan_ = true;
      return;
    }
    auto it = watches_.find(e.wd);
    // Events for a watch that was just removed may still be in the queue; they have no record any
    // more and are passed over.
    if (it == watches_.end()) return;
    // A copy, because the branches below can erase the record it comes from.
    const Watch w = it->second;
    // The kernel has already dropped this watch, for example because the folder was deleted, so
    // just the two maps are left to tidy.
    if (e.mask & IN_IGNORED) {
      by_path_.erase(w.dir);
      watches_.erase(it);
      return;
    }
    const std::string name = e.len ? std::string(e.name) : "";
    const bool is_dir = e.mask & IN_ISDIR;
    switch (w.area) {
      case Area::WorkTree: {
        if (name.empty() || name == ".git") return;  // the top's git folder is watched apart; a nested repository's is git's own
        if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) return;  // its parent reports it
        const std::string rel = join(w.rel, name);
        // inotify follows the folder and not its path, so after a move its events would still
        // arrive under the dir and rel recorded before.
        if (is_dir && (e.mask & IN_MOVED_FROM)) forget_tree(w.dir + "/" + name);
        // Not watched at once: settle() first learns whether git ignores the new folder, and so
        // spends no watches on something like a build folder.
        if (is_dir && (e.mask & (IN_CREATE | IN_MOVED_TO))) new_dirs_.emplace_back(w.dir + "/" + name, rel);
        note_work_tree_path(rel);
        return;
      }
      case Area::Refs: {
        // Git writes a ref to a ".lock" file and renames it into place; the rename arrives under
        // the ref's real name and is reported then.
        if (ends_with(name, ".lock")) return;
        if (is_dir && (e.mask & IN_MOVED_FROM)) forget_tree(w.dir + "/" + name);
        if (is_dir && (e.mask & (IN_CREATE | IN_MOVED_TO))) new_ref_dirs_.emplace_back(w.dir + "/" + name, join(w.rel, name));
        note(RepositoryChanges{false, false, true, false});
        return;
      }
      case Area::GitDir:
      case Area::CommonDir: {
        const bool own_dir = w.area == Area::GitDir;
        // In an ordinary repository one folder is both own and shared, so all the names below
        // count. In a linked worktree, HEAD and index count from its own folder, packed-refs and
        // config from the common one.
        const bool shared = w.area == Area::CommonDir || watcher_detail::repository_key(dirs_.git_dir) ==
                                                             watcher_detail::repository_key(dirs_.common_dir);
        RepositoryChanges c;
        if (own_dir && name == "index") c.index = true;
        if (own_dir && (name == "HEAD" || name == "MERGE_HEAD" || name == "CHERRY_PICK_HEAD" || name == "REVERT_HEAD" ||
                        name == "rebase-merge" || name == "rebase-apply" || name == "sequencer"))
          c.refs = true;
        if (own_dir && name == "config.worktree") c.config = true;
        if (shared && name == "packed-refs") c.refs = true;
        if (shared && name == "config") c.config = true;
        if (shared && name == "refs" && is_dir && (e.mask & (IN_CREATE | IN_MOVED_TO))) {
          // The refs folder itself was made anew, so it is queued with an empty rel, as the top of
          // the refs tree.
          new_ref_dirs_.emplace_back(w.dir + "/refs", "");
          c.refs = true;
        }
        if (c.any()) note(c);
        return;
      }
    }
  }

  // The events gathered so far, as one report; nullopt when they were Quorvel's own or all
  // inside what git ignores.
  std::optional<RepositoryChanges> settle() {
    // All the gathered state is taken out and reset before any git run or return, so events read
    // later start a fresh batch with its own first_event_.
    const auto since = first_event_;
    RepositoryChanges c = changes_;
    std::set<std::string> paths = std::move(changed_paths_);
    const bool too_many = too_many_paths_;
    auto dirs = std::move(new_dirs_);
    auto ref_dirs = std::move(new_ref_dirs_);
    const bool rescan = rescan_;
    changes_ = {};
    changed_paths_.clear();
    new_dirs_.clear();
    new_ref_dirs_.clear();
    too_many_paths_ = false;
    rescan_ = false;
    pending_ = false;

    std::set<std::string> ignored;
    if (!too_many) {
      ignored = ignored_among(paths);
      // One path that is neither ignored by name nor inside an ignored folder is enough to report
      // the work tree.
      for (const std::string& p : paths)
        if (!ignored.count(p) && !inside_ignored(p)) c.work_tree = true;
    } else {
      // Past the cap the dropped paths are unknown, so the work tree counts as changed without
      // asking git.
      c.work_tree = true;
    }
    for (const auto& [dir, rel] : ref_dirs)
      if (!add_tree(dir, Area::Refs, rel)) return fall_back(limit_notice()), std::nullopt;
    for (const auto& [dir, rel] : dirs) {
      // handle() noted each new folder as a path too, so its verdict is normally in `ignored`
      // already. With too many paths that set is empty and git is asked folder by folder.
      if (ignored.count(rel) || (too_many && !ignored_among({rel}).empty())) {
        ignored_dirs_.insert(rel);
        continue;
      }
      if (!add_tree(dir, Area::WorkTree, rel)) return fall_back(limit_notice()), std::nullopt;
    }
    // Folders made while events were lost were never reported, so the whole tree is walked; those
    // already watched are passed over by add().
    if (rescan && !bare_ && !add_tree(top_, Area::WorkTree, "")) return fall_back(limit_notice()), std::nullopt;
    if (rescan) add_tree(utf8_string(utf8_path(dirs_.common_dir) / "refs"), Area::Refs, "");
    // Comes after the folders were added, because Quorvel's own changes create folders that need
    // watches too. With a first event at 1000 ms and 150 ms of quiet, it asks from 850 ms, so an
    // own change that ended at 550 ms or later drops the batch.
    if (watcher_detail::own_change_since(key_, since - options_.quiet)) return std::nullopt;
    if (!c.any()) return std::nullopt;
    return c;
  }

  // For "a/b/c" this looks up "a", then "a/b", then the full path, so a file deep inside an
  // ignored folder is found by its ancestor.
  bool inside_ignored(const std::string& rel) const {
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
      if (ignored_dirs_.count(rel.substr(0, slash))) return true;
    return ignored_dirs_.count(rel) > 0;
  }

  static constexpr size_t kMostPathsChecked = 2000;

  std::string top_;
  std::string key_;
  RepositoryDirs dirs_;
  WatchOptions options_;
  bool bare_;
  size_t budget_ = 0;
  int fd_ = -1;
  // watches_ finds a folder by watch number and by_path_ finds the number by folder; an entry
  // added to or erased from one has to be matched in the other.
  std::map<int, Watch> watches_;
  std::map<std::string, int> by_path_;
  // Paths relative to top_, without a trailing slash. Filled at the start and by settle() when a
  // new folder turns out to be ignored.
  std::set<std::string> ignored_dirs_;
  std::unique_ptr<RepositoryWatcher> fallback_;

  bool pending_ = false;
  Clock::time_point first_event_{}, last_event_{};
  RepositoryChanges changes_;
  std::set<std::string> changed_paths_;
  bool too_many_paths_ = false;
  bool rescan_ = false;
  std::vector<std::pair<std::string, std::string>> new_dirs_, new_ref_dirs_;
};

}  // namespace

std::unique_ptr<RepositoryWatcher> start_repository_watcher(const std::string& top, const WatchOptions& options) {
  RepositoryDirs dirs = repository_dirs(top);
  if (dirs.git_dir.empty()) return nullptr;
  // When the git folder is `top` itself there is no work tree, so the watcher follows the git
  // folders alone and reports no work tree changes.
  const bool bare = watcher_detail::repository_key(dirs.git_dir) == watcher_detail::repository_key(top);
  return std::make_unique<InotifyWatcher>(top, std::move(dirs), options, bare);
}
