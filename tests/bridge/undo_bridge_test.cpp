// The bridge records each change it makes, so undo works for every caller of the table: a
// commit made through quorvel-bridge is listed and undone, in a later bridge process too.

#include <gtest/gtest.h>

#include "bridge_client.hpp"
#include "repo_fixture.hpp"

using bridge_client::call;

TEST(BridgeUndo, ACommitThroughTheBridgeIsRecordedAndUndoneByALaterProcess) {
  fixture::Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  const std::string base = repo.head();
  repo.write("a.txt", "fix\n");
  repo.git({"add", "a.txt"});

  Json committed = call("commit", {repo.str(), "Fix login"});
  ASSERT_EQ(committed["result"][0], true) << committed.dump();
  ASSERT_NE(repo.head(), base);

  // Each call is its own bridge process: the journal lives in the repository, not in memory.
  Json history = call("get_undo_history", {repo.str()})["result"];
  ASSERT_TRUE(history.is_array() && !history.empty()) << history.dump();
  EXPECT_EQ(history[0]["action"], "commit");
  EXPECT_EQ(history[0]["description"], "Commit 'Fix login' on main");
  EXPECT_EQ(history[0]["undoable"], true);
  EXPECT_TRUE(history[0]["timestamp"].is_number_integer());

  Json wrong = call("undo", {repo.str(), "not-the-newest"});
  EXPECT_EQ(wrong["result"][0], false);
  EXPECT_NE(repo.head(), base);

  Json undone = call("undo", {repo.str(), history[0]["id"]});
  ASSERT_EQ(undone["result"][0], true) << undone.dump();
  EXPECT_EQ(repo.head(), base);
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}).out, "a.txt\n");
  EXPECT_EQ(call("get_undo_history", {repo.str()})["result"][0]["undoable"], false);
}
