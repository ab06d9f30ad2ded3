// The bridge records each change it makes, so undo works for every caller of the table: a
// commit made through quorvel-bridge is listed and undone, in a later bridge process too.

#include <gtest/gtest.h>

#include <filesystem>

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

// A journal that cannot be written (a file stands where its folder goes) does not turn a change
// that happened into a failure; its answer says the change cannot be undone here, and why.
TEST(BridgeUndo, AChangeWhoseUndoEntryCannotBeKeptSucceedsAndSaysSo) {
  fixture::Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  fixture::write_file(repo.path() / ".git" / "quorvel", "in the way");
  struct Case {
    std::string op;
    Json args;
  };
  const std::vector<Case> cases = {
      {"create_branch", {repo.str(), "topic"}},       // git prints nothing on success
      {"create_tag", {repo.str(), "v1", repo.head()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    const Json answer = call(c.op, c.args)["result"];
    ASSERT_TRUE(answer.is_array()) << answer.dump();
    EXPECT_EQ(answer[0], true) << answer.dump();
    const std::string message = answer[1];
    EXPECT_NE(message.find("The undo history could not keep this change, so it cannot be undone here ("),
              std::string::npos) << message;
    EXPECT_NE(message.find(utf8_string(repo.path() / ".git" / "quorvel")), std::string::npos) << message;
  }
  EXPECT_TRUE(repo.git({"rev-parse", "--verify", "-q", "refs/heads/topic"}, false).success);
  EXPECT_TRUE(repo.git({"rev-parse", "--verify", "-q", "refs/tags/v1"}, false).success);
  EXPECT_EQ(call("get_undo_history", {repo.str()})["result"], Json::array());
}

// An undo whose journal update cannot be written has still happened, and says the history
// could not record it.
TEST(BridgeUndo, AnUndoTheJournalCannotRecordSucceedsAndSaysSo) {
  fixture::Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  ASSERT_EQ(call("create_branch", {repo.str(), "topic"})["result"][0], true);
  const Json history = call("get_undo_history", {repo.str()})["result"];
  ASSERT_EQ(history.size(), 1u) << history.dump();
  std::filesystem::create_directories(repo.path() / ".git" / "quorvel" / "undo-journal.json.new" / "in-the-way");
  const Json undone = call("undo", {repo.str(), history[0]["id"]})["result"];
  ASSERT_EQ(undone[0], true) << undone.dump();
  EXPECT_NE(undone[1].get<std::string>().find("The undo history could not record that it was undone (cannot write "),
            std::string::npos) << undone.dump();
  EXPECT_FALSE(repo.git({"rev-parse", "--verify", "-q", "refs/heads/topic"}, false).success);
}
