// Committing staged changes, with and without a push right after.

#include <gtest/gtest.h>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

namespace {

// The message exactly as stored in the commit object.
std::string last_message(const Repo& repo) {
  const std::string object = repo.git({"cat-file", "commit", "HEAD"}).out;
  return object.substr(object.find("\n\n") + 2);
}

}  // namespace

TEST(Committing, MessageIsTrimmedSubjectBlankLineTrimmedDescription) {
  struct Case {
    std::string subject, description, message;
  } cases[] = {
      {"  Fix the parser \t", "\n  Explains why.\nSecond line.  \n\n", "Fix the parser\n\nExplains why.\nSecond line.\n"},
      {"Only a subject", "", "Only a subject\n"},
      {"Blank description", " \n\t ", "Blank description\n"},
  };
  for (const auto& c : cases) {
    Repo repo;
    repo.commit("base");
    repo.write("file.txt", c.subject);
    repo.git({"add", "file.txt"});
    OpResult r = GitEngine::commit(repo.str(), c.subject, c.description);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(last_message(repo), c.message) << c.subject;
  }
}

TEST(Committing, AmendReplacesTheLastCommit) {
  Repo repo;
  const std::string base = repo.commit("base");
  repo.commit("first try", {{"a.txt", "1\n"}});
  OpResult r = GitEngine::commit(repo.str(), "second try", "", true);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(trim(repo.git({"rev-parse", "HEAD~1"}).out), base);
  EXPECT_EQ(last_message(repo), "second try\n");
}

TEST(Committing, EmptySubjectIsRefusedByGit) {
  Repo repo;
  repo.commit("base");
  repo.write("a.txt", "1\n");
  repo.git({"add", "a.txt"});
  OpResult r = GitEngine::commit(repo.str(), "   ");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(trim(r.message), "");
}

TEST(Committing, NothingStagedFailsWithGitsTextAndNeverPushes) {
  Repo repo;
  const std::string origin = repo.add_bare_origin();
  repo.commit("base");
  repo.write("unstaged.txt", "x\n");

  OpResult plain = GitEngine::commit(repo.str(), "nothing");
  EXPECT_FALSE(plain.ok);
  EXPECT_EQ(plain.outcome, "nothing_to_commit") << plain.message;
  // git explains this on standard output only; the caller still gets its words (they list the
  // untracked file whatever language git speaks).
  EXPECT_NE(plain.message.find("unstaged.txt"), std::string::npos) << plain.message;

  OpResult r = GitEngine::commit_and_push(repo.str(), "nothing");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(starts_with(r.message, "Commit failed:\n")) << r.message;
  EXPECT_EQ(r.outcome, "nothing_to_commit") << r.message;
  EXPECT_NE(r.message.find("unstaged.txt"), std::string::npos) << r.message;
  EXPECT_EQ(trim(fixture::git(origin, {"for-each-ref"}).out), "");
}

TEST(Committing, CommitAndPushPublishesANewBranchWithUpstream) {
  Repo repo;
  const std::string origin = repo.add_bare_origin();
  repo.commit("base");
  repo.write("a.txt", "1\n");
  repo.git({"add", "a.txt"});
  OpResult r = GitEngine::commit_and_push(repo.str(), "Add a", "Body");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Committed and pushed successfully!");
  EXPECT_EQ(trim(fixture::git(origin, {"rev-parse", "main"}).out), repo.head());
  EXPECT_EQ(trim(repo.git({"rev-parse", "--abbrev-ref", "main@{upstream}"}).out), "origin/main");
}

TEST(Committing, AmendingAPublishedCommitKeepsItButReportsTheRejectedPush) {
  Repo repo;
  const std::string origin = repo.add_bare_origin();
  repo.commit("base");
  repo.write("a.txt", "1\n");
  repo.git({"add", "a.txt"});
  ASSERT_TRUE(GitEngine::commit_and_push(repo.str(), "Add a").ok);
  const std::string published = repo.head();

  OpResult r = GitEngine::commit_and_push(repo.str(), "Add a, reworded", "", true);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(starts_with(r.message, "Committed successfully, but Push failed:\n")) << r.message;
  EXPECT_NE(r.message.find("rejected"), std::string::npos) << r.message;
  EXPECT_NE(repo.head(), published);
  EXPECT_EQ(last_message(repo), "Add a, reworded\n");
  EXPECT_EQ(trim(fixture::git(origin, {"rev-parse", "main"}).out), published);
}
