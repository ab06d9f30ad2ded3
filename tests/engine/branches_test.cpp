// Branch operations, the backup branch before each history change, and names from the page that
// must never act as options or files.

#include <gtest/gtest.h>

#include <functional>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

namespace {

// With --verify -q git prints nothing for a name it can't resolve, so a missing ref comes back as
// "" and tests compare with "" to show that a branch or MERGE_HEAD doesn't exist.
std::string rev(const Repo& repo, const std::string& what) {
  RunResult r = repo.git({"rev-parse", "--verify", "-q", what}, false);
  return r.success ? trim(r.out) : "";
}

std::string current_branch(const Repo& repo) { return trim(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}).out); }

// With a detached HEAD git adds a parenthesised entry for it to this listing, so the result can
// hold one string that is not a branch name.
std::vector<std::string> branches(const Repo& repo) {
  const std::string listing = repo.git({"branch", "--format=%(refname:short)"}).out;
  std::vector<std::string> names;
  for (auto line : split_lines(listing)) names.emplace_back(line);
  return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// main: A - B - C; side: branches off at A with its own commit S.
struct History {
  Repo repo;
  std::string a, b, c, s;
  // The order shapes the graph: side is created while A is the only commit, and B and C follow
  // after the return to main. Each commit adds a file of its own, so merging or rebasing side and
  // main meets no conflict unless a test adds one.
  History() {
    a = repo.commit("A", {{"notes.txt", "a\n"}});
    repo.git({"checkout", "-q", "-b", "side"});
    s = repo.commit("S", {{"side.txt", "s\n"}});
    repo.git({"checkout", "-q", "main"});
    b = repo.commit("B", {{"b.txt", "b\n"}});
    c = repo.commit("C", {{"c.txt", "c\n"}});
  }
};

}  // namespace

TEST(Branches, CheckoutCreateAndDelete) {
  History h;
  OpResult created = GitEngine::create_branch(h.repo.str(), "feature");
  ASSERT_TRUE(created.ok) << created.message;
  EXPECT_EQ(rev(h.repo, "feature"), h.c);
  EXPECT_EQ(current_branch(h.repo), "main");  // creating does not check out

  // An empty start point acts like an omitted one: the branch lands on C, the tip of the
  // checked-out main.
  ASSERT_TRUE(GitEngine::create_branch(h.repo.str(), "old", "").ok);
  EXPECT_EQ(rev(h.repo, "old"), h.c);
  ASSERT_TRUE(GitEngine::create_branch(h.repo.str(), "older", h.a).ok);
  EXPECT_EQ(rev(h.repo, "older"), h.a);

  OpResult out = GitEngine::checkout_branch(h.repo.str(), "side");
  ASSERT_TRUE(out.ok) << out.message;
  EXPECT_EQ(current_branch(h.repo), "side");

  // The checkout of side above is what makes feature unmerged: feature points at C, while side
  // holds only A and S. The refusal must leave the ref in place for the forced delete that
  // follows.
  OpResult unmerged = GitEngine::delete_branch(h.repo.str(), "feature");
  EXPECT_FALSE(unmerged.ok);
  EXPECT_EQ(unmerged.outcome, "not_fully_merged") << unmerged.message;
  EXPECT_EQ(rev(h.repo, "feature"), h.c);
  OpResult forced = GitEngine::delete_branch(h.repo.str(), "feature", true);
  ASSERT_TRUE(forced.ok) << forced.message;
  EXPECT_EQ(rev(h.repo, "feature"), "");
}

// Given a bare file name, git checkout can restore that file from the index, which would turn the
// edit back into "a\n" and report success.
TEST(Branches, CheckoutOfAFileNameFailsAndKeepsTheFilesChanges) {
  History h;
  h.repo.write("notes.txt", "unsaved work\n");
  OpResult r = GitEngine::checkout_branch(h.repo.str(), "notes.txt");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(contains(r.message, "notes.txt")) << r.message;
  EXPECT_EQ(h.repo.read("notes.txt"), "unsaved work\n");
}

TEST(Branches, NamesThatLookLikeOptionsAreNeverOptions) {
  struct Case {
    const char* what;
    std::function<OpResult(const std::string&)> run;
  } cases[] = {
      {"checkout -f", [](const std::string& p) { return GitEngine::checkout_branch(p, "-f"); }},
      {"create -D side", [](const std::string& p) { return GitEngine::create_branch(p, "-D", "side"); }},
      {"delete -D", [](const std::string& p) { return GitEngine::delete_branch(p, "-D", true); }},
      {"merge --abort", [](const std::string& p) { return GitEngine::merge_branch(p, "--abort"); }},
      {"reset to --hard", [](const std::string& p) { return GitEngine::reset_branch(p, "--hard"); }},
      {"rebase --root", [](const std::string& p) { return GitEngine::rebase_branch(p, "--root"); }},
  };
  for (const auto& c : cases) {
    // A fresh repository for each case, so that one case's backup branch or damage can't affect
    // the next.
    History h;
    // This edit is the tripwire for -f and --hard: either one, taken as an option, would put "a\n"
    // back.
    h.repo.write("notes.txt", "unsaved work\n");
    const auto before = branches(h.repo);
    OpResult r = c.run(h.repo.str());
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(trim(r.message), "") << c.what;
    EXPECT_EQ(h.repo.read("notes.txt"), "unsaved work\n") << c.what;
    EXPECT_EQ(rev(h.repo, "side"), h.s) << c.what;
    EXPECT_EQ(h.repo.head(), h.c) << c.what;
    auto after = branches(h.repo);
    // An operation may make its backup before git rejects the name, so backup/main is allowed but
    // not required; erasing an absent name does nothing.
    std::erase(after, "backup/main");
    EXPECT_EQ(after, before) << c.what;
  }
}

// Read as a path, notes.txt would make git reset unstage the file and succeed, so the index must
// still list it afterwards.
TEST(Branches, ResetTargetIsNeverAFileToUnstage) {
  History h;
  h.repo.write("notes.txt", "staged work\n");
  h.repo.git({"add", "notes.txt"});
  OpResult r = GitEngine::reset_branch(h.repo.str(), "notes.txt");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(trim(h.repo.git({"diff", "--cached", "--name-only"}).out), "notes.txt");
}

// The table above leaves an unsaved edit, which alone makes git refuse a rebase, so --root needs
// this separate case.
TEST(Branches, RebaseUpstreamIsNeverAnOption) {
  History h;  // clean tree: "--root" as an option would replay all of main and succeed
  OpResult r = GitEngine::rebase_branch(h.repo.str(), "--root");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(contains(r.message, "--root")) << r.message;
}

TEST(Branches, MergeBacksUpTheCurrentTipFirst) {
  History h;
  OpResult r = GitEngine::merge_branch(h.repo.str(), "side", MergeOption::NoFastForward);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(rev(h.repo, "backup/main"), h.c);
  EXPECT_EQ(rev(h.repo, "HEAD^1"), h.c);
  EXPECT_EQ(rev(h.repo, "HEAD^2"), h.s);
}

TEST(Branches, MergeConflictFailsWithGitsTextAndStaysStopped) {
  History h;
  h.repo.git({"checkout", "-q", "side"});
  // Both sides now change notes.txt from "a\n" to different text, which git can't merge by itself.
  h.repo.commit("S2", {{"notes.txt", "side\n"}});
  h.repo.git({"checkout", "-q", "main"});
  h.repo.commit("D", {{"notes.txt", "main\n"}});
  OpResult r = GitEngine::merge_branch(h.repo.str(), "side");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.outcome, "conflicts") << r.message;
  // git's own report, in whatever language git speaks, names the file.
  EXPECT_TRUE(contains(r.message, "notes.txt")) << r.message;
  // MERGE_HEAD exists only while a merge is in progress, so finding it shows the merge was not
  // aborted.
  EXPECT_NE(rev(h.repo, "MERGE_HEAD"), "");
}

TEST(Branches, ResettingTwiceKeepsTheTipFromJustBeforeTheSecondReset) {
  History h;
  ASSERT_TRUE(GitEngine::reset_branch(h.repo.str(), h.b, ResetMode::Hard).ok);
  EXPECT_EQ(rev(h.repo, "backup/main"), h.c);
  OpResult r = GitEngine::reset_branch(h.repo.str(), h.a);  // --mixed by default
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(h.repo.head(), h.a);
  // The single backup ref moves along: the first reset goes from C to B and saves C, the second
  // goes from B to A and saves B over it.
  EXPECT_EQ(rev(h.repo, "backup/main"), h.b);
  // A mixed reset leaves the work tree alone, so b.txt stays on disk and, unknown to A, shows up
  // as untracked.
  EXPECT_TRUE(h.repo.git({"status", "--porcelain"}).out.find("b.txt") != std::string::npos);
}

TEST(Branches, RebaseBacksUpAndAnswersEmptyOnSuccess) {
  History h;
  OpResult r = GitEngine::rebase_branch(h.repo.str(), "side");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(rev(h.repo, "backup/main"), h.c);
  // B and C are replayed on top of S, so two steps back from the new tip is S itself.
  EXPECT_EQ(rev(h.repo, "HEAD~2"), h.s);
}

TEST(Branches, DetachedHeadGetsNoBackupAndTheOperationStillRuns) {
  History h;
  h.repo.git({"checkout", "-q", "--detach", h.c});
  ASSERT_TRUE(GitEngine::reset_branch(h.repo.str(), h.b, ResetMode::Hard).ok);
  EXPECT_EQ(h.repo.head(), h.b);
  ASSERT_TRUE(GitEngine::merge_branch(h.repo.str(), "side").ok);
  EXPECT_EQ(rev(h.repo, "HEAD^2"), h.s);
  for (const auto& name : branches(h.repo)) EXPECT_FALSE(starts_with(name, "backup/")) << name;
}

TEST(Branches, OnABackupBranchAHistoryChangeIsRefusedAndNothingMoves) {
  History h;
  // The new branch starts at main's tip, C, so a reset to A that went through would visibly move
  // it.
  h.repo.git({"checkout", "-q", "-b", "backup/x"});
  OpResult r = GitEngine::reset_branch(h.repo.str(), h.a, ResetMode::Hard);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(rev(h.repo, "backup/x"), h.c);
  EXPECT_EQ(rev(h.repo, "backup/backup/x"), "");
}

TEST(Branches, BackupBeforeTheFirstCommitIsQuietlySkipped) {
  Repo repo;
  // Capture starts before the call so that anything printed about the skipped backup would be
  // caught.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(GitEngine::create_backup_branch(repo.str()).ok);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(trim(repo.git({"branch", "--list"}).out), "");
}
