// Saving, applying and dropping stash entries.

#include <gtest/gtest.h>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

namespace {

std::string stash_list(const Repo& repo) { return repo.git({"stash", "list", "--format=%gd %gs"}).out; }

struct Stashed {
  Repo repo;
  Stashed() { repo.commit("base", {{"a.txt", "a\n"}, {"b.txt", "b\n"}}); }
};

}  // namespace

TEST(Stash, MessageAndFileListStashOnlyThoseFiles) {
  Stashed s;
  s.repo.write("a.txt", "a changed\n");
  s.repo.write("b.txt", "b changed\n");
  OpResult r = GitEngine::stash_save(s.repo.str(), "half of it", std::vector<std::string>{"a.txt"});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(stash_list(s.repo), "stash@{0} On main: half of it\n");
  EXPECT_EQ(s.repo.read("a.txt"), "a\n");
  EXPECT_EQ(s.repo.read("b.txt"), "b changed\n");
}

TEST(Stash, NoMessageAndNoFilesStashEverything) {
  for (const auto& files : {std::optional<std::vector<std::string>>{}, std::optional(std::vector<std::string>{})}) {
    Stashed s;
    s.repo.write("a.txt", "a changed\n");
    s.repo.write("b.txt", "b changed\n");
    OpResult r = GitEngine::stash_save(s.repo.str(), "", files);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(starts_with(stash_list(s.repo), "stash@{0} WIP on main:")) << stash_list(s.repo);
    EXPECT_EQ(trim(s.repo.git({"status", "--porcelain"}).out), "");
  }
}

TEST(Stash, ApplyWithDeleteRestoresAndRemovesTheEntry) {
  Stashed s;
  s.repo.write("a.txt", "kept\n");
  ASSERT_TRUE(GitEngine::stash_save(s.repo.str(), "first").ok);
  s.repo.write("b.txt", "also kept\n");
  ASSERT_TRUE(GitEngine::stash_save(s.repo.str(), "second").ok);

  OpResult kept = GitEngine::stash_apply(s.repo.str(), "stash@{1}");
  ASSERT_TRUE(kept.ok) << kept.message;
  EXPECT_EQ(s.repo.read("a.txt"), "kept\n");
  EXPECT_EQ(stash_list(s.repo), "stash@{0} On main: second\nstash@{1} On main: first\n");

  OpResult deleted = GitEngine::stash_apply(s.repo.str(), "stash@{0}", true);
  ASSERT_TRUE(deleted.ok) << deleted.message;
  EXPECT_EQ(s.repo.read("b.txt"), "also kept\n");
  EXPECT_EQ(stash_list(s.repo), "stash@{0} On main: first\n");

  ASSERT_TRUE(GitEngine::stash_drop(s.repo.str(), "stash@{0}").ok);
  EXPECT_EQ(stash_list(s.repo), "");
  EXPECT_FALSE(GitEngine::stash_drop(s.repo.str(), "stash@{0}").ok);
}

TEST(Stash, FailedApplyKeepsTheEntryAndSaysWhy) {
  struct Case {
    const char* what;
    bool commit_first;  // committed change: a conflict; uncommitted: git refuses to overwrite
    const char* outcome;
  } cases[] = {
      {"conflict", true, "conflicts"},
      {"local changes", false, ""},
  };
  for (const auto& c : cases) {
    Stashed s;
    s.repo.write("a.txt", "stashed\n");
    ASSERT_TRUE(GitEngine::stash_save(s.repo.str(), "entry").ok);
    if (c.commit_first) s.repo.commit("moved on", {{"a.txt", "committed\n"}});
    else s.repo.write("a.txt", "uncommitted\n");

    OpResult r = GitEngine::stash_apply(s.repo.str(), "stash@{0}", true);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.outcome, c.outcome) << c.what << ": " << r.message;
    // git's own words, in whatever language it speaks, name the file in the way.
    EXPECT_NE(r.message.find("a.txt"), std::string::npos) << c.what << ": " << r.message;
    if (!c.commit_first) EXPECT_EQ(s.repo.read("a.txt"), "uncommitted\n") << c.what;
    EXPECT_EQ(stash_list(s.repo), "stash@{0} On main: entry\n") << c.what;
  }
}

// A pop whose apply worked but whose drop did not is no success: the entry is still listed.
TEST(Stash, APopThatCannotDropTheEntrySaysSoWithGitsText) {
  Stashed s;
  s.repo.write("a.txt", "stashed\n");
  ASSERT_TRUE(GitEngine::stash_save(s.repo.str(), "entry").ok);
  // Another git holding the stash ref: the apply does not need it, the drop does.
  fixture::write_file(s.repo.path() / ".git" / "refs" / "stash.lock", "");

  OpResult r = GitEngine::stash_apply(s.repo.str(), "stash@{0}", true);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.starts_with("stash@{0} was applied, but it could not be removed")) << r.message;
  EXPECT_NE(r.message.find("stash.lock"), std::string::npos) << r.message;  // git's own explanation
  EXPECT_EQ(s.repo.read("a.txt"), "stashed\n");
  EXPECT_EQ(stash_list(s.repo), "stash@{0} On main: entry\n");
}

TEST(Stash, ARefThatLooksLikeAnOptionIsNeverOne) {
  Stashed s;
  s.repo.write("a.txt", "stashed\n");
  ASSERT_TRUE(GitEngine::stash_save(s.repo.str(), "entry").ok);
  EXPECT_FALSE(GitEngine::stash_apply(s.repo.str(), "--index", true).ok);
  EXPECT_FALSE(GitEngine::stash_drop(s.repo.str(), "-q").ok);
  EXPECT_EQ(s.repo.read("a.txt"), "a\n");
  EXPECT_EQ(stash_list(s.repo), "stash@{0} On main: entry\n");
}
