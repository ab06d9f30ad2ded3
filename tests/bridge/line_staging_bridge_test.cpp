// Line operations and recently discarded changes through the real quorvel-bridge: the pairs
// the page sends, the answers it gets, and a history that outlives the bridge process.

#include <gtest/gtest.h>

#include "bridge_client.hpp"
#include "repo_fixture.hpp"

using bridge_client::exchange;

namespace {

Json request(int id, const std::string& op, Json args) { return Json{{"id", id}, {"op", op}, {"args", args}}; }

}  // namespace

TEST(BridgeLines, PairsInAndOkMessageOut) {
  fixture::Repo repo;
  repo.commit("base", {{"f.txt", "a\nb\nc\n"}});
  repo.write("f.txt", "a\nB\nc\nd\n");
  auto answers = exchange({
      request(1, "stage_lines", {repo.str(), "f.txt", Json::array({Json::array({nullptr, 4})})}),
      request(2, "stage_lines", {repo.str(), "f.txt", Json::array({Json::array({1, 2})})}),
      request(3, "stage_lines", {repo.str(), "f.txt", Json::array({Json::array({nullptr, 0})})}),
      request(4, "unstage_lines", {repo.str(), "f.txt", Json::array({Json::array({nullptr, 4.0})})}),
      request(5, "discard_lines", {repo.str(), "f.txt", Json::array({Json::array({2, nullptr}),
                                                                    Json::array({nullptr, 2})})}),
      request(6, "get_discarded", {repo.str()}),
  });
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0]["result"], Json::array({true, ""}));
  for (int i : {1, 2}) {  // both numbers, or a zero: a sentence, not a bridge error
    EXPECT_EQ(answers[i]["result"][0], false) << answers[i];
    EXPECT_NE(answers[i]["result"][1].get<std::string>().find("[old_line, null]"), std::string::npos);
  }
  EXPECT_EQ(answers[3]["result"], Json::array({true, ""}));
  EXPECT_EQ(answers[4]["result"], Json::array({true, ""}));
  EXPECT_EQ(repo.read("f.txt"), "a\nb\nc\nd\n");
  const Json& entries = answers[5]["result"];
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["files"], Json::array({"f.txt"}));
  std::vector<std::string> keys;
  for (auto it = entries[0].begin(); it != entries[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "timestamp", "files"}));

  // A new bridge process (the app restarted) still lists and restores it.
  auto later = exchange({request(1, "get_discarded", {repo.str()}),
                         request(2, "restore_discarded", {repo.str(), entries[0]["id"]})});
  EXPECT_EQ(later[0]["result"], entries);
  EXPECT_EQ(later[1]["result"], Json::array({true, ""}));
  EXPECT_EQ(repo.read("f.txt"), "a\nB\nc\nd\n");
}

// The page hands back the diff_hash of the diff it showed: accepted while the file is as it
// was, refused with its outcome code once the file was rewritten.
TEST(BridgeLines, TheShownDiffsHashGoesBackAndAChangedFileIsRefused) {
  fixture::Repo repo;
  repo.commit("base", {{"f.txt", "a\nb\n"}});
  repo.write("f.txt", "a\nb\nc\nd\n");
  auto shown = exchange({request(1, "get_file_diff", {repo.str(), "f.txt"})});
  const Json hash = shown[0]["result"]["diff_hash"];
  ASSERT_TRUE(hash.is_string()) << shown[0];
  auto first = exchange({request(1, "stage_lines", {repo.str(), "f.txt", Json::array({Json::array({nullptr, 3})}), hash})});
  EXPECT_EQ(first[0]["result"], Json::array({true, ""}));

  auto again = exchange({request(1, "get_file_diff", {repo.str(), "f.txt"})});
  const Json second_hash = again[0]["result"]["diff_hash"];
  EXPECT_NE(second_hash, hash);  // staging changed the diff itself
  repo.write("f.txt", "a\nb\nc\nX\n");
  auto refused = exchange({request(1, "stage_lines", {repo.str(), "f.txt", Json::array({Json::array({nullptr, 4})}), second_hash})});
  EXPECT_EQ(refused[0]["result"][0], false);
  EXPECT_EQ(refused[0]["outcome"], "file_changed") << refused[0];
  EXPECT_EQ(fixture::git(repo.str(), {"show", ":f.txt"}).out, "a\nb\nc\n");
}
