// Pull, merge and rebase on a work tree with changes: the refusal is told from the repository
// (outcome local_changes), and with autostash the changes are put aside and come back, or stay
// in the stash, named, when they cannot (outcome autostash_conflicts).

#include <gtest/gtest.h>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;
using fixture::TempDir;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string stash_list(const Repo& repo) { return trim(repo.git({"stash", "list", "--format=%gs"}).out); }
// An empty line is not counted, so an empty stash list gives 0 and not 1.
size_t stash_count(const Repo& repo) {
  size_t count = 0;
  for (std::string_view line : split_lines(stash_list(repo))) count += !line.empty();
  return count;
}

// main with shared.txt; origin one commit ahead on main, which changes shared.txt.
class Autostash : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.commit("one", {{"shared.txt", "a\nb\nc\nd\ne\nf\ng\n"}, {"other.txt", "x\n"}});
    repo.git({"push", "-q", "-u", "origin", "main"});
    const std::string work = utf8_string(colleague.path() / "w");
    fixture::git(colleague.str(), {"clone", "-q", origin, work});
    fixture::write_file(utf8_path(work) / "shared.txt", "a\nB from them\nc\nd\ne\nf\ng\n");
    fixture::git(work, {"commit", "-q", "-am", "theirs"});
    fixture::git(work, {"push", "-q", "origin", "main"});
    theirs = trim(fixture::git(work, {"rev-parse", "HEAD"}).out);
  }
  Repo repo;
  // Members are built in the order they are declared, so repo exists before add_bare_origin runs
  // on it, and both are ready when SetUp pushes.
  std::string origin = repo.add_bare_origin();
  TempDir colleague{"quorvel-colleague"};
  // The colleague's commit: HEAD itself after a fast-forward, or the parent of the replayed local
  // commit after a rebase.
  std::string theirs;
};

}  // namespace

TEST_F(Autostash, RefusalsBecauseOfLocalChangesAreToldFromTheRepository) {
  repo.commit("mine", {{"mine.txt", "m\n"}});  // diverged: merge and rebase both have work to do
  // The edit does not overlap the colleague's line, but git still refuses to merge over a changed
  // file that the merge has to rewrite.
  repo.write("shared.txt", "a\nb\nc\nd\ne\nf\ng mine\n");
  // The three modes share one repository, so each refusal has to leave HEAD and the edit as they
  // were for the next mode to start from the same state.
  for (const std::string mode : {"merge", "rebase", "ff-only"}) {
    const std::string head = repo.head();
    OpResult r = GitEngine::pull_with(repo.str(), *mode_named<PullMode>(mode));
    EXPECT_FALSE(r.ok) << mode;
    // Diverged: a fast-forward only pull fails for that, not for the changes.
    EXPECT_EQ(r.outcome, mode == "ff-only" ? "" : "local_changes") << mode << ": " << r.message;
    EXPECT_EQ(repo.head(), head);
    EXPECT_EQ(repo.read("shared.txt"), "a\nb\nc\nd\ne\nf\ng mine\n");
  }
  // No fetch is made here: origin/main is ahead only because the pulls above brought it up to
  // date.
  OpResult merge = GitEngine::merge_branch(repo.str(), "origin/main");
  EXPECT_EQ(merge.outcome, "local_changes") << merge.message;
  OpResult rebase = GitEngine::rebase_branch(repo.str(), "origin/main");
  EXPECT_EQ(rebase.outcome, "local_changes") << rebase.message;
}

TEST_F(Autostash, AFailureForAnotherReasonIsNoLocalChangesRefusal) {
  repo.write("other.txt", "changed\n");  // not in the way of the merge
  // The work tree has changes and the merge fails, but not because of them. The outcome has to
  // follow the cause and not the mere presence of changes.
  OpResult r = GitEngine::merge_branch(repo.str(), "no-such-branch");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.outcome, "local_changes");
}

TEST_F(Autostash, PullWithRebasePutsTheChangesAsideAndBack) {
  repo.commit("mine", {{"mine.txt", "m\n"}});
  repo.write("other.txt", "x changed\n");
  // Together with the next two writes this gives one staged, one unstaged and one untracked
  // change, so a single pull checks how each kind returns.
  repo.git({"add", "other.txt"});
  repo.write("shared.txt", "a\nb\nc\nd\ne\nf\ng mine\n");
  repo.write("new.txt", "untracked\n");
  OpResult r = GitEngine::pull_with(repo.str(), PullMode::Rebase, true);
  ASSERT_TRUE(r.ok) << r.message;
  // The local commit was replayed on top of the colleague's, which makes theirs its parent.
  EXPECT_EQ(trim(repo.git({"rev-parse", "HEAD~1"}).out), theirs);
  EXPECT_EQ(repo.read("shared.txt"), "a\nB from them\nc\nd\ne\nf\ng mine\n");
  EXPECT_EQ(repo.read("new.txt"), "untracked\n");
  EXPECT_EQ(trim(repo.git({"diff", "--cached", "--name-only"}).out), "other.txt");  // still staged
  EXPECT_EQ(stash_list(repo), "");
}

TEST_F(Autostash, MergeAndRebaseWithAutostash) {
  repo.git({"fetch", "-q"});
  repo.write("shared.txt", "a\nb\nc\nd\ne\nf\ng mine\n");
  // There is no local commit yet, so the merge is a fast-forward and HEAD becomes theirs.
  OpResult merged = GitEngine::merge_branch(repo.str(), "origin/main", MergeOption::Default, true);
  ASSERT_TRUE(merged.ok) << merged.message;
  EXPECT_EQ(repo.head(), theirs);
  EXPECT_EQ(repo.read("shared.txt"), "a\nB from them\nc\nd\ne\nf\ng mine\n");

  // Goes back to the first commit and drops the edit, so that the next commit diverges from
  // origin/main and the rebase has something to replay.
  repo.git({"reset", "-q", "--hard", "HEAD~1"});
  repo.commit("mine", {{"mine.txt", "m\n"}});
  repo.write("shared.txt", "a\nb\nc\nd\ne\nf\ng mine again\n");
  OpResult rebased = GitEngine::rebase_branch(repo.str(), "origin/main", true);
  ASSERT_TRUE(rebased.ok) << rebased.message;
  EXPECT_EQ(trim(repo.git({"rev-parse", "HEAD~1"}).out), theirs);
  EXPECT_EQ(repo.read("shared.txt"), "a\nB from them\nc\nd\ne\nf\ng mine again\n");
  EXPECT_EQ(stash_list(repo), "");
}

TEST_F(Autostash, ChangesThatCannotComeBackStayInTheStashNamed) {
  repo.write("shared.txt", "a\nb mine\nc\nd\ne\nf\ng\n");  // the very line they changed
  const size_t before = stash_count(repo);
  // With no local commit the pull fast-forwards, and the collision arises only when the stashed
  // edit is put back. That is why ok is false although HEAD has moved.
  OpResult r = GitEngine::pull_with(repo.str(), PullMode::Merge, true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.outcome, "autostash_conflicts") << r.message;
  EXPECT_EQ(repo.head(), theirs);  // the pull itself went through
  EXPECT_EQ(stash_count(repo), before + 1);
  EXPECT_TRUE(contains(r.message, "stash@{0}")) << r.message;
  EXPECT_TRUE(contains(stash_list(repo), "pull"));
  // The entry still holds the changes as they were.
  EXPECT_EQ(repo.git({"show", "stash@{0}:shared.txt"}).out, "a\nb mine\nc\nd\ne\nf\ng\n");
  EXPECT_FALSE(trim(repo.git({"ls-files", "--unmerged"}).out).empty());  // marked for resolving
}

TEST_F(Autostash, AnOperationThatStopsOnConflictsKeepsTheEntryAndSaysSo) {
  repo.commit("mine", {{"shared.txt", "a\nb ours\nc\nd\ne\nf\ng\n"}});
  repo.write("other.txt", "x local\n");
  OpResult r = GitEngine::pull_with(repo.str(), PullMode::Merge, true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.outcome, "conflicts");
  EXPECT_TRUE(contains(r.message, "stash@{0}")) << r.message;
  EXPECT_EQ(repo.git({"show", "stash@{0}:other.txt"}).out, "x local\n");
}

TEST_F(Autostash, NothingMovedMeansTheChangesComeStraightBack) {
  repo.write("other.txt", "x local\n");
  repo.write("new.txt", "n\n");
  // The merge fails after the changes were eligible to be put aside, so they must be back, the
  // untracked file included, with no entry left behind.
  OpResult r = GitEngine::merge_branch(repo.str(), "no-such-branch", MergeOption::Default, true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(repo.read("other.txt"), "x local\n");
  EXPECT_EQ(repo.read("new.txt"), "n\n");
  EXPECT_EQ(stash_list(repo), "");
}

TEST_F(Autostash, CleanWorkTreeRunsAsWithout) {
  OpResult r = GitEngine::pull_with(repo.str(), PullMode::FastForwardOnly, true);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(repo.head(), theirs);
  EXPECT_EQ(stash_list(repo), "");
}
