// File and folder names that are not UTF-8 (a Latin-1 byte, as old Windows and macOS tools
// wrote them): every list shows them as text with U+FFFD and gives their bytes, and every
// operation takes those bytes back and acts on exactly that file. git, asked byte for byte, judges.

#include <gtest/gtest.h>

#include <filesystem>

#include "bridge_client.hpp"
#include "repo_fixture.hpp"

using bridge_client::exchange;
namespace fs = std::filesystem;

namespace {

const std::string kName = "caf\xe9.txt";
const std::string kShown = "caf\xEF\xBF\xBD.txt";

Json bytes_of(const std::string& name) { return Json{{"bytes", base64_encode(name)}}; }

// git's own answer, standard output byte for byte.
std::string raw_git(const fs::path& dir, const std::vector<std::string>& args) {
  fixture::isolate_git_environment();
  std::vector<std::string> argv = git_command_prefix();
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOutput p = run_process_unguarded(argv, utf8_string(dir), std::nullopt);
  EXPECT_EQ(p.exit_code, 0) << p.err;
  return p.out;
}

std::string staged_names(const fs::path& dir) { return raw_git(dir, {"diff", "--cached", "--name-only", "-z"}); }
std::string unstaged_names(const fs::path& dir) { return raw_git(dir, {"diff", "--name-only", "-z"}); }

Json result(const Json& answer) {
  EXPECT_TRUE(answer.contains("result")) << answer.dump();
  return answer.value("result", Json());
}

}  // namespace

TEST(BridgeNames, ListsGiveTheBytesAndEveryOperationTakesThemBack) {
  fixture::Repo repo;
  repo.commit("first", {{kName, "one\ntwo\n"}, {"plain.txt", "p\n"}});
  const std::string first = repo.head();
  repo.write(kName, "one\ntwo\nthree\nfour\n");
  const std::string path = repo.str();
  const Json name = bytes_of(kName);

  // The lists: text with U+FFFD, the bytes after the members there were.
  Json status = result(bridge_client::call("get_status_files", {path}));
  ASSERT_EQ(status["unstaged"].size(), 1u) << status;
  EXPECT_EQ(status["unstaged"][0]["path"], kShown);
  EXPECT_EQ(status["unstaged"][0]["path_bytes"], base64_encode(kName));
  Json details = result(bridge_client::call("get_commit_details", {path, first}));
  ASSERT_EQ(details["files"].size(), 2u);
  EXPECT_EQ(details["files"][0]["path"], kShown);
  EXPECT_EQ(details["files"][0]["path_bytes"], base64_encode(kName));
  EXPECT_FALSE(details["files"][1].contains("path_bytes")) << "only a name that is not UTF-8 carries its bytes";
  EXPECT_EQ(result(bridge_client::call("get_commit_file_tree", {path, first})),
            Json::parse(R"([{"path":")" + kShown + R"(","path_bytes":")" + base64_encode(kName) + R"("},"plain.txt"])"));
  Json compare = result(bridge_client::call("get_compare_files", {path, first}));
  ASSERT_EQ(compare.size(), 1u);
  EXPECT_EQ(compare[0]["path_bytes"], base64_encode(kName));

  // Reads by the bytes: the diff in the work tree and in the commit, the history, the blame.
  Json diff = result(bridge_client::call("get_file_diff", {path, name}));
  EXPECT_EQ(diff["file_path"], kShown);
  std::vector<std::string> added;
  for (const Json& line : diff["lines"])
    if (line["type"] == "add") added.push_back(line["content"]);
  EXPECT_EQ(added, (std::vector<std::string>{"three", "four"})) << diff;
  Json in_commit = result(bridge_client::call("get_file_diff", {path, name, false, first}));
  EXPECT_EQ(in_commit["lines"].size(), 2u) << in_commit;
  Json history = result(bridge_client::call("get_file_history", {path, name}));
  ASSERT_EQ(history.size(), 1u) << history;
  EXPECT_EQ(history[0]["sha"], first);
  EXPECT_EQ(history[0]["path_bytes"], base64_encode(kName));
  Json blame = result(bridge_client::call("get_blame", {path, name}));
  ASSERT_EQ(blame["lines"].size(), 4u) << blame;
  EXPECT_EQ(blame["lines"][0]["sha"], first);

  // Changes by the bytes, each checked with git.
  EXPECT_EQ(result(bridge_client::call("stage_lines", {path, name, Json::array({Json::array({nullptr, 3})})})),
            Json::array({true, ""}));
  EXPECT_EQ(raw_git(repo.path(), {"show", ":" + kName}), "one\ntwo\nthree\n");
  EXPECT_EQ(result(bridge_client::call("unstage_file", {path, name})), true);
  EXPECT_EQ(staged_names(repo.path()), "");
  EXPECT_EQ(result(bridge_client::call("stage_file", {path, name})), true);
  EXPECT_EQ(staged_names(repo.path()), kName + '\0');
  EXPECT_EQ(result(bridge_client::call("unstage_file", {path, name})), true);
  EXPECT_EQ(result(bridge_client::call("discard_lines", {path, name, Json::array({Json::array({nullptr, 4})})})),
            Json::array({true, ""}));
  EXPECT_EQ(repo.read(kName), "one\ntwo\nthree\n");
  EXPECT_EQ(result(bridge_client::call("discard_files", {path, Json::array({name})})), Json::array({true, ""}));
  EXPECT_EQ(unstaged_names(repo.path()), "");
  EXPECT_EQ(repo.read(kName), "one\ntwo\n");

  // Extraction writes the file under its own bytes.
  fixture::TempDir target;
  EXPECT_EQ(result(bridge_client::call("extract_files", {path, first, Json::array({name}), target.str()})),
            Json::array({true, ""}));
  EXPECT_EQ(fixture::read_file(target.path() / kName), "one\ntwo\n");
}

// A repository whose folder name holds such a byte opens: its info gives the folder's bytes,
// and the operations named by them act in it.
TEST(BridgeNames, ARepositoryInAFolderNamedSoOpens) {
  fixture::TempDir parent;
  const fs::path folder = parent.path() / ("repo-" + std::string("\xe9"));
  fs::create_directories(folder);
  fixture::git(utf8_string(folder), {"init", "-q", "-b", "main"});
  fixture::write_file(folder / "a.txt", "a\n");
  fixture::git(utf8_string(folder), {"add", "a.txt"});
  fixture::git(utf8_string(folder), {"commit", "-q", "-m", "one"});
  fixture::write_file(folder / "a.txt", "b\n");
  const Json repo = bytes_of(utf8_string(folder));

  auto answers = exchange({
      Json{{"id", 1}, {"op", "get_repo_info"}, {"args", {repo}}},
      Json{{"id", 2}, {"op", "get_commit_graph"}, {"args", {repo}}},
      Json{{"id", 3}, {"op", "stage_file"}, {"args", {repo, "a.txt"}}},
  });
  ASSERT_EQ(answers.size(), 3u);
  const Json info = result(answers[0]);
  EXPECT_EQ(info["valid"], true) << info;
  EXPECT_EQ(info["name"], "repo-\xEF\xBF\xBD");
  EXPECT_EQ(info["path_bytes"], base64_encode(utf8_string(folder)));
  EXPECT_EQ(info["unstaged_count"], 1);
  EXPECT_EQ(result(answers[1]).size(), 1u) << answers[1];
  EXPECT_EQ(result(answers[2]), true);
  EXPECT_EQ(staged_names(folder), std::string("a.txt") + '\0');

  // What is stopped there is found in its git folder too.
  fixture::git(utf8_string(folder), {"commit", "-q", "-m", "two"});
  fixture::git(utf8_string(folder), {"checkout", "-q", "-b", "side", "HEAD~1"});
  fixture::write_file(folder / "a.txt", "c\n");
  fixture::git(utf8_string(folder), {"commit", "-q", "-a", "-m", "three"});
  fixture::git(utf8_string(folder), {"cherry-pick", "main"}, false);
  const Json stopped = result(bridge_client::call("get_repo_info", Json::array({repo})));
  EXPECT_EQ(stopped["operation"], "cherry-pick") << stopped;
  EXPECT_EQ(stopped["conflicted_count"], 1);
  EXPECT_EQ(result(bridge_client::call("abort_operation", Json::array({repo}))), Json::array({true, ""}));
}
