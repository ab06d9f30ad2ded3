// Page-supplied values that git could misread: names that look like patterns, texts longer
// than a command line.

#include <gtest/gtest.h>

#include <functional>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

// "[x].txt" is a pattern that matches x.txt; each operation that hands a page path to git acts
// on the file of that name only, and x.txt keeps its state.
TEST(BadInput, PathsThatLookLikePatternsNameOnlyThemselves) {
  struct Case {
    const char* operation;
    std::function<OpResult(const Repo&)> act;
    std::function<void(const Repo&)> check_x_untouched;
  };
  auto conflicted_pair = [](const Repo& repo) {
    repo.commit("base", {{"[x].txt", "base\n"}, {"x.txt", "base\n"}});
    repo.git({"checkout", "-q", "-b", "side"});
    repo.commit("side", {{"[x].txt", "side\n"}, {"x.txt", "side\n"}});
    repo.git({"checkout", "-q", "main"});
    repo.commit("main", {{"[x].txt", "main\n"}, {"x.txt", "main\n"}});
    repo.git({"merge", "side"}, false);
  };
  auto modified_pair = [](const Repo& repo) {
    repo.commit("base", {{"[x].txt", "base\n"}, {"x.txt", "base\n"}});
    repo.write("[x].txt", "changed\n");
    repo.write("x.txt", "changed\n");
  };
  const std::vector<Case> cases = {
      {"resolve_conflict",
       [&](const Repo& repo) {
         conflicted_pair(repo);
         return GitEngine::resolve_conflict(repo.str(), "[x].txt", "resolved\n");
       },
       [](const Repo& repo) { EXPECT_NE(repo.git({"ls-files", "--unmerged", "--", "x.txt"}).out, ""); }},
      {"stash_save",
       [&](const Repo& repo) {
         modified_pair(repo);
         return GitEngine::stash_save(repo.str(), "only the bracketed one", std::vector<std::string>{"[x].txt"});
       },
       [](const Repo& repo) {
         EXPECT_EQ(repo.read("x.txt"), "changed\n");
         EXPECT_EQ(repo.read("[x].txt"), "base\n");
       }},
      {"discard_files",
       [&](const Repo& repo) {
         modified_pair(repo);
         return GitEngine::discard_files(repo.str(), {"[x].txt"});
       },
       [](const Repo& repo) { EXPECT_EQ(repo.read("x.txt"), "changed\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    Repo repo;
    OpResult r = c.act(repo);
    EXPECT_TRUE(r.ok) << r.message;
    c.check_x_untouched(repo);
  }
}

// Longer than one command-line argument may be (128 KiB on Linux).
TEST(BadInput, ACommitMessageOfAnySizeIsCommittedWhole) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a"}});
  repo.write("a.txt", "b");
  repo.git({"add", "a.txt"});
  std::string description;
  while (description.size() < 300 * 1024) description += "A line of a long description.\n";
  OpResult r = GitEngine::commit(repo.str(), "Long message", description);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(trim(repo.git({"log", "-1", "--format=%B"}).out), trim("Long message\n\n" + description));
}
