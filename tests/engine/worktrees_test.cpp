// Worktrees on a real repository: listed as git lists them, added on a branch or a new one,
// removed (with their changes put in the stash when asked to anyway), pruned; a branch checked
// out in another worktree is refused here with a sentence that names it.

#include <gtest/gtest.h>

#include <filesystem>

#include "checkout_with_changes.hpp"
#include "git_engine.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using fixture::TempDir;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Worktrees : public ::testing::Test {
 protected:
  // Leaves HEAD on main with topic at the same commit, so topic is free to be checked out in a
  // linked worktree.
  void SetUp() override {
    repo.commit("one", {{"a.txt", "1\n"}});
    repo.git({"branch", "topic"});
  }
  // Only builds a path under the temporary folder and creates nothing. Being UTF-8 text, it can go
  // to git as an argument and be compared with the paths the engine returns.
  std::string folder(const std::string& name) const { return utf8_string(place.path() / name); }
  Repo repo;
  TempDir place{"quorvel-worktrees"};
};

}  // namespace

TEST_F(Worktrees, ListedAsGitListsThem) {
  // Three linked worktrees in different states: on a branch, detached and locked, and registered
  // with its folder deleted. With the main one they make the four entries expected below.
  repo.git({"worktree", "add", "-q", folder("on-topic"), "topic"});
  repo.git({"worktree", "add", "-q", "--detach", folder("detached"), "HEAD"});
  repo.git({"worktree", "lock", folder("detached")});
  repo.git({"worktree", "add", "-q", "-b", "gone-branch", folder("gone")});
  fs::remove_all(utf8_path(folder("gone")));

  Result<std::vector<WorktreeEntry>> list = GitEngine::get_worktrees(repo.str());
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 4u);
  // git prints the main worktree before the linked ones, so index 0 can be relied on; the places
  // after it cannot.
  const WorktreeEntry& main = list->at(0);
  EXPECT_EQ(main.path, repo.str());
  EXPECT_TRUE(main.is_main && main.is_current);
  EXPECT_EQ(main.branch.value_or(""), "main");
  EXPECT_EQ(main.head, repo.head());
  // git lists the linked ones in no fixed order.
  auto named = [&](const std::string& name) {
    for (const WorktreeEntry& w : list.value())
      if (w.path == folder(name)) return w;
    // The failure is recorded without ending the test, and the empty entry lets the remaining
    // checks run.
    ADD_FAILURE() << name << " is not listed";
    return WorktreeEntry{};
  };
  EXPECT_EQ(named("on-topic").branch.value_or(""), "topic");
  EXPECT_FALSE(named("on-topic").is_main || named("on-topic").is_current || named("on-topic").locked);
  EXPECT_FALSE(named("detached").branch);
  EXPECT_TRUE(named("detached").locked);
  EXPECT_FALSE(named("detached").prunable);
  EXPECT_TRUE(named("gone").prunable);

  // Seen from the linked worktree, that one is current.
  Result<std::vector<WorktreeEntry>> there = GitEngine::get_worktrees(folder("on-topic"));
  ASSERT_TRUE(there);
  // The main worktree keeps its first place even when the list is asked for from a linked one;
  // only the current mark moves.
  EXPECT_FALSE(there->at(0).is_current);
  for (const WorktreeEntry& w : there.value()) EXPECT_EQ(w.is_current, w.path == folder("on-topic")) << w.path;
}

TEST_F(Worktrees, AddOnABranchOnANewBranchAndDetached) {
  OpResult on_branch = GitEngine::add_worktree(repo.str(), folder("t"), "topic");
  ASSERT_TRUE(on_branch.ok) << on_branch.message;
  EXPECT_EQ(trim(fixture::git(folder("t"), {"symbolic-ref", "HEAD"}).out), "refs/heads/topic");

  OpResult fresh = GitEngine::add_worktree(repo.str(), folder("n"), "main", "feature/new");
  ASSERT_TRUE(fresh.ok) << fresh.message;
  EXPECT_EQ(trim(fixture::git(folder("n"), {"symbolic-ref", "HEAD"}).out), "refs/heads/feature/new");
  EXPECT_EQ(fixture::read_file(utf8_path(folder("n")) / "a.txt"), "1\n");

  // A commit id cut to ten digits names no branch, so the new worktree has to come out with a
  // detached HEAD.
  OpResult detached = GitEngine::add_worktree(repo.str(), folder("d"), repo.head().substr(0, 10));
  ASSERT_TRUE(detached.ok) << detached.message;
  // `symbolic-ref -q` fails when HEAD is detached, and that failure is the proof wanted here; the
  // false argument lets the command fail.
  EXPECT_FALSE(fixture::git(folder("d"), {"symbolic-ref", "-q", "HEAD"}, false).success);
}

TEST_F(Worktrees, AddRefusals) {
  // Holds topic in a linked worktree, which is what makes the first case below a refusal.
  repo.git({"worktree", "add", "-q", folder("t"), "topic"});
  fixture::write_file(utf8_path(folder("full")) / "x.txt", "x\n");
  struct Case {
    std::string folder, branch;
    std::optional<std::string> new_branch;
  };
  // Each case must fail for its own reason. The two that look like options would change git's
  // behaviour if they reached its command line as options.
  for (const Case& c : std::vector<Case>{{folder("a"), "topic", std::nullopt},    // checked out elsewhere
                                         {folder("b"), "main", std::nullopt},     // checked out here
                                         {folder("c"), "main", "topic"},          // existing name
                                         {folder("d"), "main", "--force"},        // option as a name
                                         {folder("e"), "--detach", std::nullopt}, // option as a branch
                                         {folder("f"), "missing", std::nullopt},
                                         {folder("full"), "main", "other"}}) {    // a folder with files
    OpResult r = GitEngine::add_worktree(repo.str(), c.folder, c.branch, c.new_branch);
    EXPECT_FALSE(r.ok) << c.folder;
    // The "full" folder was there before the call, so its presence proves nothing; the other
    // folders must not be left behind by a refusal.
    if (c.folder != folder("full")) EXPECT_FALSE(fs::exists(utf8_path(c.folder))) << c.folder;
  }
  OpResult elsewhere = GitEngine::add_worktree(repo.str(), folder("a"), "topic");
  EXPECT_TRUE(contains(elsewhere.message, folder("t"))) << elsewhere.message;
  // Two lines are the main worktree and "t": none of the refused calls left a registration.
  EXPECT_EQ(split_lines(trim(repo.git({"worktree", "list"}).out)).size(), 2u);
  // The last case asks for a new branch and then fails on the folder, so the branch must not
  // survive the failed call.
  EXPECT_FALSE(repo.git({"rev-parse", "-q", "--verify", "refs/heads/other"}, false).success);
}

TEST_F(Worktrees, CheckingOutABranchOfAnotherWorktreeIsRefusedNamingIt) {
  repo.git({"worktree", "add", "-q", folder("t"), "topic"});
  // The three ways to check out share one signature, which this braced list of pointers needs, and
  // must give the same refusal.
  for (auto checkout : {&GitEngine::checkout_branch, &stash_and_checkout, &checkout_bringing_changes}) {
    OpResult r = checkout(repo.str(), "topic");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(contains(r.message, folder("t"))) << r.message;
    EXPECT_EQ(trim(repo.git({"symbolic-ref", "HEAD"}).out), "refs/heads/main");
  }
  Result<SidebarData> side = GitEngine::get_sidebar_data(repo.str());
  ASSERT_TRUE(side);
  // Only a branch held by another worktree carries a folder. main is checked out in the repository
  // asked about, so its field stays empty.
  for (const BranchEntry& b : side->branches)
    EXPECT_EQ(b.worktree.value_or(""), b.name == "topic" ? folder("t") : "") << b.name;
}

TEST_F(Worktrees, RemoveRefusesChangesUnlessForcedAndThenKeepsThemInTheStash) {
  repo.git({"worktree", "add", "-q", folder("t"), "topic"});
  // One tracked and one untracked change, because a stash keeps the two kinds in different
  // commits.
  fixture::write_file(utf8_path(folder("t")) / "a.txt", "changed there\n");
  fixture::write_file(utf8_path(folder("t")) / "new.txt", "untracked there\n");
  OpResult refused = GitEngine::remove_worktree(repo.str(), folder("t"), false);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.outcome, "local_changes");
  EXPECT_TRUE(fs::exists(utf8_path(folder("t")) / "new.txt"));

  OpResult forced = GitEngine::remove_worktree(repo.str(), folder("t"), true);
  ASSERT_TRUE(forced.ok) << forced.message;
  EXPECT_FALSE(fs::exists(utf8_path(folder("t"))));
  EXPECT_EQ(split_lines(trim(repo.git({"worktree", "list"}).out)).size(), 1u);
  // The stash belongs to the repository and not to one worktree, so it can be read from the main
  // one after the folder is gone.
  EXPECT_EQ(repo.git({"show", "stash@{0}:a.txt"}).out, "changed there\n");
  // A stash commit's third parent holds the untracked files; the stash's own tree lacks them.
  EXPECT_EQ(repo.git({"show", "stash@{0}^3:new.txt"}).out, "untracked there\n");
  EXPECT_TRUE(repo.git({"rev-parse", "-q", "--verify", "refs/heads/topic"}).success);
}

TEST_F(Worktrees, RemoveRefusesTheMainTheCurrentALockedAndAStrangeFolder) {
  repo.git({"worktree", "add", "-q", folder("t"), "topic"});
  repo.git({"worktree", "add", "-q", "--detach", folder("l"), "HEAD"});
  repo.git({"worktree", "lock", folder("l")});
  // Force is given in all four calls, so these refusals hold even then: the main worktree, the one
  // the call runs in, a locked one, and a path that is no worktree.
  EXPECT_FALSE(GitEngine::remove_worktree(repo.str(), repo.str(), true).ok);
  EXPECT_FALSE(GitEngine::remove_worktree(folder("t"), folder("t"), true).ok);
  EXPECT_FALSE(GitEngine::remove_worktree(repo.str(), folder("l"), true).ok);
  EXPECT_FALSE(GitEngine::remove_worktree(repo.str(), folder("nothing"), true).ok);
  // Main, "t" and "l" are still registered, which makes three.
  EXPECT_EQ(split_lines(trim(repo.git({"worktree", "list"}).out)).size(), 3u);
}

TEST_F(Worktrees, PruneForgetsOnlyTheGoneOnes) {
  repo.git({"worktree", "add", "-q", folder("kept"), "topic"});
  repo.git({"worktree", "add", "-q", "--detach", folder("gone"), "HEAD"});
  // Deleting the folder behind git's back leaves its registration in place, and that leftover is
  // what pruning has to drop.
  fs::remove_all(utf8_path(folder("gone")));
  ASSERT_TRUE(GitEngine::prune_worktrees(repo.str()).ok);
  const std::string listed = repo.git({"worktree", "list", "--porcelain"}).out;
  EXPECT_TRUE(contains(listed, folder("kept")));
  EXPECT_FALSE(contains(listed, folder("gone")));
}
