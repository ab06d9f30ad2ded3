// A superproject with a real submodule (cloned over the file protocol, which the test's own
// git configuration allows): the states as git sees them, update with and without initialising,
// a clone that brings the submodule, and a submodule bump's diff with the commits between.

#include <gtest/gtest.h>

#include <filesystem>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using fixture::TempDir;

namespace {

class Submodules : public ::testing::Test {
 protected:
  void SetUp() override {
    first = lib.commit("lib one", {{"lib.txt", "1\n"}});
    super.commit("super one", {{"readme.txt", "r\n"}});
    super.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.str(), "vendor/lib"});
    super.git({"commit", "-q", "-m", "add lib"});
  }
  std::string sub() const { return utf8_string(super.path() / "vendor" / "lib"); }
  // Two new commits in the library, recorded by the superproject.
  void bump() {
    second = lib.commit("lib two", {{"lib.txt", "2\n"}});
    third = lib.commit("lib three", {{"lib.txt", "3\n"}});
    fixture::git(sub(), {"pull", "-q", "origin", "main"});
    super.git({"commit", "-q", "-am", "bump lib"});
  }
  SubmoduleStatus only(const std::string& path) {
    Result<std::vector<SubmoduleStatus>> list = GitEngine::get_submodules(path);
    EXPECT_TRUE(list) << list.error();
    EXPECT_EQ(list ? list->size() : 0u, 1u);
    return list && !list->empty() ? list->front() : SubmoduleStatus{};
  }
  Repo lib{"quorvel-lib"};
  Repo super{"quorvel-super"};
  std::string first, second, third;
};

}  // namespace

TEST_F(Submodules, StatesFollowTheCheckout) {
  SubmoduleStatus s = only(super.str());
  EXPECT_EQ(s.path, "vendor/lib");
  EXPECT_EQ(s.name, "vendor/lib");
  EXPECT_EQ(s.url, lib.str());
  EXPECT_EQ(s.recorded_sha, first);
  EXPECT_EQ(s.checked_out_sha.value_or(""), first);
  EXPECT_EQ(s.state, "up_to_date");

  fixture::write_file(utf8_path(sub()) / "lib.txt", "dirty\n");
  EXPECT_EQ(only(super.str()).state, "modified");
  fixture::git(sub(), {"checkout", "-q", "--", "lib.txt"});

  bump();
  fixture::git(sub(), {"checkout", "-q", "--detach", first});
  s = only(super.str());
  EXPECT_EQ(s.recorded_sha, third);
  EXPECT_EQ(s.checked_out_sha.value_or(""), first);
  EXPECT_EQ(s.state, "out_of_date");

  fixture::git(sub(), {"checkout", "-q", "--detach", third});
  fixture::write_file(utf8_path(sub()) / "more.txt", "m\n");
  fixture::git(sub(), {"add", "more.txt"});
  fixture::git(sub(), {"commit", "-q", "-m", "own commit"});
  EXPECT_EQ(only(super.str()).state, "out_of_date");  // another commit than recorded, whichever moved
}

TEST_F(Submodules, CloneBringsThemAndUpdateInitialisesAndChecksOut) {
  bump();
  TempDir place("quorvel-clones");
  CloneResult cloned = GitEngine::clone_repo(super.str(), place.str(), "copy");
  ASSERT_TRUE(cloned.ok) << cloned.message;
  const std::string copy = utf8_string(place.path() / "copy");
  SubmoduleStatus s = only(copy);
  EXPECT_EQ(s.state, "up_to_date");
  EXPECT_EQ(fixture::read_file(utf8_path(copy) / "vendor/lib/lib.txt"), "3\n");

  // A plain clone leaves it uninitialised; Update initialises it.
  const std::string plain = utf8_string(place.path() / "plain");
  fixture::git(place.str(), {"clone", "-q", super.str(), plain});
  EXPECT_EQ(only(plain).state, "uninitialized");
  EXPECT_FALSE(only(plain).checked_out_sha);
  OpResult updated = GitEngine::update_submodules(plain, std::nullopt, true);
  ASSERT_TRUE(updated.ok) << updated.message;
  EXPECT_EQ(only(plain).state, "up_to_date");
  EXPECT_EQ(trim(fixture::git(utf8_string(utf8_path(plain) / "vendor/lib"), {"rev-parse", "HEAD"}).out), third);

  // Out of date after the superproject moves back; an update of that one path brings it.
  fixture::git(plain, {"checkout", "-q", "HEAD~1"});
  EXPECT_EQ(only(plain).state, "out_of_date");
  ASSERT_TRUE(GitEngine::update_submodules(plain, std::vector<std::string>{"vendor/lib"}, false).ok);
  EXPECT_EQ(trim(fixture::git(utf8_string(utf8_path(plain) / "vendor/lib"), {"rev-parse", "HEAD"}).out), first);
}

TEST_F(Submodules, UpdateRefusesPathsThatAreNoSubmodule) {
  for (const std::string& bad : {"readme.txt", "--init", "vendor", "*"}) {
    OpResult r = GitEngine::update_submodules(super.str(), std::vector<std::string>{bad}, true);
    EXPECT_FALSE(r.ok) << bad;
  }
  Repo plain;
  plain.commit("one", {{"a.txt", "a\n"}});
  EXPECT_FALSE(GitEngine::update_submodules(plain.str(), std::nullopt, true).ok);
  Result<std::vector<SubmoduleStatus>> none = GitEngine::get_submodules(plain.str());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(Submodules, ABumpsDiffListsTheCommitsBetweenNewestFirst) {
  bump();
  const std::string bump_commit = super.head();
  Result<FileDiff> diff = GitEngine::get_file_diff(super.str(), "vendor/lib", false, bump_commit);
  ASSERT_TRUE(diff) << diff.error();
  ASSERT_TRUE(diff->submodule);
  EXPECT_EQ(diff->submodule->old_sha.value_or(""), first);
  EXPECT_EQ(diff->submodule->new_sha.value_or(""), third);
  ASSERT_EQ(diff->submodule->commits.size(), 2u);
  EXPECT_EQ(diff->submodule->commits[0].sha, third);
  EXPECT_EQ(diff->submodule->commits[0].subject, "lib three");
  EXPECT_EQ(diff->submodule->commits[1].sha, second);
  // Equal to git's own list.
  EXPECT_EQ(trim(fixture::git(sub(), {"log", "--format=%H", first + ".." + third}).out), third + "\n" + second);

  // The commit that added it: the new side only, no commits to list.
  Result<FileDiff> added = GitEngine::get_file_diff(super.str(), "vendor/lib", false, bump_commit + "~1");
  ASSERT_TRUE(added && added->submodule);
  EXPECT_FALSE(added->submodule->old_sha);
  EXPECT_EQ(added->submodule->new_sha.value_or(""), first);
  EXPECT_TRUE(added->submodule->commits.empty());

  // Unstaged: the submodule checked out elsewhere than recorded.
  fixture::git(sub(), {"checkout", "-q", "--detach", second});
  Result<FileDiff> unstaged = GitEngine::get_file_diff(super.str(), "vendor/lib");
  ASSERT_TRUE(unstaged && unstaged->submodule);
  EXPECT_EQ(unstaged->submodule->old_sha.value_or(""), third);
  EXPECT_EQ(unstaged->submodule->new_sha.value_or(""), second);
  EXPECT_TRUE(unstaged->submodule->commits.empty());  // going back: nothing between

  // A file's diff has no such member.
  Result<FileDiff> file = GitEngine::get_file_diff(super.str(), "readme.txt", false, bump_commit + "~2");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->submodule);
}

TEST_F(Submodules, UpdateKeepsCommitsOfADetachedHeadFromLosingTheirName) {
  bump();
  // The submodule back on the first commit, detached, with a commit of its own on top.
  fixture::git(sub(), {"checkout", "-q", "--detach", first});
  fixture::write_file(utf8_path(sub()) / "own.txt", "own\n");
  fixture::git(sub(), {"add", "own.txt"});
  fixture::git(sub(), {"commit", "-q", "-m", "own work"});
  const std::string own = trim(fixture::git(sub(), {"rev-parse", "HEAD"}).out);
  OpResult refused = GitEngine::update_submodules(super.str(), std::nullopt, true);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("vendor/lib"), std::string::npos) << refused.message;
  EXPECT_EQ(trim(fixture::git(sub(), {"rev-parse", "HEAD"}).out), own);

  // On a branch, the commit keeps its name and the update goes ahead.
  fixture::git(sub(), {"branch", "mine"});
  OpResult updated = GitEngine::update_submodules(super.str(), std::nullopt, true);
  ASSERT_TRUE(updated.ok) << updated.message;
  EXPECT_EQ(trim(fixture::git(sub(), {"rev-parse", "HEAD"}).out), third);
  EXPECT_EQ(trim(fixture::git(sub(), {"rev-parse", "mine"}).out), own);
}
