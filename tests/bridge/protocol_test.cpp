#include <gtest/gtest.h>

#include <set>

#include "app.hpp"
#include "bridge_client.hpp"
#include "repo_fixture.hpp"
#include "undo_journal.hpp"

using bridge_client::call;
using bridge_client::exchange;

// The first version's operations stay, each registered once; operations added later come after
// them. (Which operations the page may call is checked against the page's own table in
// tests/web/bridge-contract.test.ts.)
TEST(BridgeProtocol, KeepsTheFirstOperationsInOrderAndEachNameOnce) {
  const std::vector<std::string> first = {
      "get_current_cwd", "select_folder_dialog", "open_file", "show_in_explorer", "open_terminal",
      "get_repo_info", "get_commit_graph", "get_sidebar_data", "get_status_files", "get_commit_details",
      "extract_files", "get_commits_for_rebase", "get_commit_file_tree", "get_file_diff", "stage_file",
      "unstage_file", "stage_all", "unstage_all", "commit", "commit_and_push", "checkout_branch",
      "create_branch", "delete_branch", "merge_branch", "reset_branch", "rebase_branch",
      "execute_interactive_rebase", "abort_rebase", "continue_rebase", "get_conflict_file_content",
      "resolve_conflict", "fetch", "pull", "push", "stash", "stash_apply", "stash_drop", "discard_files",
      "clone_repo", "test_connection", "load_settings", "save_settings"};
  std::vector<std::string> names;
  for (const auto& op : bridge_operations()) names.push_back(op.name);
  ASSERT_GE(names.size(), first.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + first.size()), first);
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
}

TEST(BridgeProtocol, AnswersCarryTheRequestId) {
  fixture::Repo repo;
  repo.commit("first");
  auto answers = exchange({Json{{"id", "a"}, {"op", "get_repo_info"}, {"args", {repo.str()}}},
                           Json{{"id", 7}, {"op", "get_current_cwd"}, {"args", Json::array()}},
                           Json{{"id", 8}, {"op", "select_folder_dialog"}}});
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0]["id"], "a");
  EXPECT_EQ(answers[0]["result"]["current_branch"], "main");
  EXPECT_EQ(answers[0]["result"].begin().key(), "valid");
  EXPECT_EQ(answers[1]["id"], 7);
  EXPECT_TRUE(answers[1]["result"].is_string());
  EXPECT_TRUE(answers[2]["result"].is_null());  // no window to ask
}

TEST(BridgeProtocol, BadRequestsGetErrorsAndTheBridgeKeepsServing) {
  struct Case {
    std::string line;
    std::string error_part;
  } cases[] = {
      {R"({"id":1,"op":"no_such_op","args":[]})", "Unknown operation"},
      {R"({"id":2,"op":"get_repo_info","args":[]})", "missing required argument 'path'"},
      {R"({"id":3,"op":"get_repo_info","args":[42]})", "must be a string"},
      {R"({"id":4,"op":"get_commit_graph","args":[".", "many"]})", "must be an integer"},
      {R"({"id":5,"op":"get_repo_info","args":[".", true, "extra"]})", "at most 2"},
      {R"({"id":6,"op":"stage_all","args":"."})", "must be an array"},
      {R"(not json)", "Invalid JSON"},
      {R"({"id":8})", "\"op\""},
  };
  std::string input;
  for (const auto& c : cases) input += c.line + "\n";
  input += R"({"id":99,"op":"get_current_cwd"})" "\n";
  ProcessOutput p = run_process({QUORVEL_BRIDGE_PATH}, std::nullopt, input);
  ASSERT_TRUE(p.started);
  EXPECT_EQ(p.exit_code, 0);
  auto lines = split_lines(p.out);
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    Json answer = Json::parse(lines[i]);
    ASSERT_TRUE(answer.contains("error")) << cases[i].line;
    EXPECT_NE(answer["error"].get<std::string>().find(cases[i].error_part), std::string::npos)
        << answer["error"] << " for " << cases[i].line;
  }
  EXPECT_TRUE(Json::parse(lines.back()).contains("result"));
}

TEST(BridgeProtocol, TrailingArgumentsTakeTheirDefaults) {
  struct Case {
    std::string op;
    Json args;
    std::vector<Json> bound;
  } cases[] = {
      {"get_commit_graph", {"r"}, {"r", 300, "topo", 0}},
      {"get_file_diff", {"r", "f"}, {"r", "f", false, nullptr, false, nullptr, nullptr}},
      {"get_file_history", {"r", "f"}, {"r", "f", 300}},
      {"get_blame", {"r", "f"}, {"r", "f", nullptr}},
      {"search_commits", {"r", "q", "message"}, {"r", "q", "message", 300}},
      {"get_compare_files", {"r", "a"}, {"r", "a", nullptr}},
      {"commit", {"r", "s"}, {"r", "s", "", false}},
      {"create_branch", {"r", "b"}, {"r", "b", nullptr}},
      {"merge_branch", {"r", "b"}, {"r", "b", "", false}},
      {"rebase_branch", {"r", "b"}, {"r", "b", false}},
      {"pull_with", {"r", "rebase"}, {"r", "rebase", false}},
      {"push_branch", {"r", "origin", "b"}, {"r", "origin", "b", nullptr, false}},
      {"fetch_all", {"r"}, {"r", false}},
      {"init_repository", {"f"}, {"f", nullptr}},
      {"add_worktree", {"r", "f", "b"}, {"r", "f", "b", nullptr}},
      {"remove_worktree", {"r", "f"}, {"r", "f", false}},
      {"update_submodules", {"r"}, {"r", nullptr, true}},
      {"reset_branch", {"r", "abc"}, {"r", "abc", "--mixed"}},
      {"push", {"r"}, {"r", false}},
      {"stash", {"r"}, {"r", "", nullptr, false}},
      {"stash_apply", {"r", "stash@{0}"}, {"r", "stash@{0}", false}},
      {"delete_branch", {"r", "b"}, {"r", "b", false}},
      {"get_commit_graph", {"r", 20.0}, {"r", 20, "topo", 0}},
  };
  for (const auto& c : cases) {
    const BridgeOperation* op = find_bridge_operation(c.op);
    ASSERT_NE(op, nullptr) << c.op;
    EXPECT_EQ(bind_arguments(*op, c.args), c.bound) << c.op;
  }
}

TEST(BridgeProtocol, DiagnosticLinesNeverReachTheAnswerStream) {
  // Writes to standard output from inside an operation must not corrupt the protocol.
  fixture::Repo repo;
  auto answers = exchange({Json{{"id", 1}, {"op", "open_file"}, {"args", {repo.str(), "missing.txt"}}},
                           Json{{"id", 2}, {"op", "get_current_cwd"}}});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0]["result"].is_null());
  EXPECT_EQ(answers[1]["id"], 2);
}

// Reset and merge take a mode by name; a value outside the list never reaches git (nothing is
// reset, no backup branch is made) and the error names the accepted values.
TEST(BridgeProtocol, ResetAndMergeModesAreOnlyTheNamedOnes) {
  fixture::Repo repo;
  repo.commit("first", {{"a.txt", "1\n"}});
  repo.commit("second", {{"a.txt", "2\n"}});
  const std::string tip = repo.head();
  struct Case {
    std::string op;
    Json args;
  } refused[] = {
      {"reset_branch", {repo.str(), "HEAD~1", "--hardest"}},
      {"reset_branch", {repo.str(), "HEAD~1", "-q"}},
      {"reset_branch", {repo.str(), "HEAD~1", ""}},
      {"reset_branch", {repo.str(), "HEAD~1", "--patch"}},
      {"merge_branch", {repo.str(), "main", "--no-verify"}},
      {"merge_branch", {repo.str(), "main", "-s"}},
  };
  for (const auto& c : refused) {
    Json answer = call(c.op, c.args);
    ASSERT_TRUE(answer.contains("error")) << c.op << " " << c.args.dump();
    const std::string error = answer["error"].get<std::string>();
    EXPECT_NE(error.find("must be one of"), std::string::npos) << error;
    EXPECT_NE(error.find(c.op == "reset_branch" ? "\"--keep\"" : "\"--ff-only\""), std::string::npos) << error;
  }
  EXPECT_EQ(repo.head(), tip);
  EXPECT_FALSE(repo.git({"rev-parse", "--verify", "-q", "refs/heads/backup/main"}, false).success);

  Json soft = call("reset_branch", {repo.str(), "HEAD~1", "--soft"});
  ASSERT_TRUE(soft.contains("result")) << soft.dump();
  EXPECT_EQ(soft["result"][0], true) << soft.dump();
  EXPECT_NE(repo.head(), tip);
}

// With --events every request gets a thread of its own. Under a process limit the system refuses
// some or all of them: each such request is answered with the reason, by its id, and the bridge
// reads on; none is lost and it never aborts. The limit is set by a wrapper (prlimit), as a
// user other than root where the test runs as root, since root is not held to the limit.
TEST(BridgeProtocol, EventsUnderAProcessLimitAnswerEveryRequestByItsId) {
  struct Case {
    int max_processes;
    bool every_request_refused;
  } cases[] = {{1, true}, {40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("at most " + std::to_string(c.max_processes) + " processes");
    std::vector<std::string> argv;
    if (::geteuid() == 0) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    argv.insert(argv.end(), {"prlimit", "--nproc=" + std::to_string(c.max_processes), "--",
                             ::geteuid() == 0 ? bridge_client::bridge_for_another_user() : QUORVEL_BRIDGE_PATH,
                             "--events"});
    constexpr int kRequests = 400;
    std::string input;
    for (int id = 1; id <= kRequests; ++id) {
      // Reads that start git (which the limit may refuse too) and one that starts nothing.
      const Json args = id % 2 ? Json::array({"/"}) : Json::array();
      input += Json{{"id", id}, {"op", id % 2 ? "get_repo_info" : "get_current_cwd"}, {"args", args}}.dump() + "\n";
    }
    // A request refused at parsing: its id is still read.
    input += R"({"id":)" + std::to_string(kRequests + 1) + R"(,"op":"get_current_cwd","args":)" +
             std::string(100, '[') + std::string(100, ']') + "}\n";
    ProcessOutput p = run_process(argv, std::nullopt, input);
    ASSERT_TRUE(p.started) << p.error;
    EXPECT_EQ(p.exit_code, 0) << p.err;
    std::vector<int> answered(kRequests + 2, 0);
    size_t refused = 0;
    for (std::string_view line : split_lines(p.out)) {
      Json answer = Json::parse(line);
      ASSERT_TRUE(answer["id"].is_number_integer()) << line;
      const int id = answer["id"].get<int>();
      ASSERT_TRUE(id >= 1 && id <= kRequests + 1) << line;
      ++answered[id];
      if (answer.contains("error") && answer["error"].get<std::string>().find("refused a thread") != std::string::npos)
        ++refused;
      if (id == kRequests + 1) EXPECT_TRUE(answer.contains("error")) << line;
    }
    for (int id = 1; id <= kRequests + 1; ++id) EXPECT_EQ(answered[id], 1) << "request " << id;
    if (c.every_request_refused) EXPECT_EQ(refused, static_cast<size_t>(kRequests + 1));
  }
}

// Every mode of every declared operation: a value outside its names is refused by the table
// before anything runs, whichever operation it is (pull_with's and search_commits' included).
TEST(BridgeProtocol, EveryModeParameterRefusesAnythingButItsNames) {
  size_t modes = 0;
  for (const BridgeOperation& op : bridge_operations()) {
    for (size_t i = 0; i < op.params.size(); ++i) {
      if (op.params[i].allowed.empty()) continue;
      ++modes;
      for (const char* value : {"--upload-pack=x", "-c", "MERGE"}) {
        Json args = Json::array();
        for (size_t j = 0; j <= i; ++j)
          args.push_back(j == i ? Json(value) : op.params[j].default_value.value_or(Json("x")));
        EXPECT_THROW(bind_arguments(op, args), BridgeError) << op.name << " " << op.params[i].name << "=" << value;
      }
    }
  }
  EXPECT_GE(modes, 6u);  // reset, merge, pull, graph order, search field, zoom
}

// While the journal still lists recorded changes by name (undo.cpp), a declaration's word on
// whether its operation is a change agrees with it.
TEST(BridgeProtocol, ADeclaredChangeIsExactlyWhatTheUndoJournalRecords) {
  for (const BridgeOperation& op : bridge_operations())
    EXPECT_EQ(op.recorded, is_recorded_change(op.name)) << op.name;
}
