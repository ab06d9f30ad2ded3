// The repository operations through the bridge: a folder inside a repository stands for the
// repository, also where the engine reads files itself; the trust answer's shape.

#include <gtest/gtest.h>

#include <filesystem>

#include "bridge_client.hpp"
#include "repo_fixture.hpp"

using bridge_client::exchange;
namespace fs = std::filesystem;

// Checks through the bridge which files an operation touches when it is given a subfolder, and how
// a repository's trust is reported and changed. Each test sends a single batch whose order
// matters: the diff has to be read before the discard removes the file, and the second trust query
// has to follow the decision.
TEST(BridgeRepositoryFolder, AFolderInsideActsOnTheTopLevel) {
  fixture::Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}, {"s/a.txt", "inner\n"}});
  // The same name exists at the top and in s with different text, so the diff shows which folder
  // "new.txt" was resolved against.
  repo.write("new.txt", "from the top\n");
  repo.write("s/new.txt", "from s\n");
  const std::string inner = repo.str() + "/s";

  auto answers = exchange({
      Json{{"id", 1}, {"op", "get_repo_info"}, {"args", {inner}}},
      Json{{"id", 2}, {"op", "get_file_diff"}, {"args", {inner, "new.txt"}}},
      Json{{"id", 3}, {"op", "discard_files"}, {"args", {inner, {"new.txt"}}}},
  });
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0]["result"]["path"], repo.str());
  EXPECT_EQ(answers[0]["result"]["name"], repo.path().filename().string());
  const std::string diff = answers[1]["result"].dump();
  EXPECT_NE(diff.find("from the top"), std::string::npos) << diff;
  EXPECT_EQ(diff.find("from s"), std::string::npos) << diff;
  EXPECT_EQ(answers[2]["result"], Json::parse(R"([true, ""])"));
  // new.txt is untracked, so discarding it means deleting it; its namesake in s has to survive.
  EXPECT_FALSE(fs::exists(repo.path() / "new.txt"));
  EXPECT_EQ(repo.read("s/new.txt"), "from s\n");
}

TEST(BridgeRepositoryTrust, AnswersAndDecision) {
  fixture::Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  // Git can run the program named by this key, and setting it gives the answer a reason to list.
  repo.git({"config", "core.fsmonitor", "/nowhere/monitor"});

  auto answers = exchange({
      Json{{"id", 1}, {"op", "get_repository_trust"}, {"args", {repo.str()}}},
      Json{{"id", 2}, {"op", "set_repository_trust"}, {"args", {repo.str(), true}}},
      Json{{"id", 3}, {"op", "get_repository_trust"}, {"args", {repo.str()}}},
      Json{{"id", 4}, {"op", "set_repository_trust"}, {"args", {repo.str(), "yes"}}},
  });
  ASSERT_EQ(answers.size(), 4u);
  // The path is spliced into JSON text, so this comparison relies on it holding no character that
  // JSON would escape.
  EXPECT_EQ(answers[0]["result"], Json::parse(R"({"trusted": false, "reasons": [{"origin": ")" +
                                              (repo.path() / ".git" / "config").string() +
                                              R"(", "key": "core.fsmonitor", "value": "/nowhere/monitor"}]})"));
  EXPECT_EQ(answers[1]["result"], Json::parse(R"([true, ""])"));
  EXPECT_EQ(answers[2]["result"]["trusted"], true);
  // A string in place of the boolean fails the call itself, with a top-level "error" instead of a
  // [false, message] pair.
  EXPECT_TRUE(answers[3].contains("error"));
}
