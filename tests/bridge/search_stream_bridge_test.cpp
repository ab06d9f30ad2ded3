// search_commits on the real quorvel-bridge with --events: the matches arrive as {"id",
// "matches"} lines while git walks a generated history, their union is the answer, in git's
// order, and a cancel ends a running search.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge_client.hpp"
#include "child_process.hpp"
#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

namespace {

class EventsBridge {
 public:
  EventsBridge() : process_({QUORVEL_BRIDGE_PATH, "--events"}) {}
  void send(const Json& message) { process_.write_line(message.dump()); }
  std::optional<Json> next(double seconds) {
    std::optional<std::string> line = process_.read_line(seconds);
    return line ? std::optional<Json>(Json::parse(*line)) : std::nullopt;
  }

 private:
  ChildProcess process_;
};

// `count` commits on main, written by git fast-import: commit i changes f.txt to a text that
// holds "needle <i>" when i is a multiple of 7, and its message says "needle" when i is a
// multiple of 5; every third is by Nora Needle.
void generate_history(const Repo& repo, int count, size_t filler_size = 2000) {
  std::string stream;
  const std::string filler(filler_size, 'x');
  for (int i = 1; i <= count; ++i) {
    std::string content = "line " + std::to_string(i) + "\n" + filler + "\n";
    if (i % 7 == 0) content += "needle " + std::to_string(i) + "\n";
    const std::string message = (i % 5 == 0 ? "Find the needle " : "Plain work ") + std::to_string(i) + "\n";
    const std::string who = i % 3 == 0 ? "Nora Needle <nora@example.com>" : "Sam Smith <sam@example.com>";
    stream += "commit refs/heads/main\nmark :" + std::to_string(i) + "\n";
    stream += "author " + who + " " + std::to_string(1700000000 + i) + " +0000\n";
    stream += "committer " + who + " " + std::to_string(1700000000 + i) + " +0000\n";
    stream += "data " + std::to_string(message.size()) + "\n" + message;
    if (i > 1) stream += "from :" + std::to_string(i - 1) + "\n";
    stream += "M 100644 inline f.txt\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
  }
  std::vector<std::string> argv = git_command_prefix();
  argv.insert(argv.end(), {"fast-import", "--quiet"});
  const ProcessOutput p = run_process_unguarded(argv, repo.str(), stream);
  ASSERT_TRUE(p.started && p.exit_code == 0) << p.err;
  repo.git({"reset", "-q", "--hard", "main"});
}

}  // namespace

TEST(SearchStreamBridge, MatchesArriveBeforeTheAnswerAndTogetherAreTheAnswer) {
  Repo repo;
  repo.git({"checkout", "-q", "-b", "main"}, false);
  generate_history(repo, 3000);
  struct Case {
    const char* field;
    const char* query;
    size_t expected;  // what git itself finds: a search that found nothing would prove nothing
  };
  const Case cases[] = {{"message", "needle", 300}, {"author", "nora needle", 300}, {"content", "needle", 300}};
  EventsBridge bridge;
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ++id;
    bridge.send(Json{{"id", id}, {"op", "search_commits"}, {"args", {repo.str(), c.query, c.field}}});
    Json streamed = Json::array();
    int events = 0;
    std::optional<Json> answer;
    while (!answer) {
      std::optional<Json> line = bridge.next(60);
      ASSERT_TRUE(line) << "no answer to the search";
      ASSERT_EQ((*line)["id"], id) << line->dump();
      if (line->contains("matches")) {
        ++events;
        for (const Json& commit : (*line)["matches"]) streamed.push_back(commit);
      } else {
        answer = line;
      }
    }
    ASSERT_TRUE(answer->contains("result")) << answer->dump();
    const Json& result = (*answer)["result"];
    EXPECT_GE(events, 1);
    EXPECT_EQ(result.size(), c.expected);
    EXPECT_EQ(streamed, result);
    // And the answer is the one a request without events gets.
    const Json plain = bridge_client::call("search_commits", {repo.str(), c.query, c.field});
    EXPECT_EQ(plain["result"], result);
  }
}

TEST(SearchStreamBridge, ACancelEndsARunningSearch) {
  Repo repo;
  repo.git({"checkout", "-q", "-b", "main"}, false);
  // Larger files: git takes a while to compare every commit's text with its parent's.
  generate_history(repo, 5000, 8000);
  EventsBridge bridge;
  // Matches come every few commits from the newest on, while git goes on through the whole
  // history.
  bridge.send(Json{{"id", 1}, {"op", "search_commits"}, {"args", {repo.str(), "needle", "content", 100000}}});
  std::optional<Json> line = bridge.next(60);
  ASSERT_TRUE(line);
  ASSERT_TRUE(line->contains("matches")) << line->dump();
  bridge.send(Json{{"id", 2}, {"op", "cancel_operation"}, {"args", {1}}});
  bool search_ended = false, cancel_answered = false;
  while (!(search_ended && cancel_answered)) {
    line = bridge.next(30);
    ASSERT_TRUE(line) << "no answer to the search or its cancel";
    if ((*line)["id"] == 1 && line->contains("matches")) {
      continue;
    } else if ((*line)["id"] == 1) {
      // Ended as a failure, not as a shorter list that would look like the search's answer.
      EXPECT_FALSE(line->contains("result") && (*line)["result"].is_array() && !(*line)["result"].empty() &&
                   (*line)["result"][0].is_object())
          << line->dump();
      search_ended = true;
    } else {
      EXPECT_EQ((*line)["result"], Json::array({true, "Cancelling"}));
      cancel_answered = true;
    }
  }
}
