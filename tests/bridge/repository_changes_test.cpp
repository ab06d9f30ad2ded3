// Changing operations through the real quorvel-bridge: their bridge names and answer shapes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "bridge_client.hpp"
#include "repo_fixture.hpp"
#include "repository_state.hpp"

namespace fs = std::filesystem;
using bridge_client::exchange;

namespace {

// Runs batches of change requests through the bridge against temporary repositories and checks the
// JSON that comes back. Each test prepares its state with direct git commands, sends one ordered
// batch through exchange, and reads the answers by position, so answers[n] belongs to the request
// with id n + 1. Requests build on what earlier ones in the batch left behind, so reordering them
// changes what is tested.
Json request(int id, const std::string& op, Json args) { return Json{{"id", id}, {"op", op}, {"args", args}}; }

}  // namespace

TEST(BridgeChanges, CommitPushStashAndCloneAnswerAsThePageExpects) {
  fixture::Repo repo;
  const std::string origin = repo.add_bare_origin();
  repo.commit("base", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
  // Only a.txt is staged, so b.txt stays a working-tree change for the stash of request 2 to take.
  repo.write("a.txt", "a2\n");
  repo.git({"add", "a.txt"});
  repo.write("b.txt", "b2\n");
  fixture::TempDir clones;

  auto answers = exchange({
      request(1, "commit_and_push", {repo.str(), "Change a"}),
      request(2, "stash", {repo.str(), "later", {"b.txt"}}),
      request(3, "fetch", {repo.str()}),
      request(4, "pull", {repo.str()}),
      request(5, "push", {repo.str()}),
      request(6, "stash_apply", {repo.str(), "stash@{0}", true}),
      request(7, "clone_repo", {origin, utf8_string(clones.path() / "new"), "copy"}),
      request(8, "test_connection", {origin}),
  });
  ASSERT_EQ(answers.size(), 8u);
  EXPECT_EQ(answers[0]["result"], Json::array({true, "Committed and pushed successfully!"}));
  // Indexes 1 to 5 are stash, fetch, pull, push and stash_apply; their message text is left open,
  // only the pair and its flag are fixed.
  for (int i = 1; i < 6; ++i) {
    const Json& result = answers[i]["result"];
    ASSERT_TRUE(result.is_array() && result.size() == 2) << answers[i];
    EXPECT_EQ(result[0], true) << answers[i];
  }
  // The stash put b.txt back to "b\n", so "b2\n" shows that request 6 restored the change.
  EXPECT_EQ(repo.read("b.txt"), "b2\n");
  const Json& cloned = answers[6]["result"];
  ASSERT_EQ(cloned.size(), 3u);
  EXPECT_EQ(cloned[0], true) << cloned;
  // The third element is the folder of the clone, the target folder joined with the requested
  // name.
  EXPECT_EQ(cloned[2], utf8_string(clones.path() / "new" / "copy"));
  EXPECT_EQ(answers[7]["result"], Json::array({true, "Connection successful"}));
}

TEST(BridgeChanges, RefusalsAreAnswersNotErrors) {
  fixture::Repo repo;
  const std::string base = repo.commit("base", {{"notes.txt", "n\n"}});
  repo.commit("next");
  auto answers = exchange({
      request(1, "execute_interactive_rebase",
              {repo.str(), base, Json::array({Json{{"action", "exec"}, {"sha", "touch x"}}})}),
      request(2, "get_conflict_file_content", {repo.str(), "../outside.txt"}),
      request(3, "resolve_conflict", {repo.str(), "/tmp/outside.txt", "x"}),
      request(4, "checkout_branch", {repo.str(), "notes.txt"}),
      request(5, "execute_interactive_rebase",
              {repo.str(), base, Json::array({Json{{"sha", repo.head()}}, Json{{"action", "drop"}}})}),
  });
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[0]["result"][0], false);
  EXPECT_TRUE(starts_with(answers[0]["result"][1].get<std::string>(), "Invalid rebase plan: ")) << answers[0];
  // This operation reports a refusal as an object inside "result", not as a pair led by false.
  EXPECT_EQ(answers[1]["result"].begin().key(), "error");
  EXPECT_EQ(answers[2]["result"][0], false);
  // notes.txt is a tracked file; a plain git checkout of that name would restore the file and
  // count as success.
  EXPECT_EQ(answers[3]["result"][0], false);
  // A step without an action and a step without a sha do not make the plan invalid.
  EXPECT_EQ(answers[4]["result"], Json::array({true, ""}));
  // Had the exec step run, its touch would have left x in the top folder.
  EXPECT_FALSE(fs::exists(repo.path() / "x"));
}

TEST(BridgeChanges, OutcomesStoppedOperationsAndBackupsReachThePage) {
  fixture::Repo repo;
  repo.commit("base", {{"file.txt", "base\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("theirs", {{"file.txt", "theirs\n"}});
  repo.git({"checkout", "-q", "main"});
  const std::string ours = repo.commit("ours", {{"file.txt", "ours\n"}});

  auto answers = exchange({
      request(1, "merge_branch", {repo.str(), "topic"}),
      request(2, "get_repo_info", {repo.str()}),
      request(3, "abort_operation", {repo.str()}),
      request(4, "continue_operation", {repo.str()}),
      request(5, "get_backups", {repo.str(), "main"}),
      request(6, "delete_branch", {repo.str(), "topic"}),
  });
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0]["result"][0], false);
  // The code travels beside the pair, which keeps its two members.
  EXPECT_EQ(answers[0]["result"].size(), 2u) << answers[0];
  EXPECT_EQ(answers[0]["outcome"], "conflicts") << answers[0];
  EXPECT_EQ(answers[1]["result"]["operation"], "merge");
  EXPECT_EQ(answers[1]["result"]["conflicted_count"], 1);
  EXPECT_EQ(answers[2]["result"], Json::array({true, ""})) << answers[2];
  EXPECT_EQ(answers[3]["result"][0], false);
  EXPECT_EQ(answers[3]["result"].size(), 2u);
  const Json& backups = answers[4]["result"];
  ASSERT_EQ(backups.size(), 1u) << backups;
  EXPECT_EQ(backups[0]["sha"], ours);
  EXPECT_EQ(backups[0]["subject"], "ours");
  EXPECT_TRUE(backups[0]["timestamp"].is_number_integer());
  EXPECT_TRUE(starts_with(backups[0]["ref"].get<std::string>(), "refs/quorvel/backups/main/")) << backups;
  EXPECT_EQ(answers[5]["result"].size(), 2u) << answers[5];
  EXPECT_EQ(answers[5]["outcome"], "not_fully_merged") << answers[5];
  EXPECT_TRUE(answers[1]["outcome"].is_null()) << answers[1];
}

// A push the remote refuses because it has commits the branch lacks: the page tells it apart by
// the code beside the answer, reads the engine's own sentence beside it too, and the pair itself
// holds only git's text.
TEST(BridgeChanges, TheOutcomeAndTheEnginesSentenceTravelBesideATwoMemberPair) {
  fixture::Repo repo;
  repo.add_bare_origin();
  repo.commit("base", {{"a.txt", "a\n"}});
  repo.git({"push", "-q", "-u", "origin", "main"});
  repo.commit("theirs", {{"a.txt", "theirs\n"}});
  repo.git({"push", "-q", "origin", "main"});
  repo.git({"reset", "-q", "--hard", "HEAD~1"});
  repo.commit("ours", {{"b.txt", "ours\n"}});

  auto answers = exchange({request(1, "push", {repo.str()}), request(2, "stage_file", {repo.str(), "../outside"}),
                           request(3, "get_status_files", {repo.str()})});
  ASSERT_EQ(answers.size(), 3u);
  const Json& pushed = answers[0];
  ASSERT_TRUE(pushed["result"].is_array()) << pushed;
  EXPECT_EQ(pushed["result"].size(), 2u) << pushed;
  EXPECT_EQ(pushed["result"][0], false) << pushed;
  EXPECT_EQ(pushed["outcome"], "remote_ahead") << pushed;
  const std::string sentence = pushed["sentence"].get<std::string>();
  EXPECT_FALSE(sentence.empty()) << pushed;
  EXPECT_EQ(pushed["result"][1].get<std::string>().find(sentence), std::string::npos) << pushed;
  // A bare boolean cannot say why it failed; the sentence beside it does.
  EXPECT_EQ(answers[1]["result"], false) << answers[1];
  EXPECT_FALSE(answers[1]["sentence"].get<std::string>().empty()) << answers[1];
  // A read carries the members too, empty.
  EXPECT_TRUE(answers[2]["outcome"].is_null()) << answers[2];
  EXPECT_EQ(answers[2]["sentence"], "") << answers[2];
}

// A change that fails says what the repository shows, decided from the file system and git's
// exit codes, not from what the operation guessed on the way: a folder that is gone is no
// "nothing to commit" or "no such commit", a read-only repository no "local changes", a stale
// index.lock is "locked", and the lists kept in the git folder are errors, not empty, for a
// folder that is gone.
TEST(BridgeChanges, FailedChangesSayWhatTheRepositoryShows) {
  struct Spoil {
    std::string what;
    std::function<void(fixture::Repo&)> spoil;
    std::string message_part;  // in every failed change's message
    std::string outcome;       // of every failed change
    std::string or_outcome;    // ...or this one
  };
  const std::vector<Spoil> spoils = {
      {"folder deleted", [](fixture::Repo& repo) { fs::remove_all(repo.path()); }, "no longer exists", ""},
      {"read-only repository",
       [](fixture::Repo& repo) {
         // Root writes anywhere: the bridge then runs as another user, who may read but not write.
         if (::geteuid() == 0) return;
         for (const auto& entry : fs::recursive_directory_iterator(repo.path()))
           fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                           fs::perm_options::remove);
         fs::permissions(repo.path(), fs::perms::owner_write, fs::perm_options::remove);
       },
       // A history change says first that its backup could not be written, which holds.
       "cannot write to the repository", "", outcome::kBackupFailed},
      {"stale index.lock",
       [](fixture::Repo& repo) { fixture::write_file(repo.path() / ".git" / "index.lock", ""); }, "",
       "locked"},
  };
  for (const Spoil& s : spoils) {
    SCOPED_TRACE(s.what);
    fixture::Repo repo;
    repo.commit("base", {{"a.txt", "a\n"}});
    repo.git({"branch", "other"});
    repo.commit("next", {{"a.txt", "a2\n"}});
    repo.write("staged.txt", "staged\n");
    repo.git({"add", "staged.txt"});
    repo.write("a.txt", "changed\n");
    fs::permissions(repo.path(), fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec, fs::perm_options::add);
    const std::string path = repo.str();
    const std::string before = trim(repo.git({"rev-parse", "HEAD"}).out);
    s.spoil(repo);
    std::vector<std::string> prefix;
    std::vector<EnvOverride> env;
    if (s.what == "read-only repository" && ::geteuid() == 0) {
      prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
      // git refuses another user's repository unless told it is safe.
      env = {{"GIT_CONFIG_COUNT", "1"}, {"GIT_CONFIG_KEY_0", "safe.directory"}, {"GIT_CONFIG_VALUE_0", "*"}};
    }
    struct Change {
      std::string op;
      Json args;
    };
    const std::vector<Change> changes = {
        {"commit", {path, "message"}},
        {"checkout_branch", {path, "other"}},
        {"stash", {path}},
        {"discard_files", {path, {"a.txt"}}},
        {"cherry_pick", {path, {"other"}}},
        {"revert_commit", {path, "HEAD"}},
        {"create_tag", {path, "v1", "HEAD"}},
        {"stash_and_checkout", {path, "other"}},
        {"reset_branch", {path, "other", "--hard"}},
        {"stage_file", {path, "a.txt"}},
    };
    std::string input;
    for (size_t i = 0; i < changes.size(); ++i)
      input += request(static_cast<int>(i), changes[i].op, changes[i].args).dump() + "\n";
    std::vector<std::string> argv = prefix;
    argv.push_back(prefix.empty() ? QUORVEL_BRIDGE_PATH : bridge_client::bridge_for_another_user());
    ProcessOutput p = run_process(argv, std::nullopt, input, env);
    ASSERT_TRUE(p.started) << p.error;
    const auto lines = split_lines(p.out);
    ASSERT_EQ(lines.size(), changes.size()) << p.out << p.err;
    for (size_t i = 0; i < changes.size(); ++i) {
      const Json answer = Json::parse(lines[i]);
      SCOPED_TRACE(changes[i].op + ": " + answer.dump());
      const Json& result = answer["result"];
      const bool pair = result.is_array() && result.size() == 2;
      ASSERT_TRUE(pair || result.is_boolean());
      // A tag or a ref needs no index: beside a stale lock they are made as usual.
      if (s.outcome == outcome::kLocked && changes[i].op == "create_tag") {
        EXPECT_EQ(result[0], true);
        continue;
      }
      EXPECT_EQ(pair ? result[0] : result, false);
      // What the user reads: the engine's sentence and the message.
      const std::string said = answer["sentence"].get<std::string>() + "\n" + (pair ? result[1].get<std::string>() : "");
      EXPECT_NE(said.find(s.message_part), std::string::npos);
      const Json expected = s.outcome.empty() ? Json(nullptr) : Json(s.outcome);
      if (s.or_outcome.empty() || answer["outcome"] != Json(s.or_outcome)) EXPECT_EQ(answer["outcome"], expected);
    }
    if (fs::exists(repo.path())) {
      EXPECT_EQ(trim(repo.git({"rev-parse", "HEAD"}).out), before);
      EXPECT_EQ(repo.read("a.txt"), "changed\n");
      fs::remove(repo.path() / ".git" / "index.lock");
      for (const auto& entry : fs::recursive_directory_iterator(repo.path()))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
      fs::permissions(repo.path(), fs::perms::owner_write, fs::perm_options::add);
    } else {
      auto answers = exchange({request(1, "get_undo_history", {path}), request(2, "get_discarded", {path}),
                               request(3, "get_backups", {path, "main"})});
      ASSERT_EQ(answers.size(), 3u);
      for (const Json& answer : answers)
        EXPECT_EQ(answer["error"], "The folder " + path + " no longer exists.") << answer;
    }
  }
}

// A fetch the repository guard refuses says why, not that there is no remote; nothing runs.
TEST(BridgeChanges, ARefusedFetchSaysItWasRefused) {
  fixture::Repo repo;
  repo.commit("base");
  repo.add_bare_origin();
  fixture::TempDir marks;
  const fs::path marker = marks.path() / "ran";
  repo.git({"config", "remote.origin.uploadpack", "touch '" + utf8_string(marker) + "'; exec git-upload-pack"});
  for (const std::string op : {"fetch", "pull", "push"}) {
    const Json answer = bridge_client::call(op, {repo.str()});
    SCOPED_TRACE(answer.dump());
    ASSERT_TRUE(answer["result"].is_array());
    EXPECT_EQ(answer["result"][0], false);
    const std::string message = answer["result"][1].get<std::string>();
    EXPECT_NE(message.find("remote.origin.uploadpack"), std::string::npos);
    EXPECT_EQ(message.find("no remote"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(marker));
}
