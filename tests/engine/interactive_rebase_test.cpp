// Interactive rebase from a plan made in the page: order, drops, messages, conflicts, refusals,
// and the editors and temporary folder of the environment.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "git_engine.hpp"
#include "repo_fixture.hpp"
#include "scoped_env.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using fixture::ScopedEnv;
using fixture::TempDir;

namespace {

// base, then c1, c2, c3 on main; c2 and c3 both change shared.txt.
struct Line {
  Repo repo;
  // Hashes of the commits as first made. A commit replayed on another parent gets a new hash, so
  // tests compare rewritten lines by subject and use these to show that nothing moved.
  std::string base, c1, c2, c3;
  Line() {
    base = repo.commit("base", {{"base.txt", "base\n"}});
    c1 = repo.commit("c1", {{"one.txt", "1\n"}});
    // This commit creates shared.txt, so replaying c3 without it stops on a conflict. Its body
    // gives the squash test text to look for.
    c2 = repo.commit("c2\n\nWhy c2 matters.\nSecond line.", {{"shared.txt", "two\n"}});
    c3 = repo.commit("c3", {{"shared.txt", "three\n"}});
  }
  std::vector<std::string> subjects() const {
    // Oldest first, so the list reads in the same order as a plan; the range leaves base itself
    // out.
    const std::string out = repo.git({"log", "--reverse", "--format=%s", base + "..HEAD"}).out;
    std::vector<std::string> list;
    for (auto line : split_lines(out)) list.emplace_back(line);
    return list;
  }
  // git log ends the %B text with a newline of its own, so a stored message "c1\n" comes back as
  // "c1\n\n".
  std::string message_of(const std::string& rev) const { return repo.git({"log", "-1", "--format=%B", rev}).out; }
  bool rebasing() const { return GitEngine::get_repo_info(repo.str()).is_rebasing; }
  // An empty target stands for base, so a test cannot pass an empty target through to the engine
  // with this helper.
  OpResult run(const std::vector<RebaseAction>& plan, const std::string& target = "") const {
    return GitEngine::execute_interactive_rebase(repo.str(), target.empty() ? base : target, plan);
  }
};

RebaseAction pick(const std::string& sha) { return {"pick", sha}; }

// The folder check comes first because fs::is_empty throws on a missing path; a folder that was
// removed thus counts as a failed check, not an exception.
bool is_empty_folder(const fs::path& dir) { return fs::is_directory(dir) && fs::is_empty(dir); }

}  // namespace

TEST(InteractiveRebase, PickingEveryCommitInOrderSucceedsAndBacksUp) {
  Line l;
  OpResult r = l.run({pick(l.c1), pick(l.c2), pick(l.c3)});
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(l.subjects(), (std::vector<std::string>{"c1", "c2", "c3"}));
  // The backup branch keeps the tip from before the rebase. Tests of early refusals check that it
  // does not exist.
  EXPECT_EQ(trim(l.repo.git({"rev-parse", "backup/main"}).out), l.c3);
  EXPECT_FALSE(l.rebasing());
}

TEST(InteractiveRebase, ReordersAndDrops) {
  Line l;
  l.repo.commit("c4", {{"four.txt", "4\n"}});
  const std::string c4 = l.repo.head();
  // The last item has no hash and must be passed over without failing the plan.
  OpResult r = l.run({pick(c4), pick(l.c1), {"drop", l.c2}, {"pick", ""}});
  ASSERT_TRUE(r.ok) << r.message;
  // c3 has no line, so it goes too.
  EXPECT_EQ(l.subjects(), (std::vector<std::string>{"c4", "c1"}));
  EXPECT_FALSE(fs::exists(l.repo.path() / "shared.txt"));
}

TEST(InteractiveRebase, PlanFromThePageDefaultsToPickAndSkipsItemsWithoutHash) {
  Line l;
  const Json page_plan = Json::array({Json{{"sha", l.c1}}, Json{{"action", "drop"}}, Json{{"sha", l.c3}},
                                      Json{{"action", "pick"}, {"sha", l.c2}}});
  // c3 before c2 on the shared file would conflict, so picking c1 and c2 only proves the order.
  std::vector<RebaseAction> plan = rebase_actions_from_json(page_plan);
  // The conversion keeps the item without a hash, so all four are here; it is the run that skips
  // it.
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan[0].action, "pick");
  plan.erase(plan.begin() + 2);
  OpResult r = l.run(plan);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(l.subjects(), (std::vector<std::string>{"c1", "c2"}));
}

TEST(InteractiveRebase, RewordAndSquashKeepThePreparedMessages) {
  Line l;
  // The squash folds c3 into c2, leaving two commits. No item brings a message, so the reword
  // keeps the old text and the squash joins both.
  OpResult r = l.run({{"reword", l.c1}, pick(l.c2), {"squash", l.c3}});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(l.subjects(), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(l.message_of("HEAD~1"), "c1\n\n");
  const std::string squashed = l.message_of("HEAD");
  EXPECT_NE(squashed.find("Why c2 matters.\nSecond line."), std::string::npos) << squashed;
  EXPECT_NE(squashed.find("c3"), std::string::npos) << squashed;
  EXPECT_EQ(l.repo.read("shared.txt"), "three\n");
}

TEST(InteractiveRebase, EditorsInTheEnvironmentNeitherRunNorChangeThePlan) {
  Line l;
  TempDir scratch;
  const fs::path marker = scratch.path() / "editor-ran";
  // The command leaves a marker and then fails, so an editor that ran would show both as a file
  // and as a failed rebase.
  const std::string editor = "echo ran >>'" + utf8_string(marker) + "' && false";
  // git reads GIT_SEQUENCE_EDITOR for the plan and falls back from GIT_EDITOR to VISUAL to EDITOR
  // for messages, so each of them is set.
  ScopedEnv sequence("GIT_SEQUENCE_EDITOR", editor), git_editor("GIT_EDITOR", editor), visual("VISUAL", editor),
      plain("EDITOR", editor);
  // Swapping the commits needs a changed plan and the reword needs a message, so both kinds of
  // editor would be called for.
  OpResult r = l.run({pick(l.c2), {"reword", l.c1}});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(l.subjects(), (std::vector<std::string>{"c2", "c1"}));
  EXPECT_FALSE(fs::exists(marker));
}

TEST(InteractiveRebase, ConflictLeavesTheRebaseStoppedAndASecondStartDoesNotAbortIt) {
  Line l;
  // c3 edits shared.txt before c2 has created it, so the second pick stops.
  OpResult r = l.run({pick(l.c1), pick(l.c3), pick(l.c2)});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "conflict");
  EXPECT_TRUE(l.rebasing());

  // The failure must leave the first rebase in progress: aborting it here would throw away the
  // user's half-done work.
  OpResult again = l.run({pick(l.c1)});
  EXPECT_FALSE(again.ok);
  EXPECT_TRUE(starts_with(again.message, "Rebase failed:\n")) << again.message;
  EXPECT_TRUE(l.rebasing());
}

TEST(InteractiveRebase, APlanGitRefusesIsAbortedWithGitsText) {
  Line l;
  // A well-formed hash that names no commit passes the plan check and is refused by git itself,
  // after the backup was made.
  OpResult r = l.run({pick(l.c1), pick("0123456789abcdef0123456789abcdef01234567")});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(starts_with(r.message, "Rebase failed:\n")) << r.message;
  EXPECT_NE(r.message.find("0123456789abcdef"), std::string::npos) << r.message;
  EXPECT_FALSE(l.rebasing());
  EXPECT_EQ(l.repo.head(), l.c3);
  EXPECT_EQ(trim(l.repo.git({"rev-parse", "backup/main"}).out), l.c3);
}

TEST(InteractiveRebase, PlanItemsThatWouldDoMoreAreRefusedBeforeGitStarts) {
  Line l;
  TempDir scratch;
  const std::string touch = "touch '" + utf8_string(scratch.path() / "ran") + "'";
  // git reads its plan line by line, so a line break inside a hash could start an "exec" line of
  // its own. The rest cover a leading dash, two hashes in one item, and actions that are not
  // accepted, including an empty or upper-case one.
  const std::vector<RebaseAction> bad[] = {
      {pick(l.c1), {"exec", touch}},
      {pick(l.c1 + "\nexec " + touch)},
      {pick(l.c1 + "\rexec " + touch)},
      {pick("-" + l.c1)},
      {pick(l.c1 + " " + l.c2)},
      {{"break", l.c1}},
      {{"", l.c1}},
      {{"PICK", l.c1}},
  };
  for (const auto& plan : bad) {
    OpResult r = l.run(plan);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(starts_with(r.message, "Invalid rebase plan: ")) << r.message;
  }
  EXPECT_FALSE(fs::exists(scratch.path() / "ran"));
  EXPECT_EQ(l.repo.head(), l.c3);
  EXPECT_FALSE(l.rebasing());
  // With --verify, rev-parse fails for a missing reference, so this shows the refusal came before
  // the backup.
  EXPECT_FALSE(l.repo.git({"rev-parse", "--verify", "-q", "backup/main"}, false).success);
}

TEST(InteractiveRebase, TargetIsNeverAnOption) {
  Line l;
  // "--root" is a real option of git rebase, so if it were read as one the call could rewrite the
  // whole branch instead of failing.
  OpResult r = l.run({pick(l.c1), pick(l.c2), pick(l.c3)}, "--root");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(starts_with(r.message, "Rebase failed:\n")) << r.message;
  EXPECT_EQ(l.repo.head(), l.c3);
}

TEST(InteractiveRebase, OddTemporaryFolderWorksAndIsLeftEmptyOnSuccessFailureAndConflict) {
  Line l;
  TempDir scratch;
  // Blanks, both quotes, a variable, backticks and a final backslash each break a path that
  // reaches a shell without proper quoting.
  const fs::path odd = scratch.path() / "tmp with blanks 'single' \"double\" $HOME `x` \\";
  fs::create_directories(odd);
  ScopedEnv tmpdir("TMPDIR", utf8_string(odd));

  OpResult ok = l.run({pick(l.c2), pick(l.c1)});
  EXPECT_TRUE(ok.ok) << ok.message;
  EXPECT_EQ(l.subjects(), (std::vector<std::string>{"c2", "c1"}));
  EXPECT_TRUE(is_empty_folder(odd));

  OpResult refused = l.run({pick("0123456789abcdef0123456789abcdef01234567")});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(is_empty_folder(odd));

  // c5 edits the shared.txt that c2 created, so picking it first onto base conflicts.
  l.repo.commit("c5", {{"shared.txt", "five\n"}});
  const std::string c5 = l.repo.head();
  const std::string c2_now = trim(l.repo.git({"rev-parse", "HEAD~3"}).out);
  OpResult conflict = l.run({pick(c5), pick(c2_now)});
  EXPECT_EQ(conflict.message, "conflict");
  // The folder is empty even while the rebase is stopped, so whatever a later continue needs
  // cannot be kept there.
  EXPECT_TRUE(is_empty_folder(odd));
}

TEST(InteractiveRebase, TemporaryFilesThatCannotBeMadeStopTheCallBeforeGitStarts) {
  Line l;
  TempDir scratch;
  // The plan itself is valid; the missing folder is the only reason for the call to fail.
  ScopedEnv tmpdir("TMPDIR", utf8_string(scratch.path() / "missing"));
  const OpResult r = l.run({pick(l.c2), pick(l.c1)});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.ends_with("Nothing was changed.")) << r.message;
  EXPECT_EQ(l.repo.head(), l.c3);
  EXPECT_FALSE(l.rebasing());
  // Not even a backup: the call stopped before it changed anything.
  EXPECT_FALSE(l.repo.git({"rev-parse", "--verify", "-q", "refs/heads/backup/main"}, false).success);
}

// The page's messages reach git in the same run: a reword's new message, a squash chain's
// combined one (given on any squash of the chain, used where git asks: at the chain's end).
TEST(InteractiveRebase, MessagesFromThePlanAreUsedInOneRun) {
  Line l;
  l.repo.commit("c4", {{"four.txt", "4\n"}});
  const std::string c4 = l.repo.head();
  TempDir scratch;
  const fs::path odd = scratch.path() / "tmp 'q' \"d\" $HOME";
  fs::create_directories(odd);
  ScopedEnv tmpdir("TMPDIR", utf8_string(odd));
  RebaseAction reword{"reword", l.c1, "c1 renamed\n\nWith a body; $HOME `x` stays text.\n"};
  RebaseAction squash{"squash", l.c3, "c2 and c3 together"};
  // The chain is c2, c3 and c4, and it ends in a fixup without a message, so the text given on the
  // squash has to be carried to the end of the chain.
  OpResult r = l.run({reword, pick(l.c2), squash, {"fixup", c4}});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(l.subjects(), (std::vector<std::string>{"c1 renamed", "c2 and c3 together"}));
  EXPECT_EQ(l.message_of("HEAD~1"), "c1 renamed\n\nWith a body; $HOME `x` stays text.\n\n");
  // The plan's text has no final newline: git adds one when it stores the message, and git log
  // adds the second.
  EXPECT_EQ(l.message_of("HEAD"), "c2 and c3 together\n\n");
  // The fixup drops only c4's message; its change must still be in the combined commit.
  EXPECT_EQ(l.repo.read("four.txt"), "4\n");
  EXPECT_TRUE(is_empty_folder(odd));
  EXPECT_FALSE(l.rebasing());
}

// A reword that stops on conflicts still gets its message when the rebase goes on, in the later
// call that continues it; an item without a message keeps git's.
TEST(InteractiveRebase, AMessageOutlivesAConflictStopUntilTheRebaseContinues) {
  Line l;
  // c3 changes shared.txt, which only c2 creates: the reword itself stops on conflicts.
  RebaseAction reword_c3{"reword", l.c3, "c3 renamed"};
  OpResult r = l.run({pick(l.c1), reword_c3});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.outcome, "conflicts");
  l.repo.write("shared.txt", "resolved\n");
  // The resolved file has to be staged, as git will not continue with unmerged paths.
  l.repo.git({"add", "shared.txt"});
  // This call gets only the repository path, so the new message must come from what the first call
  // left behind.
  OpResult went = GitEngine::continue_operation(l.repo.str());
  ASSERT_TRUE(went.ok) << went.message;
  EXPECT_EQ(l.subjects(), (std::vector<std::string>{"c1", "c3 renamed"}));
  EXPECT_FALSE(l.rebasing());
}

// A merge commit in the plan is refused before anything changes; the commits offered for a plan
// leave merges out.
TEST(InteractiveRebase, MergeCommitsAreLeftOutAndRefusedBeforeAnythingChanges) {
  Line l;
  l.repo.git({"checkout", "-q", "-b", "side", l.c1});
  const std::string side = l.repo.commit("side", {{"side.txt", "s\n"}});
  l.repo.git({"checkout", "-q", "main"});
  l.repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  const std::string merge = l.repo.head();

  std::vector<std::string> offered;
  for (const CommitEntry& c : GitEngine::get_commits_for_rebase(l.repo.str(), "HEAD", l.base).value()) offered.push_back(c.sha);
  // The four are c1, c2, c3 and side; the merge is also in the range but is not offered.
  EXPECT_EQ(offered.size(), 4u);
  EXPECT_EQ(std::count(offered.begin(), offered.end(), merge), 0);

  // The other four picks are valid, as the last run shows, so the merge alone causes the refusal.
  OpResult r = l.run({pick(l.c1), pick(l.c2), pick(l.c3), pick(side), pick(merge)});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("merge commit"), std::string::npos) << r.message;
  EXPECT_EQ(l.repo.head(), merge);
  EXPECT_FALSE(l.rebasing());
  EXPECT_FALSE(l.repo.git({"rev-parse", "--verify", "-q", "backup/main"}, false).success);

  // Without it, the side commit is replayed in line, as git's own rebase would.
  OpResult linear = l.run({pick(l.c1), pick(l.c2), pick(l.c3), pick(side)});
  ASSERT_TRUE(linear.ok) << linear.message;
  EXPECT_EQ(l.subjects(), (std::vector<std::string>{"c1", "c2", "c3", "side"}));
}
