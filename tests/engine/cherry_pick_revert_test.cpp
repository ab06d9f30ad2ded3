// Cherry-picking several commits (oldest first, stopping on a conflict for continue/abort) and
// reverting plain and merge commits.

#include <gtest/gtest.h>

#include <filesystem>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

namespace {

bool exists_in_git_dir(const Repo& repo, const std::string& name) {
  return std::filesystem::exists(repo.path() / ".git" / name);
}

std::string subjects(const Repo& repo, const std::string& range) {
  return repo.git({"log", "--format=%s", range}).out;
}

// main: base; topic: one (b.txt), two (a.txt changed), three (c.txt).
struct Topic {
  Repo repo;
  std::string one, two, three;
  Topic() {
    repo.commit("base", {{"a.txt", "base\n"}});
    repo.git({"checkout", "-q", "-b", "topic"});
    one = repo.commit("one", {{"b.txt", "one\n"}});
    two = repo.commit("two", {{"a.txt", "topic\n"}});
    three = repo.commit("three", {{"c.txt", "three\n"}});
    repo.git({"checkout", "-q", "main"});
  }
};

}  // namespace

TEST(CherryPick, SeveralCommitsAreAppliedOldestFirstWhateverTheOrderGiven) {
  Topic t;
  const std::string before = t.repo.head();
  OpResult r = GitEngine::cherry_pick(t.repo.str(), {t.three, t.one});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(subjects(t.repo, "main"), "three\none\nbase\n");
  EXPECT_EQ(t.repo.read("c.txt"), "three\n");
  EXPECT_EQ(trim(t.repo.git({"rev-parse", "backup/main"}).out), before);
  EXPECT_FALSE(exists_in_git_dir(t.repo, "CHERRY_PICK_HEAD"));
}

TEST(CherryPick, StopsOnTheConflictingSecondCommitForContinueOrAbort) {
  Topic t;
  t.repo.commit("main edit", {{"a.txt", "main\n"}});
  const std::string before = t.repo.head();
  OpResult r = GitEngine::cherry_pick(t.repo.str(), {t.two, t.one});
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.message.empty());
  EXPECT_EQ(r.outcome, "conflicts");
  // The first commit landed; the second waits with git's own state for the conflict editor.
  EXPECT_EQ(subjects(t.repo, "main"), "one\nmain edit\nbase\n");
  EXPECT_TRUE(exists_in_git_dir(t.repo, "CHERRY_PICK_HEAD"));
  EXPECT_EQ(trim(t.repo.git({"rev-parse", "CHERRY_PICK_HEAD"}).out), t.two);
  EXPECT_EQ(t.repo.git({"diff", "--name-only", "--diff-filter=U"}).out, "a.txt\n");

  t.repo.git({"cherry-pick", "--abort"});
  EXPECT_EQ(t.repo.head(), before);
}

TEST(CherryPick, RefusesWhatIsNoSingleCommit) {
  Topic t;
  t.repo.git({"merge", "-q", "--no-ff", "-m", "merge topic", "topic"});
  const std::string before = t.repo.head();
  for (const std::vector<std::string>& shas :
       {std::vector<std::string>{}, {"--abort"}, {"no-such"}, {before}, {t.one, "-n"}}) {
    OpResult r = GitEngine::cherry_pick(t.repo.str(), shas);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.empty());
  }
  EXPECT_EQ(t.repo.head(), before);
  EXPECT_FALSE(exists_in_git_dir(t.repo, "CHERRY_PICK_HEAD"));
}

TEST(Revert, APlainCommitTakesItsChangeBack) {
  Topic t;
  t.repo.git({"merge", "-q", "--ff-only", "topic"});
  OpResult r = GitEngine::revert_commit(t.repo.str(), t.two);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(t.repo.read("a.txt"), "base\n");
  EXPECT_EQ(t.repo.read("c.txt"), "three\n");
  EXPECT_FALSE(GitEngine::revert_commit(t.repo.str(), t.two, 1).ok) << "no parent to choose";
}

TEST(Revert, AMergeNeedsItsParentNumber) {
  Topic t;
  t.repo.git({"merge", "-q", "--no-ff", "-m", "merge topic", "topic"});
  const std::string merge = t.repo.head();

  for (const std::optional<int64_t>& mainline : {std::optional<int64_t>{}, std::optional<int64_t>{0},
                                                 std::optional<int64_t>{3}}) {
    OpResult refused = GitEngine::revert_commit(t.repo.str(), merge, mainline);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.message.empty());
    EXPECT_EQ(t.repo.head(), merge);
  }

  OpResult r = GitEngine::revert_commit(t.repo.str(), merge, 1);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(t.repo.git({"diff", "--stat", merge + "^1", "HEAD"}).out, "");
  EXPECT_FALSE(std::filesystem::exists(t.repo.path() / "b.txt"));
  EXPECT_EQ(trim(t.repo.git({"rev-parse", "HEAD^"}).out), merge);
}
