// Requests a page could send by mistake or on purpose: the bridge refuses them with a clear
// error, changes nothing, and serves the next request.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "app.hpp"
#include "bridge_client.hpp"
#include "repo_fixture.hpp"

using bridge_client::exchange;

namespace {

std::string nested_arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_objects(size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += R"({"a":)";
  return text + "1" + std::string(depth, '}');
}

}  // namespace

TEST(BridgeBadInput, DeepNestingIsRefusedAndTheBridgeServesOn) {
  struct Case {
    std::string line;
    std::string error_part;  // empty: the request is within the limit
    Json id;                 // the answer's: the request's own wherever it could be read
  } cases[] = {
      {R"({"id":1,"op":"get_current_cwd","args":)" + nested_arrays(100000) + "}", "nests deeper than 64", 1},
      {R"({"id":)" + nested_arrays(100000) + R"(,"op":"get_current_cwd"})", "nests deeper than 64", nullptr},
      {R"({"id":3,"op":"save_settings","args":[)" + nested_objects(70) + "]}", "nests deeper than 64", 3},
      {R"({"id":4,"op":"get_commit_graph","args":[)" + nested_arrays(60) + "]}", "must be a string", 4},
      {R"({"op":"get_current_cwd","args":[)" + nested_arrays(70) + R"(],"id":"late"})", "nests deeper than 64", "late"},
      {R"({"args":[{"id":9}],"id":6,"op":"get_current_cwd","args":[)" + nested_arrays(70) + "]}", "nests deeper than 64", 6},
      {R"({"id":7,"op":"get_current_cwd","args":[1,})", "Invalid JSON", 7},
      {R"({"id":{"n":8},"op":"x","args":[)" + nested_arrays(70) + "]}", "nests deeper than 64", nullptr},
  };
  std::string input;
  for (const auto& c : cases) input += c.line + "\n";
  input += R"({"id":99,"op":"get_current_cwd"})" "\n";
  ProcessOutput p = run_process({QUORVEL_BRIDGE_PATH}, std::nullopt, input);
  ASSERT_TRUE(p.started);
  EXPECT_EQ(p.exit_code, 0) << p.err;
  auto lines = split_lines(p.out);
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    Json answer = Json::parse(lines[i]);
    ASSERT_TRUE(answer.contains("error")) << i;
    EXPECT_NE(answer["error"].get<std::string>().find(cases[i].error_part), std::string::npos) << answer["error"];
    EXPECT_EQ(answer["id"], cases[i].id) << i;
  }
  Json last = Json::parse(lines.back());
  EXPECT_EQ(last["id"], 99);
  EXPECT_TRUE(last["result"].is_string());
}

// The operating system would cut each of these strings at the NUL, after every check had seen
// the whole string; the bridge refuses them before any operation runs.
TEST(BridgeBadInput, StringsHoldingNulAreRefused) {
  fixture::Repo repo;
  repo.commit("first", {{"keep.txt", "orig\n"}});
  repo.write("keep.txt", "my work\n");
  repo.git({"add", "keep.txt"});
  const std::string nul("\0", 1);
  struct Case {
    std::string op;
    Json args;
  } cases[] = {
      {"discard_files", {repo.str(), {"keep.txt" + nul + ".orig"}}},
      {"commit", {repo.str(), "a" + nul + "b"}},
      {"create_branch", {repo.str(), "nul" + nul + "--force"}},
      {"execute_interactive_rebase", {repo.str(), "main", {{{"action", "pick"}, {"sha", "HEAD" + nul}}}}},
      {"get_repo_info", {repo.str() + nul + "/elsewhere"}},
  };
  std::vector<Json> requests;
  for (size_t i = 0; i < std::size(cases); ++i)
    requests.push_back(Json{{"id", i}, {"op", cases[i].op}, {"args", cases[i].args}});
  auto answers = exchange(requests);
  ASSERT_EQ(answers.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(answers[i].contains("error")) << cases[i].op << ": " << answers[i];
    EXPECT_NE(answers[i]["error"].get<std::string>().find("NUL"), std::string::npos) << answers[i]["error"];
  }
  EXPECT_EQ(repo.read("keep.txt"), "my work\n");
  EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}).out, "1\n");
  EXPECT_EQ(repo.git({"branch", "--list", "nul*"}).out, "");
}

// File text is written as bytes, so a NUL in it is content, not a cut.
TEST(BridgeBadInput, FileContentMayHoldNul) {
  fixture::Repo repo;
  repo.commit("first", {{"data.bin", "x"}});
  const std::string content("a\0b\n", 4);
  Json answer = bridge_client::call("resolve_conflict", {repo.str(), "data.bin", content});
  EXPECT_EQ(answer["result"], Json::array({true, ""})) << answer;
  EXPECT_EQ(repo.read("data.bin"), content);
}

// A repository the bridge cannot read answers every read with an error the page shows,
// never with an empty history, empty lists or an empty diff that would look like "nothing there".
TEST(BridgeBadInput, ReadFailuresAreErrorsNotEmptyAnswers) {
  struct Case {
    std::string what;
    std::function<void(fixture::Repo&)> spoil;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {"folder deleted while open", [](fixture::Repo& repo) { std::filesystem::remove_all(repo.path()); },
       "no longer exists"},
      {"repository owned by another user",
       [](fixture::Repo& repo) {
         // git refuses a repository whose owner is not the user running it, unless told it is safe.
         for (const auto& entry : std::filesystem::recursive_directory_iterator(repo.path()))
           ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
         ASSERT_EQ(::lchown(repo.path().c_str(), 65534, 65534), 0);
       },
       "git could not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.what.starts_with("repository owned") && ::geteuid() != 0) {
      std::cout << "skipped: changing a folder's owner needs root\n";
      continue;
    }
    fixture::Repo repo;
    repo.commit("first", {{"a.txt", "a\n"}});
    repo.write("a.txt", "changed\n");
    c.spoil(repo);
    const std::string path = repo.str();
    std::vector<Json> requests = {
        Json{{"id", 1}, {"op", "get_commit_graph"}, {"args", {path}}},
        Json{{"id", 2}, {"op", "get_status_files"}, {"args", {path}}},
        Json{{"id", 3}, {"op", "get_sidebar_data"}, {"args", {path}}},
        Json{{"id", 4}, {"op", "get_file_diff"}, {"args", {path, "a.txt"}}},
        Json{{"id", 5}, {"op", "get_repo_info"}, {"args", {path}}},
    };
    auto answers = exchange(requests);
    ASSERT_EQ(answers.size(), requests.size());
    for (size_t i = 0; i + 1 < answers.size(); ++i) {
      ASSERT_TRUE(answers[i].contains("error")) << answers[i];
      EXPECT_NE(answers[i]["error"].get<std::string>().find(c.error_part), std::string::npos) << answers[i];
    }
    EXPECT_EQ(answers.back()["result"]["valid"], false);
    if (std::filesystem::exists(repo.path()))
      // git's refusal, in git's language, tells how to mark the folder safe.
      EXPECT_NE(answers.back()["result"].value("error", "").find("safe.directory"), std::string::npos)
          << answers.back();
  }
}

// A path may come as {"bytes": base64} for a name that is not UTF-8: the operation gets the
// name's bytes; anything else in that shape is refused before git runs.
TEST(BridgeBadInput, PathsAsBytesAreDecodedOrRefused) {
  fixture::Repo repo;
  repo.commit("first", {{"keep.txt", "orig\n"}});
  repo.write("keep.txt", "mine\n");
  struct Case {
    Json file;
    std::string error_part;  // empty: accepted
  } cases[] = {
      {Json{{"bytes", base64_encode("keep.txt")}}, ""},
      {Json{{"bytes", "a2VlcC50eHQ"}}, "not base64"},            // unpadded
      {Json{{"bytes", "a2Vl!C50eHQ="}}, "not base64"},
      {Json{{"bytes", base64_encode(std::string("keep.txt\0.orig", 14))}}, "NUL"},
      {Json{{"bytes", 1}}, "must be a string"},
      {Json{{"bytes", base64_encode("keep.txt")}, {"text", "x"}}, "must be a string"},
      {Json::array({"keep.txt"}), "must be a string"},
  };
  std::vector<Json> requests;
  for (size_t i = 0; i < std::size(cases); ++i)
    requests.push_back(Json{{"id", i}, {"op", "stage_file"}, {"args", {repo.str(), cases[i].file}}});
  auto answers = exchange(requests);
  ASSERT_EQ(answers.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].error_part.empty()) {
      EXPECT_EQ(answers[i]["result"], true) << answers[i];
      continue;
    }
    ASSERT_TRUE(answers[i].contains("error")) << i << ": " << answers[i];
    EXPECT_NE(answers[i]["error"].get<std::string>().find(cases[i].error_part), std::string::npos) << answers[i]["error"];
  }
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}).out, "keep.txt\n");
}
