// The bridge records each change it makes, so undo works for every caller of the table: a
// commit made through quorvel-bridge is listed and undone, in a later bridge process too.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "bridge_client.hpp"
#include "child_process.hpp"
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

// Two windows on one repository are two processes writing one journal: each change made in
// either is kept (the journal's read-modify-write is under a lock both share).
TEST(BridgeUndo, ChangesFromSeveralProcessesAtOnceAreAllKept) {
  fixture::Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  constexpr int kProcesses = 6, kEach = 8;
  std::vector<std::thread> windows;
  std::atomic<int> failed{0};
  for (int p = 0; p < kProcesses; ++p)
    windows.emplace_back([&, p] {
      std::vector<Json> requests;
      for (int i = 0; i < kEach; ++i)
        requests.push_back({{"id", i}, {"op", "create_tag"},
                            {"args", {repo.str(), "t" + std::to_string(p) + "-" + std::to_string(i), "HEAD"}}});
      for (const Json& answer : bridge_client::exchange(requests))
        if (!answer.contains("result") || answer["result"][0] != true) ++failed;
    });
  for (auto& w : windows) w.join();
  ASSERT_EQ(failed.load(), 0);
  const Json history = call("get_undo_history", {repo.str()})["result"];
  EXPECT_EQ(history.size(), static_cast<size_t>(kProcesses * kEach)) << history.dump();
}

// A repository received from someone else (here: its changes recorded by another user's
// Quorvel, with that user's key) brings its journal along; its entries are listed as
// received and undo refuses them, leaving the repository as it is.
TEST(BridgeUndo, AnotherUsersJournalIsListedButNeverUndone) {
  fixture::Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  fixture::TempDir other_home;
  const std::vector<EnvOverride> other_user = {{"HOME", other_home.str()}};
  ASSERT_EQ(call("create_branch", {repo.str(), "topic"}, other_user)["result"][0], true);
  const Json theirs = call("get_undo_history", {repo.str()}, other_user)["result"];
  ASSERT_EQ(theirs[0]["undoable"], true) << "the user who made it may undo it";

  const Json history = call("get_undo_history", {repo.str()})["result"];
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["received"], true);
  EXPECT_EQ(history[0]["undoable"], false);
  const Json refused = call("undo", {repo.str(), history[0]["id"]})["result"];
  EXPECT_EQ(refused[0], false);
  EXPECT_TRUE(repo.git({"rev-parse", "--verify", "-q", "refs/heads/topic"}, false).success);

  // This user's own change after it is undone as usual; the received entry stays as it was.
  ASSERT_EQ(call("create_tag", {repo.str(), "v1", "HEAD"})["result"][0], true);
  const Json mine = call("get_undo_history", {repo.str()})["result"];
  ASSERT_EQ(mine.size(), 2u);
  ASSERT_EQ(call("undo", {repo.str(), mine[0]["id"]})["result"][0], true);
  EXPECT_FALSE(repo.git({"rev-parse", "--verify", "-q", "refs/tags/v1"}, false).success);
  EXPECT_EQ(call("get_undo_history", {repo.str()}, other_user)["result"][1]["undoable"], true);
}

// A bridge killed in the middle of a 1,500-file discard (the moment its copies are complete,
// while git is putting the files back) leaves a discard that restores: every edit comes back,
// whichever files the discard had reached.
TEST(BridgeUndo, ADiscardKilledHalfWayIsRestoredWhole) {
  namespace fs = std::filesystem;
  fixture::Repo repo;
  constexpr int kFiles = 1500;
  for (int i = 0; i < kFiles; ++i) fixture::write_file(repo.path() / "src" / ("f" + std::to_string(i) + ".txt"), "committed\n");
  repo.commit("many files");
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i) {
    files.push_back("src/f" + std::to_string(i) + ".txt");
    repo.write(files.back(), "my edit " + std::to_string(i) + "\n");
  }
  const fs::path history = repo.path() / ".git" / "quorvel" / "discarded";
  auto complete_entry = [&]() -> std::optional<fs::path> {
    std::error_code ec;
    for (fs::directory_iterator it(history, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() != ".partial") return it->path();
    return std::nullopt;
  };

  ChildProcess bridge({QUORVEL_BRIDGE_PATH});
  ASSERT_TRUE(bridge.started());
  bridge.write_line(Json{{"id", 1}, {"op", "discard_files"}, {"args", {repo.str(), files}}}.dump());
  // Killed the moment git has put back the first file (it goes in the index's order).
  const fs::path first = repo.path() / "src" / "f0.txt";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fixture::read_file(first) != "committed\n" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  bridge.kill_now();
  ASSERT_TRUE(complete_entry()) << "the discard never kept its copies";
  int reached = 0;
  for (const auto& file : files) reached += repo.read(file) == "committed\n";
  ASSERT_GT(reached, 0) << "the discard had not begun";
  RecordProperty("files_discarded_before_the_kill", reached);

  const Json listed = call("get_discarded", {repo.str()})["result"];
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["files"].size(), static_cast<size_t>(kFiles));
  fs::remove(repo.path() / ".git" / "index.lock");  // git was killed with the bridge
  const Json restored = call("restore_discarded", {repo.str(), listed[0]["id"]});
  ASSERT_EQ(restored["result"][0], true) << restored.dump();
  for (int i = 0; i < kFiles; ++i) ASSERT_EQ(repo.read(files[i]), "my edit " + std::to_string(i) + "\n") << files[i];
}

// A fetch that removed remote-tracking branches (the remote deleted them) is listed with each
// branch's last tip, so its commits can still be found; a fetch that removed none is not.
TEST(BridgeUndo, AFetchIsListedWhenItRemovedRemoteTrackingBranches) {
  fixture::Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  const std::string origin = repo.add_bare_origin();
  repo.git({"push", "-q", "origin", "main", "main:feature"});
  const std::string tip = repo.head();
  ASSERT_EQ(call("fetch", {repo.str()})["result"][0], true);
  EXPECT_EQ(call("get_undo_history", {repo.str()})["result"], Json::array()) << "nothing was removed";

  fixture::git(origin, {"branch", "-D", "feature"});
  ASSERT_EQ(call("fetch", {repo.str()})["result"][0], true);
  EXPECT_FALSE(repo.git({"rev-parse", "-q", "--verify", "refs/remotes/origin/feature"}, false).success);
  const Json history = call("get_undo_history", {repo.str()})["result"];
  ASSERT_EQ(history.size(), 1u) << history.dump();
  EXPECT_EQ(history[0]["action"], "fetch");
  EXPECT_EQ(history[0]["undoable"], false);
  const std::string description = history[0]["description"];
  EXPECT_NE(description.find("origin/feature (was " + tip.substr(0, 7) + ")"), std::string::npos) << description;
}

// A stash with nothing to stash tells the page so by its outcome (never by git's words), and
// leaves nothing in the history for Undo to act on: the user's older entry stays.
TEST(BridgeUndo, AStashWithNothingToStashSaysSoAndIsNotListed) {
  fixture::Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  repo.write("a.txt", "older work\n");
  repo.git({"stash", "-q"});
  const std::string stash = repo.git({"stash", "list", "--format=%H"}).out;
  const Json answer = call("stash", {repo.str(), "nothing here"});
  ASSERT_EQ(answer["result"][0], true) << answer.dump();
  EXPECT_EQ(answer["outcome"], "nothing_to_stash") << answer.dump();
  EXPECT_EQ(call("get_undo_history", {repo.str()})["result"], Json::array());
  EXPECT_EQ(call("undo", {repo.str(), "anything"})["result"][0], false);
  EXPECT_EQ(repo.git({"stash", "list", "--format=%H"}).out, stash);
}
