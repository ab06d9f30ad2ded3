// Recovering through the bridge as the page does: a commit a terminal's `git reset --hard` lost,
// found in the reflog and reset to (backed up and undone like any reset); a patch applied as a
// commit and undone; a bisect's state and the refusal of a verdict that is no verdict.

#include <gtest/gtest.h>

#include <filesystem>

#include "bridge_client.hpp"
#include "repo_fixture.hpp"

using bridge_client::call;

// The terminal's reset runs outside the bridge, so only the reflog still leads to the lost commit.
// The test takes its sha from there, resets to it through the bridge, then undoes that reset.
TEST(BridgeRecover, ACommitLostInATerminalIsFoundInTheReflogAndResetToWithABackupAndUndo) {
  fixture::Repo repo;
  repo.commit("base", {{"a.txt", "base\n"}});
  const std::string lost = repo.commit("lost work", {{"a.txt", "lost\n"}});
  repo.git({"reset", "-q", "--hard", "HEAD~1"});
  const std::string after_reset = repo.head();

  const Json reflog = call("get_reflog", {repo.str()})["result"];
  ASSERT_TRUE(reflog.is_array()) << reflog.dump();
  // Two commits and one reset move HEAD three times, newest first: entry 0 is the reset, entry 1
  // the lost commit, entry 2 the base.
  ASSERT_GE(reflog.size(), 3u);
  EXPECT_EQ(reflog[0]["action"], "reset");
  EXPECT_EQ(reflog[0]["selector"], "HEAD@{0}");
  EXPECT_EQ(reflog[1]["sha"], lost);
  EXPECT_EQ(reflog[1]["action"], "commit");
  EXPECT_EQ(call("get_reflog", {repo.str(), "main", 1})["result"].size(), 1u);
  EXPECT_TRUE(call("get_reflog", {repo.str(), "no-such"}).contains("error"));

  const Json reset = call("reset_branch", {repo.str(), reflog[1]["sha"], "--hard"})["result"];
  ASSERT_EQ(reset[0], true) << reset.dump();
  EXPECT_EQ(repo.head(), lost);
  EXPECT_EQ(repo.read("a.txt"), "lost\n");
  // The backup holds where main stood just before the bridge's reset, which is the base commit and
  // not the lost one.
  EXPECT_EQ(trim(repo.git({"rev-parse", "backup/main"}).out), after_reset);

  const Json history = call("get_undo_history", {repo.str()})["result"];
  ASSERT_FALSE(history.empty()) << history.dump();
  const Json undone = call("undo", {repo.str(), history[0]["id"]})["result"];
  ASSERT_EQ(undone[0], true) << undone.dump();
  EXPECT_EQ(repo.head(), after_reset);
}

TEST(BridgeRecover, APatchAppliedAsACommitIsRecordedAndUndone) {
  fixture::Repo repo;
  const std::string base = repo.commit("base", {{"f.txt", "1\n2\n"}});
  const std::string change = repo.commit("the change", {{"f.txt", "1\nB\n"}});
  const Json patch = call("get_patch", {repo.str(), Json::array({change})})["result"];
  ASSERT_TRUE(patch.is_string()) << patch.dump();
  fixture::TempDir files;
  // The patch lies in its own temporary folder, outside the work tree, so the hard reset below
  // cannot touch it.
  const std::string patch_file = (files.path() / "change.patch").string();
  fixture::write_file(patch_file, patch.get<std::string>());
  repo.git({"reset", "-q", "--hard", base});

  // An unknown third argument gives an error instead of a result pair, and the valid call after it
  // must still find the repository as it was.
  EXPECT_TRUE(call("apply_patch", {repo.str(), patch_file, "sideways"}).contains("error"));
  const Json applied = call("apply_patch", {repo.str(), patch_file})["result"];
  ASSERT_EQ(applied[0], true) << applied.dump();
  // Only the subject is compared, because applying a patch makes a new commit whose sha may differ
  // from the original's.
  EXPECT_EQ(trim(repo.git({"log", "-1", "--format=%s"}).out), "the change");

  const Json history = call("get_undo_history", {repo.str()})["result"];
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history[0]["action"], "apply_patch");
  EXPECT_EQ(history[0]["description"], "Apply change.patch onto main");
  EXPECT_EQ(history[0]["undoable"], true);
  const Json undone = call("undo", {repo.str(), history[0]["id"]})["result"];
  ASSERT_EQ(undone[0], true) << undone.dump();
  EXPECT_EQ(repo.head(), base);
}

TEST(BridgeRecover, ABisectThroughTheBridgeAndAVerdictThatIsNone) {
  fixture::Repo repo;
  const std::string good = repo.commit("good", {{"v", "0\n"}});
  repo.commit("middle", {{"v", "1\n"}});
  const std::string bad = repo.commit("bad", {{"v", "2\n"}});
  EXPECT_TRUE(call("get_bisect_state", {repo.str()})["result"].is_null());
  // With good, middle and bad in a row, middle is the one commit left to test, so git checks it
  // out.
  ASSERT_EQ(call("bisect_start", {repo.str(), bad, good})["result"][0], true);
  EXPECT_EQ(call("get_repo_info", {repo.str()})["result"]["operation"], "bisect");
  // A word that git would read as an option must be refused before it counts as a verdict; the
  // bisect goes on unchanged below.
  EXPECT_TRUE(call("bisect_mark", {repo.str(), "--help"}).contains("error"));
  ASSERT_EQ(call("bisect_mark", {repo.str(), "bad"})["result"][0], true);
  const Json state = call("get_bisect_state", {repo.str()})["result"];
  // Middle is now marked bad and its parent is good, so the search ends with middle as the first
  // bad commit while HEAD still stands on it.
  EXPECT_EQ(state["first_bad"], trim(repo.git({"rev-parse", "HEAD"}).out)) << state.dump();
  ASSERT_EQ(call("bisect_reset", {repo.str()})["result"][0], true);
  // Resetting returns to where the bisect began, the tip of main.
  EXPECT_EQ(repo.head(), bad);
  EXPECT_TRUE(call("get_bisect_state", {repo.str()})["result"].is_null());
}
