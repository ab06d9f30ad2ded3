// A new repository in a folder, and the identity commits are made with.

#include <gtest/gtest.h>

#include <filesystem>

#include "git_engine.hpp"
#include "repo_fixture.hpp"
#include "scoped_env.hpp"

namespace fs = std::filesystem;
using fixture::ScopedEnv;
using fixture::TempDir;

TEST(InitRepository, CreatesOneOnTheAskedBranchOrTheUsersDefault) {
  TempDir dir;
  const std::string named = utf8_string(dir.path() / "named");
  OpResult r = GitEngine::init_repository(named, "trunk");
  ASSERT_TRUE(r.ok) << r.message;
  // A repository just created has no commit, so the branch is read with symbolic-ref, which needs
  // none.
  EXPECT_EQ(trim(fixture::git(named, {"symbolic-ref", "HEAD"}).out), "refs/heads/trunk");
  // The test made only the parent folder: init_repository creates "named" itself and roots the
  // repository there.
  EXPECT_EQ(trim(fixture::git(named, {"rev-parse", "--show-toplevel"}).out), named);

  // The global configuration outlives this test, so the last line puts the default branch back to
  // main for the tests that follow.
  fixture::git(dir.str(), {"config", "--global", "init.defaultBranch", "develop"});
  const std::string plain = utf8_string(dir.path() / "plain");
  fs::create_directories(plain);
  ASSERT_TRUE(GitEngine::init_repository(plain, std::nullopt).ok);
  EXPECT_EQ(trim(fixture::git(plain, {"symbolic-ref", "HEAD"}).out), "refs/heads/develop");
  fixture::git(dir.str(), {"config", "--global", "init.defaultBranch", "main"});
}

TEST(InitRepository, Refusals) {
  TempDir dir;
  const std::string existing = utf8_string(dir.path() / "existing");
  ASSERT_TRUE(GitEngine::init_repository(existing, std::nullopt).ok);
  fixture::write_file(utf8_path(existing) / "keep.txt", "keep\n");
  EXPECT_FALSE(GitEngine::init_repository(existing, std::nullopt).ok);  // already one
  const std::string file = utf8_string(dir.path() / "file.txt");
  fixture::write_file(utf8_path(file), "x\n");
  EXPECT_FALSE(GitEngine::init_repository(file, std::nullopt).ok);
  // None of these can be a branch name: one reads as an option, ".." marks a range, "@{-1}" means
  // the branch checked out before, and a ref cannot hold a space.
  for (const std::string& bad : {"--bare", "a..b", "@{-1}", "has space"}) {
    const std::string folder = utf8_string(dir.path() / "bad");
    EXPECT_FALSE(GitEngine::init_repository(folder, bad).ok) << bad;
    // The folder is the same for each name, so a repository left behind by one would make the next
    // refusal happen for another reason.
    EXPECT_FALSE(fs::exists(utf8_path(folder) / ".git")) << bad;
  }
  EXPECT_EQ(fixture::read_file(utf8_path(existing) / "keep.txt"), "keep\n");
}

TEST(UserIdentity, MissingIdentityIsAskedForAndSavedGlobally) {
  TempDir dir;
  const std::string repo = utf8_string(dir.path() / "r");
  ASSERT_TRUE(GitEngine::init_repository(repo, "main").ok);
  // Git prefers these variables to user.name and user.email and falls back on EMAIL, so with one
  // of them set the missing identity would not show.
  ScopedEnv no_author_name("GIT_AUTHOR_NAME", std::nullopt), no_author_email("GIT_AUTHOR_EMAIL", std::nullopt),
      no_committer_name("GIT_COMMITTER_NAME", std::nullopt), no_committer_email("GIT_COMMITTER_EMAIL", std::nullopt),
      no_email("EMAIL", std::nullopt);
  // Unsetting a key that is not there makes git exit with an error, hence must_succeed is false.
  fixture::git(repo, {"config", "--global", "--unset", "user.name"}, false);
  fixture::git(repo, {"config", "--global", "--unset", "user.email"}, false);
  UserIdentity missing = GitEngine::get_user_identity(repo);
  EXPECT_FALSE(missing.name);
  EXPECT_FALSE(missing.email);

  // Angle brackets enclose the address in a commit's author line, so a name holding them is
  // refused.
  EXPECT_FALSE(GitEngine::set_user_identity(repo, "Una <x>", "una@example.com").ok);
  EXPECT_FALSE(GitEngine::set_user_identity(repo, "Una", "not an address").ok);
  // The leading dash checks that the name reaches git as a value and is not parsed as an option.
  OpResult saved = GitEngine::set_user_identity(repo, "-Una Ux", "una@example.com");
  ASSERT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(trim(fixture::git(repo, {"config", "--global", "user.name"}).out), "-Una Ux");
  EXPECT_EQ(trim(fixture::git(repo, {"config", "--global", "user.email"}).out), "una@example.com");
  // An empty local value shows that the identity went to the global file and not into this
  // repository.
  EXPECT_EQ(trim(fixture::git(repo, {"config", "--local", "--get", "user.name"}, false).out), "");
  UserIdentity known = GitEngine::get_user_identity(repo);
  EXPECT_EQ(known.name.value_or(""), "-Una Ux");

  fixture::write_file(utf8_path(repo) / "a.txt", "a\n");
  ASSERT_TRUE(GitEngine::stage_all(repo).ok);
  OpResult committed = GitEngine::commit(repo, "first");
  ASSERT_TRUE(committed.ok) << committed.message;
  EXPECT_EQ(trim(fixture::git(repo, {"log", "-1", "--format=%an <%ae>"}).out), "-Una Ux <una@example.com>");
  fixture::git(repo, {"config", "--global", "--unset", "user.name"}, false);
  fixture::git(repo, {"config", "--global", "--unset", "user.email"}, false);
}
