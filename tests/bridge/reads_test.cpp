// What the page receives from the read operations: shapes, key order, nulls and pairs.

#include <gtest/gtest.h>

#include "bridge_client.hpp"
#include "repo_fixture.hpp"

using bridge_client::call;
using bridge_client::exchange;

namespace {

std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

using Keys = std::vector<std::string>;

}  // namespace

TEST(BridgeReads, CommitGraphDetailsAndTree) {
  fixture::Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  repo.git({"branch", "feature/x"});
  repo.write("a.txt", "b\n");
  repo.write("dir/new file.txt", "n\n");
  const std::string sha = repo.commit("second\n\nthe body");

  auto answers = exchange({
      Json{{"id", 1}, {"op", "get_commit_graph"}, {"args", {repo.str()}}},
      Json{{"id", 2}, {"op", "get_commit_details"}, {"args", {repo.str(), sha}}},
      Json{{"id", 3}, {"op", "get_commit_details"}, {"args", {repo.str(), "no-such-commit"}}},
      Json{{"id", 4}, {"op", "get_commit_file_tree"}, {"args", {repo.str(), sha}}},
      Json{{"id", 5}, {"op", "get_commits_for_rebase"}, {"args", {repo.str(), "main", "feature/x"}}},
  });
  ASSERT_EQ(answers.size(), 5u);

  const Json& graph = answers[0]["result"];
  ASSERT_EQ(graph.size(), 2u);
  EXPECT_EQ(keys(graph[0]), (Keys{"sha", "short_sha", "parents", "author_name", "author_email", "timestamp",
                                  "subject", "refs"}));
  EXPECT_EQ(graph[0]["refs"], Json::parse(R"([{"name":"main","type":"head"}])"));
  EXPECT_EQ(graph[1]["refs"], Json::parse(R"([{"name":"feature/x","type":"local"}])"));
  EXPECT_TRUE(graph[0]["timestamp"].is_number_integer());

  const Json& details = answers[1]["result"];
  EXPECT_EQ(keys(details), (Keys{"sha", "short_sha", "parents", "author_name", "author_email", "committer_name",
                                 "committer_email", "timestamp", "subject", "body", "files", "signature"}));
  EXPECT_EQ(details["body"], "the body");
  EXPECT_EQ(details["files"], Json::parse(R"([{"status":"M","path":"a.txt","name":"a.txt"},
      {"status":"A","path":"dir/new file.txt","name":"new file.txt"}])"));
  EXPECT_EQ(answers[2]["result"], Json::object());
  EXPECT_EQ(answers[3]["result"], Json::parse(R"(["a.txt","dir/new file.txt"])"));

  const Json& rebase = answers[4]["result"];
  ASSERT_EQ(rebase.size(), 1u);
  EXPECT_FALSE(rebase[0].contains("refs"));
  EXPECT_EQ(rebase[0]["sha"], sha);
}

TEST(BridgeReads, StatusDiffAndSidebar) {
  fixture::Repo repo;
  repo.commit("first", {{"a.txt", "one\ntwo\n"}});
  repo.write("a.txt", "one\n2\n");
  repo.write("u.txt", "u\n");

  auto answers = exchange({
      Json{{"id", 1}, {"op", "get_status_files"}, {"args", {repo.str()}}},
      Json{{"id", 2}, {"op", "get_file_diff"}, {"args", {repo.str(), "a.txt"}}},
      Json{{"id", 3}, {"op", "get_file_diff"}, {"args", {repo.str(), "a.txt", true, nullptr, false}}},
      Json{{"id", 4}, {"op", "get_sidebar_data"}, {"args", {repo.str()}}},
  });
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0]["result"], Json::parse(R"({"unstaged":[{"path":"a.txt","status":"M","name":"a.txt"},
      {"path":"u.txt","status":"A","name":"u.txt","untracked":true}],"staged":[]})"));
  EXPECT_EQ(keys(answers[0]["result"]["unstaged"][0]), (Keys{"path", "status", "name"}));

  const Json& diff = answers[1]["result"];
  // Members after the first two (here the hunks) are additions older callers pass over.
  EXPECT_EQ(keys(diff), (Keys{"file_path", "lines", "hunks", "diff_hash"}));
  EXPECT_EQ(diff["lines"], Json::parse(R"([
      {"type":"context","old_line":1,"new_line":1,"content":"one"},
      {"type":"delete","old_line":2,"new_line":null,"content":"two"},
      {"type":"add","old_line":null,"new_line":2,"content":"2"}])"));
  EXPECT_EQ(keys(diff["lines"][1]), (Keys{"type", "old_line", "new_line", "content"}));
  // Nothing staged: no lines, and the hash of that empty diff for the line operations.
  EXPECT_EQ(keys(answers[2]["result"]), (Keys{"file_path", "lines", "diff_hash"}));
  EXPECT_EQ(answers[2]["result"]["lines"], Json::array());

  EXPECT_EQ(keys(answers[3]["result"]), (Keys{"branches", "remotes", "tags", "stashes", "submodules"}));
  EXPECT_EQ(answers[3]["result"]["branches"], Json::parse(R"([{"name":"main","is_current":true,"upstream":null,"ahead":0,"behind":0}])"));
}

TEST(BridgeReads, DiscardAndExtractAnswerPairs) {
  fixture::Repo repo;
  const std::string sha = repo.commit("first", {{"a.txt", "a\n"}});
  repo.write("a.txt", "changed\n");
  fixture::TempDir target;
  auto answers = exchange({
      Json{{"id", 1}, {"op", "discard_files"}, {"args", {repo.str()}}},
      Json{{"id", 2}, {"op", "discard_files"}, {"args", {repo.str(), {"a.txt"}}}},
      Json{{"id", 3}, {"op", "extract_files"}, {"args", {repo.str(), sha, {"a.txt"}, target.str() + "/missing"}}},
      Json{{"id", 4}, {"op", "extract_files"}, {"args", {repo.str(), sha, {"../a.txt"}, target.str()}}},
  });
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0]["result"], Json::parse(R"([true, ""])"));
  EXPECT_EQ(answers[1]["result"], Json::parse(R"([true, ""])"));
  EXPECT_EQ(repo.read("a.txt"), "a\n");
  EXPECT_EQ(answers[2]["result"],
            Json::array({false, "Target directory does not exist: " + target.str() + "/missing"}));
  EXPECT_EQ(answers[3]["result"][0], false);
}

// Without any git program the folder is not blamed: the answer says git is missing and how to
// install it, for the page to say so instead of "not a Git working tree".
TEST(BridgeReads, RepoInfoWithoutGitSaysGitIsNotInstalled) {
  fixture::Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  const std::string empty_bin = (repo.path().parent_path() / "no-git-here").string();
  std::filesystem::create_directories(empty_bin);
  const Json info = call("get_repo_info", {repo.str()}, {{"PATH", empty_bin}})["result"];
  EXPECT_EQ(info["valid"], false);
  EXPECT_EQ(info["git_missing"], true);
  EXPECT_NE(info["error"].get<std::string>().find("apt install git"), std::string::npos) << info.dump();

  const Json with_git = call("get_repo_info", {repo.str()})["result"];
  EXPECT_EQ(with_git["valid"], true);
  EXPECT_FALSE(with_git.contains("git_missing"));
}

// A blame git cannot make (no such commit, no such file) is an error answer with the reason, not
// a record that happens to hold one.
TEST(BridgeReads, ABlameThatCannotBeMadeIsAnErrorAnswer) {
  fixture::Repo repo;
  repo.commit("first", {{"a.txt", "1\n"}});
  const std::vector<Json> answers = bridge_client::exchange({
      Json{{"id", 1}, {"op", "get_blame"}, {"args", {repo.str(), "a.txt", "no-such-commit"}}},
      Json{{"id", 2}, {"op", "get_blame"}, {"args", {repo.str(), "missing.txt"}}},
      Json{{"id", 3}, {"op", "get_blame"}, {"args", {repo.str(), "a.txt"}}},
  });
  ASSERT_EQ(answers.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(answers[i].contains("error")) << answers[i];
    EXPECT_FALSE(answers[i]["error"].get<std::string>().empty()) << answers[i];
  }
  ASSERT_TRUE(answers[2].contains("result")) << answers[2];
  EXPECT_EQ(answers[2]["result"]["lines"].size(), 1u) << answers[2];
  EXPECT_FALSE(answers[2]["result"].contains("error")) << answers[2];
}

// A remote that cannot be asked for its tags is an error answer naming it, not an empty list.
TEST(BridgeReads, RemoteTagsOfARemoteThatCannotBeAskedAreAnErrorAnswer) {
  fixture::Repo repo;
  repo.commit("first", {{"a.txt", "1\n"}});
  const std::string origin = repo.add_bare_origin();
  repo.git({"push", "-q", "origin", "main"});
  repo.git({"tag", "v1"});
  repo.git({"push", "-q", "origin", "v1"});
  repo.git({"remote", "add", "gone", utf8_string(repo.path() / "no-such-remote")});
  const std::vector<Json> answers = bridge_client::exchange({
      Json{{"id", 1}, {"op", "list_remote_tags"}, {"args", {repo.str(), "origin"}}},
      Json{{"id", 2}, {"op", "list_remote_tags"}, {"args", {repo.str(), "gone"}}},
  });
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["result"]["tags"], Json::array({"v1"})) << answers[0];
  ASSERT_TRUE(answers[1].contains("error")) << answers[1];
  EXPECT_NE(answers[1]["error"].get<std::string>().find("gone"), std::string::npos) << answers[1];
}
