// Stashing untracked files on request, and the graph showing a stash entry as one row.

#include <gtest/gtest.h>

#include <algorithm>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

TEST(StashIncludeUntracked, OnlyWhenAsked) {
  Repo repo;
  repo.commit("one", {{"a.txt", "1\n"}});
  repo.write("a.txt", "2\n");
  repo.write("new.txt", "n\n");
  ASSERT_TRUE(GitEngine::stash_save(repo.str(), "tracked only").ok);
  EXPECT_EQ(repo.read("new.txt"), "n\n");
  EXPECT_FALSE(repo.git({"rev-parse", "-q", "--verify", "stash@{0}^3"}, false).success);

  repo.write("a.txt", "3\n");
  ASSERT_TRUE(GitEngine::stash_save(repo.str(), "with untracked", std::nullopt, true).ok);
  EXPECT_TRUE(trim(repo.git({"status", "--porcelain"}).out).empty());
  EXPECT_EQ(repo.git({"show", "stash@{0}^3:new.txt"}).out, "n\n");
}

TEST(StashRows, TheGraphShowsAStashAsOneRowOnItsCommit) {
  Repo repo;
  const std::string base = repo.commit("one", {{"a.txt", "1\n"}});
  repo.commit("two", {{"a.txt", "2\n"}});
  repo.write("a.txt", "3\n");
  repo.git({"add", "a.txt"});
  repo.write("new.txt", "n\n");
  repo.git({"stash", "push", "-q", "--include-untracked", "-m", "parked"});
  const std::string stash = trim(repo.git({"rev-parse", "refs/stash"}).out);
  const std::string index = trim(repo.git({"rev-parse", "refs/stash^2"}).out);
  const std::string untracked = trim(repo.git({"rev-parse", "refs/stash^3"}).out);

  for (const GraphOrder order : {GraphOrder::Topological, GraphOrder::Quick}) {
    Result<std::vector<CommitEntry>> graph = GitEngine::commit_graph_entries(repo.str(), 100, order);
    ASSERT_TRUE(graph) << graph.error();
    std::vector<std::string> shas;
    for (const CommitEntry& c : graph.value()) shas.push_back(c.sha);
    EXPECT_EQ(std::count(shas.begin(), shas.end(), index), 0);
    EXPECT_EQ(std::count(shas.begin(), shas.end(), untracked), 0);
    auto row = std::find_if(graph->begin(), graph->end(), [&](const CommitEntry& c) { return c.sha == stash; });
    ASSERT_NE(row, graph->end());
    EXPECT_EQ(row->parents, std::vector<std::string>{repo.head()});
    EXPECT_EQ(graph->size(), 3u);  // two, one and the stash
  }
  // Pages after the first (served from one walk) count the same rows.
  Result<std::vector<CommitEntry>> first = GitEngine::commit_graph_entries(repo.str(), 1, GraphOrder::Topological);
  Result<std::vector<CommitEntry>> rest = GitEngine::commit_graph_entries(repo.str(), 100, GraphOrder::Topological, 1);
  ASSERT_TRUE(first && rest);
  EXPECT_EQ(first->size() + rest->size(), 3u);
  EXPECT_EQ(rest->back().sha, base);
  // The JSON answer agrees.
  Result<std::string> json = GitEngine::get_commit_graph(repo.str(), 100, GraphOrder::Topological, 0);
  ASSERT_TRUE(json);
  EXPECT_EQ(json->find(index), std::string::npos);
}
