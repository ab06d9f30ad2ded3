#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "commit_graph_cache.hpp"
#include "git_engine.hpp"
#include "repo_fixture.hpp"
#include "scoped_env.hpp"
#include "text.hpp"

namespace fs = std::filesystem;
using namespace commit_graph_cache_detail;

namespace {

// The background write takes a moment; give it plenty on a loaded machine.
bool wait_for_graph(const std::string& info, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (has_commit_graph(info) && !fs::exists(utf8_path(info) / "commit-graph.lock")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void make_history(const fixture::Repo& repo) {
  repo.commit("first", {{"a.txt", "1\n"}});
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side work", {{"b.txt", "2\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main work", {{"a.txt", "3\n"}});
  repo.git({"merge", "-q", "--no-edit", "side"});
  repo.git({"tag", "v1"});
}

std::string topo_log(const fixture::Repo& repo) {
  return repo.git({"log", "--all", "--topo-order", "--format=%H %P %D"}).out;
}

class CommitGraphCache : public ::testing::Test {
 protected:
  void SetUp() override { forget_seen_repositories(); }
};

}  // namespace

TEST_F(CommitGraphCache, WritesTheFileInTheBackgroundAndChangesNoAnswer) {
  fixture::Repo repo;
  make_history(repo);
  const std::string info = objects_info_dir(repo.str());
  ASSERT_EQ(utf8_path(info), (repo.path() / ".git" / "objects" / "info").lexically_normal());
  ASSERT_FALSE(has_commit_graph(info));
  const std::string before = topo_log(repo);

  ASSERT_EQ(start_commit_graph_write_if_missing(repo.str()), CommitGraphWrite::Started);
  ASSERT_TRUE(wait_for_graph(info));
  EXPECT_EQ(topo_log(repo), before);
  EXPECT_TRUE(repo.git({"commit-graph", "verify"}).success);
}

TEST_F(CommitGraphCache, LooksAtEachRepositoryOncePerProcess) {
  fixture::Repo repo;
  make_history(repo);
  const std::string info = objects_info_dir(repo.str());
  ASSERT_EQ(start_commit_graph_write_if_missing(repo.str()), CommitGraphWrite::Started);
  ASSERT_TRUE(wait_for_graph(info));
  fs::remove(utf8_path(info) / "commit-graph");

  // Seen before: no write starts, so none can be waited for.
  EXPECT_EQ(start_commit_graph_write_if_missing(repo.str()), CommitGraphWrite::AlreadySeen);
  EXPECT_FALSE(has_commit_graph(info));

  forget_seen_repositories();
  EXPECT_EQ(start_commit_graph_write_if_missing(repo.str()), CommitGraphWrite::Started);
  EXPECT_TRUE(wait_for_graph(info));
}

TEST_F(CommitGraphCache, RespectsConfigurationThatTurnsTheFileOff) {
  for (const char* key : {"core.commitGraph", "gc.writeCommitGraph"}) {
    SCOPED_TRACE(key);
    fixture::Repo repo;
    make_history(repo);
    repo.git({"config", key, "false"});
    // Decided before any git is started: there is no write to wait for.
    EXPECT_EQ(start_commit_graph_write_if_missing(repo.str()), CommitGraphWrite::TurnedOff);
    EXPECT_FALSE(has_commit_graph(objects_info_dir(repo.str())));
  }
}

TEST_F(CommitGraphCache, AnExistingChainCountsAsPresent) {
  fixture::Repo repo;
  make_history(repo);
  repo.git({"commit-graph", "write", "--reachable", "--split", "--no-progress"});
  const std::string info = objects_info_dir(repo.str());
  EXPECT_FALSE(fs::exists(utf8_path(info) / "commit-graph"));
  EXPECT_TRUE(has_commit_graph(info));
  EXPECT_EQ(start_commit_graph_write_if_missing(repo.str()), CommitGraphWrite::Present);
}

// A file without changed-path filters (git's housekeeping, or our first write) is rewritten with
// them; one that has them, as git reads its own chunk table, is left alone.
TEST_F(CommitGraphCache, AFileWithoutChangedPathFiltersGetsThemAndAnswersStayTheSame) {
  fixture::Repo repo;
  make_history(repo);
  const std::string info = objects_info_dir(repo.str());
  repo.git({"commit-graph", "write", "--reachable", "--no-progress"});
  ASSERT_TRUE(has_commit_graph(info));
  ASSERT_FALSE(commit_graph_has_changed_paths(info));
  const std::string before = topo_log(repo);
  const std::string history_before = repo.git({"log", "--format=%H", "--", "a.txt"}).out;

  ASSERT_EQ(start_commit_graph_write_if_missing(repo.str()), CommitGraphWrite::AddingFilters);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(commit_graph_has_changed_paths(info) && !fs::exists(utf8_path(info) / "commit-graph.lock")) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(commit_graph_has_changed_paths(info));
  EXPECT_TRUE(repo.git({"commit-graph", "verify"}).success);
  EXPECT_EQ(topo_log(repo), before);
  EXPECT_EQ(repo.git({"log", "--format=%H", "--", "a.txt"}).out, history_before);

  forget_seen_repositories();
  EXPECT_EQ(start_commit_graph_write_if_missing(repo.str()), CommitGraphWrite::Present);
}

TEST_F(CommitGraphCache, FindsTheSharedObjectFolderFromALinkedWorktreeAndASubfolder) {
  fixture::Repo repo;
  make_history(repo);
  fixture::TempDir other;
  const fs::path worktree = other.path() / "wt";
  repo.git({"worktree", "add", "-q", utf8_string(worktree), "side"});
  const fs::path expected = (repo.path() / ".git" / "objects" / "info").lexically_normal();
  EXPECT_EQ(fs::weakly_canonical(utf8_path(objects_info_dir(utf8_string(worktree)))), fs::weakly_canonical(expected));

  fs::create_directories(repo.path() / "sub" / "dir");
  EXPECT_EQ(fs::weakly_canonical(utf8_path(objects_info_dir(utf8_string(repo.path() / "sub" / "dir")))),
            fs::weakly_canonical(expected));

  start_commit_graph_write_if_missing(utf8_string(worktree));
  EXPECT_TRUE(wait_for_graph(utf8_string(expected)));
}

TEST_F(CommitGraphCache, IgnoresFoldersThatAreNoRepository) {
  fixture::TempDir dir;
  EXPECT_EQ(objects_info_dir(dir.str()), "");
  EXPECT_EQ(start_commit_graph_write_if_missing(dir.str()), CommitGraphWrite::NoRepository);
  EXPECT_EQ(start_commit_graph_write_if_missing(utf8_string(dir.path() / "missing")), CommitGraphWrite::NoRepository);
  EXPECT_FALSE(fs::exists(dir.path() / ".git"));
}

TEST_F(CommitGraphCache, ReadingTheGraphLeavesTheFileBehind) {
  fixture::Repo repo;
  make_history(repo);
  const std::string info = objects_info_dir(repo.str());
  const std::vector<CommitEntry> first = GitEngine::commit_graph_entries(repo.str(), 10).value();
  ASSERT_EQ(first.size(), 4u);
  ASSERT_TRUE(wait_for_graph(info));
  const std::vector<CommitEntry> again = GitEngine::commit_graph_entries(repo.str(), 10).value();
  ASSERT_EQ(again.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(again[i].sha, first[i].sha);
}

namespace {

// The trace2 events of one git process: when it started and when it ended, in git's UTC
// timestamps ("2027-01-04T04:58:00.123456Z", which sort as text).
struct TracedRun {
  std::vector<std::string> argv;
  std::string started, ended;
};

std::vector<TracedRun> traced_runs(const fs::path& trace) {
  std::map<std::string, TracedRun> by_sid;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    const Json event = Json::parse(line, nullptr, false);
    if (!event.is_object() || !event.contains("sid") || !event.contains("time")) continue;
    TracedRun& run = by_sid[event["sid"].get<std::string>()];
    if (event["event"] == "start") {
      run.started = event["time"].get<std::string>();
      for (const Json& arg : event["argv"]) run.argv.push_back(arg.get<std::string>());
    } else if (event["event"] == "exit") {
      run.ended = event["time"].get<std::string>();
    }
  }
  std::vector<TracedRun> runs;
  for (auto& [sid, run] : by_sid) runs.push_back(std::move(run));
  return runs;
}

bool has_args(const TracedRun& run, std::initializer_list<const char*> args) {
  for (const char* arg : args)
    if (std::find(run.argv.begin(), run.argv.end(), arg) == run.argv.end()) return false;
  return true;
}

}  // namespace

// On a first open without a commit-graph the exact order waits for the background write to
// end instead of walking the whole history beside it, and still answers what git answers.
TEST_F(CommitGraphCache, TheExactOrderWalksOnlyOnceTheWriteHasEnded) {
  fixture::Repo repo;
  std::string stream;
  for (int i = 1; i <= 3000; ++i) {
    const std::string message = "commit " + std::to_string(i) + "\n";
    stream += "commit refs/heads/main\nmark :" + std::to_string(i) + "\n";
    stream += "committer T <t@example.com> " + std::to_string(1700000000 + i) + " +0000\n";
    stream += "data " + std::to_string(message.size()) + "\n" + message;
    if (i > 1) stream += "from :" + std::to_string(i - 1) + "\n";
    stream += "M 100644 inline f.txt\ndata " + std::to_string(message.size()) + "\n" + message + "\n";
  }
  std::vector<std::string> argv = git_command_prefix();
  argv.insert(argv.end(), {"fast-import", "--quiet"});
  const ProcessOutput imported = run_process_unguarded(argv, repo.str(), stream);
  ASSERT_TRUE(imported.started && imported.exit_code == 0) << imported.err;
  const std::string info = objects_info_dir(repo.str());
  ASSERT_FALSE(has_commit_graph(info));

  fixture::TempDir traces;
  const fs::path trace = traces.path() / "trace2.json";
  std::vector<CommitEntry> entries;
  {
    // Every git run of this process, the detached write's too, appends its events there.
    fixture::ScopedEnv tracing("GIT_TRACE2_EVENT", utf8_string(trace));
    entries = GitEngine::commit_graph_entries(repo.str(), 50, GraphOrder::Topological).value();
  }
  const std::vector<TracedRun> runs = traced_runs(trace);
  const auto write = std::find_if(runs.begin(), runs.end(), [](const TracedRun& r) { return has_args(r, {"commit-graph", "write"}); });
  const auto walk = std::find_if(runs.begin(), runs.end(), [](const TracedRun& r) { return has_args(r, {"log", "--topo-order"}); });
  ASSERT_NE(write, runs.end()) << "no commit-graph write was started";
  ASSERT_NE(walk, runs.end()) << "no exact-order walk ran";
  ASSERT_FALSE(write->ended.empty()) << "the write had not ended when the answer came";
  EXPECT_LE(write->ended, walk->started);
  EXPECT_TRUE(has_commit_graph(info));

  const std::string log = repo.git({"log", "--all", "--topo-order", "--format=%H", "-50"}).out;
  std::vector<std::string> expected;
  for (std::string_view line : split_lines(log))
    if (!line.empty()) expected.emplace_back(line);
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].sha, expected[i]);
}
