#include <gtest/gtest.h>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;
using fixture::TempDir;

TEST(Sidebar, NoCommitsGivesEmptyListsAndNotARepositoryAnError) {
  Repo repo;
  EXPECT_EQ(to_json(GitEngine::get_sidebar_data(repo.str()).value()).dump(),
            R"({"branches":[],"remotes":[],"tags":[],"stashes":[],"submodules":[]})");
  TempDir plain;
  const Result<SidebarData> outside = GitEngine::get_sidebar_data(plain.str());
  ASSERT_FALSE(outside.ok());
  EXPECT_FALSE(outside.error().empty());
}

TEST(Sidebar, BranchesRemotesTagsAndStashes) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  repo.add_bare_origin();
  repo.git({"push", "-q", "origin", "main"});
  repo.git({"remote", "set-head", "origin", "main"});
  repo.git({"branch", "feature/login"});
  repo.git({"branch", "a|b"});
  repo.git({"tag", "v1.0"});
  repo.git({"tag", "-a", "-m", "note", "v2.0"});
  repo.write("a.txt", "change one\n");
  repo.git({"stash", "push", "-q", "-m", "first: with colon"});
  repo.write("a.txt", "change two\n");
  repo.git({"stash", "push", "-q"});

  SidebarData data = GitEngine::get_sidebar_data(repo.str()).value();
  ASSERT_EQ(data.branches.size(), 3u);
  EXPECT_EQ(data.branches[0].name, "a|b");
  EXPECT_FALSE(data.branches[0].is_current);
  EXPECT_EQ(data.branches[1].name, "feature/login");
  EXPECT_FALSE(data.branches[1].is_current);
  EXPECT_EQ(data.branches[2].name, "main");
  EXPECT_TRUE(data.branches[2].is_current);
  EXPECT_EQ(data.remotes, (std::vector<std::string>{"origin/main"}));  // origin/HEAD left out
  EXPECT_EQ(data.tags, (std::vector<std::string>{"v1.0", "v2.0"}));
  ASSERT_EQ(data.stashes.size(), 2u);
  EXPECT_EQ(data.stashes[0].ref, "stash@{0}");
  EXPECT_TRUE(data.stashes[0].msg.ends_with(" first")) << data.stashes[0].msg;  // "<hash> first"
  EXPECT_EQ(data.stashes[1].ref, "stash@{1}");
  EXPECT_EQ(data.stashes[1].msg, "first: with colon");
  EXPECT_TRUE(data.submodules.empty());
}

TEST(Sidebar, SubmodulesWhateverTheirState) {
  Repo inner("quorvel-inner");
  inner.commit("inner", {{"i.txt", "i"}});
  Repo repo;
  repo.commit("first");
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.str(), "libs/inner"});
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.str(), "other"});
  repo.git({"commit", "-q", "-m", "subs"});
  fixture::git(utf8_string(repo.path() / "other"), {"commit", "-q", "--allow-empty", "-m", "moved"});  // "+"
  SidebarData data = GitEngine::get_sidebar_data(repo.str()).value();
  ASSERT_EQ(data.submodules.size(), 2u);
  EXPECT_EQ(data.submodules[0].path, "libs/inner");
  EXPECT_EQ(data.submodules[0].name, "inner");
  EXPECT_EQ(data.submodules[1].path, "other");
  EXPECT_EQ(data.submodules[1].name, "other");
}
