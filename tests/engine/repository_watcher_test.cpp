// The repository watcher on real repositories: what git and an editor do outside is reported
// with the flags of what changed, soon; what git ignores, nested repositories' git folders and
// Quorvel's own changes are not; a burst is a few reports; past the watch limit it checks on a
// timer instead. Every wait ends at the report that proves the point (or the time allowed).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "operation.hpp"
#include "records.hpp"
#include "repo_fixture.hpp"
#include "repository_watcher.hpp"
#include "text.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using Clock = std::chrono::steady_clock;

namespace {

// Runs a watcher on its own thread and keeps every report it gives.
class Reports {
 public:
  explicit Reports(const std::string& top, WatchOptions options = {}) {
    watcher_ = start_repository_watcher(top, options);
    if (!watcher_) return;
    thread_ = std::thread([this] {
      while (auto c = watcher_->next([this] { return stop_.load(); })) {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back(*c);
        arrived_.notify_all();
      }
    });
  }
  ~Reports() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  RepositoryWatcher* watcher() const { return watcher_.get(); }

  // The reports from `from` on, once their flags together hold `wanted` or `within` passed.
  std::vector<RepositoryChanges> until(size_t from, const std::function<bool(const RepositoryChanges&)>& wanted,
                                       std::chrono::milliseconds within) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto seen = [&] {
      RepositoryChanges all;
      for (size_t i = from; i < reports_.size(); ++i) all |= reports_[i];
      return wanted(all);
    };
    arrived_.wait_for(lock, within, seen);
    return {reports_.begin() + std::min(from, reports_.size()), reports_.end()};
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_.size();
  }

 private:
  std::unique_ptr<RepositoryWatcher> watcher_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<RepositoryChanges> reports_;
};

RepositoryChanges together(const std::vector<RepositoryChanges>& reports) {
  RepositoryChanges all;
  for (const RepositoryChanges& r : reports) all |= r;
  return all;
}

std::string flags(const RepositoryChanges& c) {
  return std::string(c.work_tree ? "work_tree " : "") + (c.index ? "index " : "") + (c.refs ? "refs " : "") +
         (c.config ? "config" : "");
}

struct Case {
  const char* name;
  std::function<void(const Repo&)> before;  // set up before the watcher starts
  std::function<void(const Repo&)> act;     // done outside, while it watches
  RepositoryChanges wanted;                 // each of these must be reported
  RepositoryChanges allowed;                // and nothing but these
};

}  // namespace

TEST(RepositoryWatcher, EachOutsideChangeIsReportedWithItsFlagsWithinASecond) {
  const std::vector<Case> cases = {
      {"edit", nullptr, [](const Repo& r) { r.write("a.txt", "edited\n"); }, {true, false, false, false},
       {true, false, false, false}},
      {"git add", [](const Repo& r) { r.write("a.txt", "edited\n"); }, [](const Repo& r) { r.git({"add", "a.txt"}); },
       {false, true, false, false}, {false, true, false, false}},
      {"git commit",
       [](const Repo& r) {
         r.write("a.txt", "edited\n");
         r.git({"add", "a.txt"});
       },
       [](const Repo& r) { r.git({"commit", "-q", "-m", "two"}); }, {false, false, true, false},
       {false, true, true, false}},
      {"git checkout", [](const Repo& r) { r.git({"branch", "other", "HEAD~1"}); },
       [](const Repo& r) { r.git({"checkout", "-q", "other"}); }, {true, true, true, false},
       {true, true, true, false}},
      {"git config", nullptr, [](const Repo& r) { r.git({"config", "user.name", "Someone Else"}); },
       {false, false, false, true}, {false, false, false, true}},
      {"git stash", [](const Repo& r) { r.write("a.txt", "to stash\n"); }, [](const Repo& r) { r.git({"stash", "-q"}); },
       {true, true, true, false}, {true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Repo repo;
    repo.commit("one", {{"a.txt", "1\n"}, {"dir/b.txt", "b\n"}});
    repo.commit("two", {{"a.txt", "2\n"}, {"other.txt", "o\n"}});
    if (c.before) c.before(repo);
    Reports reports(repo.str());
    ASSERT_TRUE(reports.watcher());
    ASSERT_EQ(reports.watcher()->limited_notice(), "");
    c.act(repo);
    const auto done = Clock::now();
    auto wanted = [&](const RepositoryChanges& all) {
      return (!c.wanted.work_tree || all.work_tree) && (!c.wanted.index || all.index) &&
             (!c.wanted.refs || all.refs) && (!c.wanted.config || all.config);
    };
    const RepositoryChanges seen = together(reports.until(0, wanted, std::chrono::milliseconds(1000)));
    EXPECT_TRUE(wanted(seen)) << "reported: " << flags(seen);
    EXPECT_LE(Clock::now() - done, std::chrono::milliseconds(1000));
    EXPECT_FALSE((seen.work_tree && !c.allowed.work_tree) || (seen.index && !c.allowed.index) ||
                 (seen.refs && !c.allowed.refs) || (seen.config && !c.allowed.config))
        << "reported: " << flags(seen);
  }
}

TEST(RepositoryWatcher, OwnChangesAndQuietReportNothingThenAnEditIsSeen) {
  Repo repo;
  repo.commit("one", {{"a.txt", "1\n"}});
  Reports reports(repo.str());
  ASSERT_TRUE(reports.watcher());
  {
    OwnChange own(repo.str());
    repo.commit("ours", {{"a.txt", "ours\n"}, {"new/c.txt", "c\n"}});
    repo.git({"config", "core.autocrlf", "false"});
  }
  // The three seconds of quiet: nothing may come.
  const auto none = reports.until(0, [](const RepositoryChanges&) { return false; }, std::chrono::seconds(3));
  EXPECT_TRUE(none.empty()) << "reported: " << flags(together(none));
  repo.write("new/c.txt", "edited outside\n");
  const auto seen = reports.until(0, [](const RepositoryChanges& c) { return c.work_tree; }, std::chrono::seconds(1));
  EXPECT_TRUE(together(seen).work_tree);
}

TEST(RepositoryWatcher, IgnoredFoldersAndNestedGitFoldersAreNoWorkTreeChange) {
  Repo repo;
  repo.commit("one", {{"a.txt", "1\n"}, {".gitignore", "node_modules/\nbuild/\n*.log\n"}});
  repo.write("node_modules/pkg/index.js", "x\n");
  // A repository inside the work tree, with a commit of its own.
  const std::string inner = utf8_string(repo.path() / "inner");
  fs::create_directories(utf8_path(inner));
  fixture::git(inner, {"init", "-q", "-b", "main"});
  fixture::git(inner, {"commit", "-q", "--allow-empty", "-m", "inner"});

  Reports reports(repo.str());
  ASSERT_TRUE(reports.watcher());
  repo.write("node_modules/pkg/index.js", "changed\n");
  repo.write("node_modules/other/deep/file.js", "new\n");
  repo.write("build/out/a.o", "made after the watch began\n");
  repo.write("build/out/b.o", "more\n");
  repo.write("debug.log", "an ignored file\n");
  fixture::git(inner, {"commit", "-q", "--allow-empty", "-m", "inner two"});
  fixture::git(inner, {"config", "user.name", "Inner"});
  // The marker: its report comes after every event above.
  repo.git({"config", "user.name", "Marker"});
  const auto seen = reports.until(0, [](const RepositoryChanges& c) { return c.config; }, std::chrono::seconds(1));
  EXPECT_TRUE(together(seen).config);
  EXPECT_FALSE(together(seen).work_tree) << "reported: " << flags(together(seen));
  EXPECT_FALSE(together(seen).refs) << "reported: " << flags(together(seen));
  // The watcher still sees the ignored folder's neighbours.
  const size_t before = reports.count();
  repo.write("src/new.txt", "seen\n");
  const auto edit = reports.until(before, [](const RepositoryChanges& c) { return c.work_tree; }, std::chrono::seconds(1));
  EXPECT_TRUE(together(edit).work_tree);
}

TEST(RepositoryWatcher, ABurstOfTenThousandWritesIsAFewReports) {
  Repo repo;
  repo.commit("one", {{"a.txt", "1\n"}});
  Reports reports(repo.str());
  ASSERT_TRUE(reports.watcher());
  fs::create_directories(repo.path() / "many");
  for (int i = 0; i < 10000; ++i)
    fixture::write_file(repo.path() / "many" / ("f" + std::to_string(i % 100) + "_" + std::to_string(i) + ".txt"),
                        "x\n");
  repo.git({"config", "user.name", "Marker"});
  const auto seen = reports.until(0, [](const RepositoryChanges& c) { return c.config; }, std::chrono::seconds(5));
  EXPECT_TRUE(together(seen).config);
  EXPECT_TRUE(together(seen).work_tree);
  EXPECT_LE(seen.size(), 10u);
}

TEST(RepositoryWatcher, OneWatchPerFolderAndALinkedWorktreeFollowsItsOwnAndTheSharedFolder) {
  Repo repo;
  repo.commit("one", {{"a.txt", "1\n"}, {"d1/x.txt", "x\n"}, {"d1/d2/y.txt", "y\n"}});
  fixture::TempDir place("quorvel-watch-worktree");
  const std::string linked = utf8_string(place.path() / "linked");
  repo.git({"worktree", "add", "-q", "-b", "side", linked});
  Reports reports(linked);
  ASSERT_TRUE(reports.watcher());
  // Its top, d1, d1/d2; its own git folder, the common one and refs, refs/heads, refs/tags.
  EXPECT_EQ(reports.watcher()->watch_count(), 3u + 2u + 3u);

  fixture::git(linked, {"commit", "-q", "--allow-empty", "-m", "on side"});
  auto seen = reports.until(0, [](const RepositoryChanges& c) { return c.refs; }, std::chrono::seconds(1));
  EXPECT_TRUE(together(seen).refs);
  size_t from = reports.count();
  repo.git({"config", "user.name", "Shared"});
  seen = reports.until(from, [](const RepositoryChanges& c) { return c.config; }, std::chrono::seconds(1));
  EXPECT_TRUE(together(seen).config);
  from = reports.count();
  repo.git({"tag", "made-in-main"});  // a ref of the shared folder
  seen = reports.until(from, [](const RepositoryChanges& c) { return c.refs; }, std::chrono::seconds(1));
  EXPECT_TRUE(together(seen).refs);
  from = reports.count();
  fixture::write_file(place.path() / "linked" / "d1" / "d2" / "y.txt", "edited\n");
  seen = reports.until(from, [](const RepositoryChanges& c) { return c.work_tree; }, std::chrono::seconds(1));
  EXPECT_TRUE(together(seen).work_tree);
}

TEST(RepositoryWatcher, PastTheWatchLimitItSaysSoAndChecksOnATimer) {
  Repo repo;
  repo.commit("one", {{"a.txt", "1\n"}, {"d1/x.txt", "x\n"}, {"d2/y.txt", "y\n"}});
  WatchOptions options;
  options.watch_limit = 5;  // the git folders take four of them
  options.check_every = std::chrono::milliseconds(300);
  Reports reports(repo.str(), options);
  ASSERT_TRUE(reports.watcher());
  EXPECT_NE(reports.watcher()->limited_notice(), "");
  EXPECT_EQ(reports.watcher()->watch_count(), 0u);
  repo.write("d2/y.txt", "edited\n");
  auto seen = reports.until(0, [](const RepositoryChanges& c) { return c.work_tree; }, std::chrono::seconds(5));
  EXPECT_TRUE(together(seen).work_tree);
  size_t from = reports.count();
  repo.git({"commit", "-q", "-am", "two"});
  seen = reports.until(from, [](const RepositoryChanges& c) { return c.refs && c.index; }, std::chrono::seconds(5));
  EXPECT_TRUE(together(seen).refs && together(seen).index) << "reported: " << flags(together(seen));
  from = reports.count();
  repo.git({"config", "user.name", "Timer"});
  seen = reports.until(from, [](const RepositoryChanges& c) { return c.config; }, std::chrono::seconds(5));
  EXPECT_TRUE(together(seen).config);
  EXPECT_FALSE(together(seen).refs);
}

TEST(RepositoryWatcher, NoRepositoryNoWatcher) {
  fixture::TempDir plain("quorvel-watch-plain");
  EXPECT_EQ(start_repository_watcher(plain.str()), nullptr);
}

namespace {

// HOME at a folder of its own for the test's lifetime, whose .gitconfig holds the test
// process's usual settings plus `extra`: the user's own configuration.
class UserConfig {
 public:
  explicit UserConfig(const std::string& extra) : old_home_(std::getenv("HOME")) {
    const std::string base = fixture::read_file(utf8_path(old_home_) / ".gitconfig");
    fixture::write_file(home_.path() / ".gitconfig", base + extra);
    ::setenv("HOME", home_.str().c_str(), 1);
  }
  ~UserConfig() { ::setenv("HOME", old_home_.c_str(), 1); }

 private:
  std::string old_home_;
  fixture::TempDir home_{"quorvel-watch-home"};
};

}  // namespace

// The repository's own file-system monitor is a program it names: watching it (by inotify or by
// the checks past the limit, which read git's status) never starts it. The user's own builtin
// monitor and untracked cache stay on for the runs Quorvel makes.
TEST(RepositoryWatcher, RunsNoProgramOfTheRepositoryAndKeepsTheUsersOwnMonitorSettings) {
  UserConfig user("[core]\n\tuntrackedCache = true\n\tfsmonitor = true\n");
  Repo repo;
  repo.commit("one", {{"a.txt", "1\n"}, {"d/b.txt", "b\n"}});
  fixture::TempDir outside("quorvel-watch-marker");
  const fs::path ran = outside.path() / "ran";
  const fs::path program = outside.path() / "monitor.sh";
  fixture::write_file(program, "#!/bin/sh\necho ran >> '" + utf8_string(ran) + "'\n");
  fs::permissions(program, fs::perms::owner_all);
  repo.git({"config", "core.fsmonitor", utf8_string(program)});

  for (size_t limit : {size_t{0}, size_t{5}}) {
    SCOPED_TRACE(limit ? "checks on a timer" : "inotify");
    WatchOptions options;
    options.watch_limit = limit;
    options.check_every = std::chrono::milliseconds(200);
    Reports reports(repo.str(), options);
    ASSERT_TRUE(reports.watcher());
    EXPECT_EQ(reports.watcher()->limited_notice().empty(), limit == 0);
    repo.write("d/new.txt", "new\n");
    const auto seen = reports.until(0, [](const RepositoryChanges& c) { return c.work_tree; }, std::chrono::seconds(5));
    EXPECT_TRUE(together(seen).work_tree);
    fs::remove(repo.path() / "d" / "new.txt");
  }
  EXPECT_FALSE(fs::exists(ran)) << "the repository's monitor ran";

  // The user's own settings, as Quorvel's runs in this untrusted repository see them.
  EXPECT_EQ(trim(run_git({"config", "core.untrackedCache"}, repo.str()).out), "true");
  EXPECT_EQ(trim(run_git({"config", "core.fsmonitor"}, repo.str()).out), "true");
}

// watch_repository as the window runs it: its events through the request's sink, and its end
// when the page that started it is loaded anew.
TEST(RepositoryWatcher, AWatchReportsThroughItsRequestAndEndsWhenThePageIsLoadedAnew) {
  Repo repo;
  repo.commit("one", {{"a.txt", "1\n"}});
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> events;
  auto op = std::make_shared<Operation>(
      5, nullptr, nullptr, [&](const std::string& member, const std::string& value) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(member + " " + value);
        arrived.notify_all();
      });
  std::optional<OpResult> answer;
  std::thread request([&] {
    OperationScope scope(op);
    OpResult r = watch_repository(repo.str());
    std::lock_guard<std::mutex> lock(mutex);
    answer = r;
    arrived.notify_all();
  });
  // Nothing comes while nothing changes (and the watch is set up meanwhile).
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_FALSE(arrived.wait_for(lock, std::chrono::seconds(3), [&] { return !events.empty(); }));
  }
  repo.write("a.txt", "edited\n");
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(1), [&] { return !events.empty(); }));
    EXPECT_EQ(events[0], R"(changed {"work_tree":true,"index":false,"refs":false,"config":false})");
  }
  end_running_repository_watches();
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(arrived.wait_for(lock, std::chrono::seconds(2), [&] { return answer.has_value(); }));
    if (!answer) op->cancel();  // so that the test ends either way
  }
  request.join();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->message, "");
}
