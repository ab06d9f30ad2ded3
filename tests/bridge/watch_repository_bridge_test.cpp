// watch_repository on the real quorvel-bridge with --events: quiet while nothing changes,
// a {"id", "changed"} line for what changes outside, none for the bridge's own changes, and
// [true, ""] when cancelled or when the client closes its side.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "bridge_client.hpp"
#include "child_process.hpp"
#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

namespace {

// Talks to a real bridge process through lines of JSON and checks which lines a running watch
// writes, and when it writes none. Requests go in through send; answers and change reports come
// back through next on one stream, in the order the bridge wrote them. A test therefore has to
// take each expected line off the stream before a following silence proves anything. The id of the
// watch request marks both its change reports and its final result, which tells them apart from
// the answers to other requests.
class WatchingBridge {
 public:
  WatchingBridge() : process_({QUORVEL_BRIDGE_PATH, "--events"}) {}
  void send(const Json& message) { process_.write_line(message.dump()); }
  // An empty result means no line came within the given seconds. A line that is not JSON makes the
  // parse throw, so stray output fails the test.
  std::optional<Json> next(double seconds) {
    std::optional<std::string> line = process_.read_line(seconds);
    return line ? std::optional<Json>(Json::parse(*line)) : std::nullopt;
  }
  void close_input() { process_.close_input(); }

 private:
  ChildProcess process_;
};

Json changed(bool work_tree, bool index, bool refs, bool config) {
  return Json{{"work_tree", work_tree}, {"index", index}, {"refs", refs}, {"config", config}};
}

}  // namespace

TEST(WatchRepositoryBridge, ReportsOutsideChangesNotItsOwnAndEndsWhenCancelled) {
  Repo repo;
  repo.commit("one", {{"a.txt", "1\n"}});
  WatchingBridge bridge;
  bridge.send(Json{{"id", 1}, {"op", "watch_repository"}, {"args", {repo.str()}}});
  // Three seconds of quiet: nothing is written.
  EXPECT_EQ(bridge.next(3), std::nullopt);

  // The file is edited but not staged, so only work_tree may be true in the report.
  repo.write("a.txt", "edited outside\n");
  std::optional<Json> line = bridge.next(1);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, (Json{{"id", 1}, {"changed", changed(true, false, false, false)}}));

  // The bridge's own changes: their answers, and no changed line.
  bridge.send(Json{{"id", 2}, {"op", "stage_file"}, {"args", {repo.str(), "a.txt"}}});
  line = bridge.next(10);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, (Json{{"id", 2}, {"result", true}, {"outcome", nullptr}, {"sentence", ""}})) << line->dump();
  bridge.send(Json{{"id", 3}, {"op", "commit"}, {"args", {repo.str(), "ours"}}});
  line = bridge.next(10);
  ASSERT_TRUE(line);
  EXPECT_EQ((*line)["id"], 3);
  EXPECT_EQ((*line)["result"][0], true) << line->dump();
  // This silence covers both requests above. A late report caused by the staging would already
  // have been read in place of the commit's answer and failed the check for id 3.
  EXPECT_EQ(bridge.next(3), std::nullopt);

  repo.git({"commit", "-q", "--allow-empty", "-m", "outside"});
  line = bridge.next(1);
  ASSERT_TRUE(line);
  EXPECT_EQ((*line)["id"], 1);
  EXPECT_EQ((*line)["changed"]["refs"], true) << line->dump();
  EXPECT_EQ((*line)["changed"]["config"], false) << line->dump();

  // The argument 1 is the id of the watch to stop; 4 is this request's own id.
  bridge.send(Json{{"id", 4}, {"op", "cancel_operation"}, {"args", {1}}});
  bool watch_ended = false, cancel_answered = false;
  // The two answers may come in either order. Change reports still under way also carry id 1 but
  // have no result, so the loop passes over them.
  while (!(watch_ended && cancel_answered)) {
    line = bridge.next(5);
    ASSERT_TRUE(line) << "no answer to the watch or its cancel";
    if ((*line)["id"] == 1 && line->contains("result")) {
      EXPECT_EQ((*line)["result"], Json::array({true, ""}));
      watch_ended = true;
    } else if ((*line)["id"] == 4) {
      EXPECT_EQ((*line)["result"], Json::array({true, "Cancelling"}));
      cancel_answered = true;
    }
  }
}

TEST(WatchRepositoryBridge, EndsWhenTheClientClosesItsSide) {
  Repo repo;
  repo.commit("one", {{"a.txt", "1\n"}});
  WatchingBridge bridge;
  bridge.send(Json{{"id", 7}, {"op", "watch_repository"}, {"args", {repo.str()}}});
  // The input closes right behind the request, yet the watch still owes its final answer.
  bridge.close_input();
  std::optional<Json> line = bridge.next(5);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, (Json{{"id", 7}, {"result", Json::array({true, ""})}, {"outcome", nullptr}, {"sentence", ""}}));
  EXPECT_EQ(bridge.next(5), std::nullopt);  // and the bridge is gone
}

TEST(WatchRepositoryBridge, WithoutEventsOrARepositoryItSaysWhy) {
  Repo repo;
  Json answer = bridge_client::call("watch_repository", {repo.str()});
  ASSERT_TRUE(answer.contains("result")) << answer.dump();
  EXPECT_EQ(answer["result"][0], false);
  EXPECT_NE(answer["result"][1].get<std::string>().find("--events"), std::string::npos);

  fixture::TempDir plain("quorvel-watch-plain");
  WatchingBridge bridge;
  bridge.send(Json{{"id", 1}, {"op", "watch_repository"}, {"args", {plain.str()}}});
  std::optional<Json> line = bridge.next(10);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->contains("error") || (*line)["result"][0] == false) << line->dump();
}
