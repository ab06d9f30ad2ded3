// A checkout that local changes stop, and the two ways past them: stash, switch and apply again,
// or git's merge of the changes into the other branch. Outcomes come from the repository's state.

#include <gtest/gtest.h>

#include "checkout_with_changes.hpp"
#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

namespace {

const std::string kBase = "1\n2\n3\n4\n5\n6\n7\n8\n";
const std::string kSide = "ONE\n2\n3\n4\n5\n6\n7\n8\n";       // side changes the first line
const std::string kNearEnd = "1\n2\n3\n4\n5\n6\n7\nEIGHT\n";  // a local change side does not touch
const std::string kMerged = "ONE\n2\n3\n4\n5\n6\n7\nEIGHT\n";
const std::string kClash = "uno\n2\n3\n4\n5\n6\n7\n8\n";      // a local change of side's line

std::string branch(const Repo& repo) { return trim(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}).out); }
size_t stash_count(const Repo& repo) { return split_lines(repo.git({"stash", "list"}).out).size(); }

// main and side differ in f.txt, so a changed f.txt stops a plain checkout of side.
struct Fork {
  Repo repo;
  std::string main_tip, side_tip;
  Fork() {
    repo.commit("Base", {{"f.txt", kBase}});
    repo.git({"checkout", "-q", "-b", "side"});
    side_tip = repo.commit("Side", {{"f.txt", kSide}});
    repo.git({"checkout", "-q", "main"});
    main_tip = repo.commit("Main", {{"m.txt", "m\n"}});
  }
};

}  // namespace

TEST(CheckoutWithChanges, AStoppedCheckoutSaysLocalChangesOnlyWhenTheyAreWhatStoppedIt) {
  Fork f;
  f.repo.write("f.txt", kNearEnd);
  OpResult stopped = GitEngine::checkout_branch(f.repo.str(), "side");
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(stopped.outcome, "local_changes") << stopped.message;
  EXPECT_EQ(branch(f.repo), "main");
  EXPECT_EQ(f.repo.read("f.txt"), kNearEnd);

  OpResult missing = GitEngine::checkout_branch(f.repo.str(), "no-such-branch");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.outcome, "") << missing.message;
}

TEST(CheckoutWithChanges, StashAndSwitchCarriesStagedUnstagedAndUntrackedChangesAndDropsTheEntry) {
  Fork f;
  f.repo.write("f.txt", kNearEnd);
  f.repo.write("new.txt", "staged\n");
  f.repo.git({"add", "new.txt"});
  f.repo.write("loose.txt", "untracked\n");

  OpResult r = stash_and_checkout(f.repo.str(), "side");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(branch(f.repo), "side");
  EXPECT_EQ(f.repo.head(), f.side_tip);
  EXPECT_EQ(f.repo.read("f.txt"), kMerged);
  EXPECT_EQ(trim(f.repo.git({"diff", "--cached", "--name-only"}).out), "new.txt");
  EXPECT_EQ(f.repo.read("loose.txt"), "untracked\n");
  EXPECT_EQ(stash_count(f.repo), 0u);
}

TEST(CheckoutWithChanges, StashAndSwitchThatConflictsSwitchesAndKeepsTheStashEntry) {
  Fork f;
  f.repo.git({"stash", "store", "-m", "older entry", f.main_tip});  // an entry of the user's own stays below
  f.repo.write("f.txt", kClash);

  OpResult r = stash_and_checkout(f.repo.str(), "side");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.outcome, "conflicts") << r.message;
  EXPECT_EQ(branch(f.repo), "side");
  ASSERT_EQ(stash_count(f.repo), 2u);
  EXPECT_EQ(f.repo.git({"show", "stash@{0}:f.txt"}).out, kClash);
  EXPECT_EQ(trim(f.repo.git({"rev-parse", "stash@{1}"}).out), f.main_tip);
}

TEST(CheckoutWithChanges, StashAndSwitchWithNothingToStashJustSwitches) {
  Fork f;
  OpResult r = stash_and_checkout(f.repo.str(), "side");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(branch(f.repo), "side");
  EXPECT_EQ(stash_count(f.repo), 0u);
}

TEST(CheckoutWithChanges, BringingTheChangesAlongMergesThemOrKeepsTheOldVersionWhenTheyConflict) {
  Fork clean;
  clean.repo.write("f.txt", kNearEnd);
  OpResult merged = checkout_bringing_changes(clean.repo.str(), "side");
  ASSERT_TRUE(merged.ok) << merged.message;
  EXPECT_EQ(branch(clean.repo), "side");
  EXPECT_EQ(clean.repo.read("f.txt"), kMerged);
  EXPECT_EQ(stash_count(clean.repo), 0u);

  Fork clash;
  clash.repo.write("f.txt", kClash);
  OpResult conflicted = checkout_bringing_changes(clash.repo.str(), "side");
  EXPECT_FALSE(conflicted.ok);
  EXPECT_EQ(conflicted.outcome, "conflicts") << conflicted.message;
  EXPECT_EQ(branch(clash.repo), "side");
  ASSERT_EQ(stash_count(clash.repo), 1u);
  EXPECT_EQ(clash.repo.git({"show", "stash@{0}:f.txt"}).out, kClash);
}

TEST(CheckoutWithChanges, MissingTargetsAndOptionLikeNamesChangeNothing) {
  for (const std::string name : {"no-such-branch", "-f", "--orphan=x"}) {
    for (auto run : {&stash_and_checkout, &checkout_bringing_changes}) {
      Fork f;
      f.repo.write("f.txt", kClash);
      OpResult r = run(f.repo.str(), name);
      EXPECT_FALSE(r.ok) << name;
      EXPECT_NE(trim(r.message), "") << name;
      EXPECT_EQ(branch(f.repo), "main") << name;
      EXPECT_EQ(f.repo.read("f.txt"), kClash) << name;
      EXPECT_EQ(stash_count(f.repo), 0u) << name;
    }
  }
}
