// The daily operations through the real quorvel-bridge: their names, argument defaults, answer
// shapes (pairs of exactly two members, the outcome beside them) and the repository afterwards
// as plain git sees it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "bridge_client.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;
using bridge_client::call;
using bridge_client::exchange;

namespace {

Json request(int id, const std::string& op, Json args) { return Json{{"id", id}, {"op", op}, {"args", args}}; }

// Compares the first member with ok and wants a string second, so an answer with a third member
// fails even if the call itself worked.
bool is_pair(const Json& answer, bool ok) {
  const Json& r = answer["result"];
  return r.is_array() && r.size() == 2 && r[0] == ok && r[1].is_string();
}

// rev-parse --verify fails for a ref that does not exist, so git's success is the answer.
bool has_ref(const std::string& dir, const std::string& ref) {
  return fixture::git(dir, {"rev-parse", "-q", "--verify", ref}, false).success;
}

}  // namespace

TEST(BridgeDailyWork, BranchesRemotesAndNewRepositories) {
  fixture::Repo repo;
  const std::string origin = repo.add_bare_origin();
  repo.commit("base", {{"a.txt", "a\n"}});
  repo.git({"push", "-q", "-u", "origin", "main"});
  repo.git({"branch", "topic"});
  fixture::TempDir place;
  const std::string fresh = utf8_string(place.path() / "fresh");

  // The order matters, as later requests build on earlier ones: 1 creates the feature branch that
  // 3 and 4 push, 5 deletes what 3 pushed, and 8 meets the folder that 7 initialised.
  auto answers = exchange({
      request(1, "rename_branch", {repo.str(), "topic", "feature"}),
      request(2, "rename_branch", {repo.str(), "feature", "main"}),
      request(3, "push_branch", {repo.str(), "origin", "feature"}),
      request(4, "push_branch", {repo.str(), "origin", "feature", "review/feature", true}),
      request(5, "delete_remote_branch", {repo.str(), "origin", "feature"}),
      request(6, "fetch_all", {repo.str()}),
      request(7, "init_repository", {fresh}),
      request(8, "init_repository", {fresh, "trunk"}),
      request(9, "push_branch", {repo.str(), "--upload-pack=touch x", "feature"}),
  });
  ASSERT_EQ(answers.size(), 9u);
  // Indexes are one below the request ids. The failures at 1, 7 and 8 are the rename onto the
  // existing main, the second init of the same folder, and the remote name that looks like a git
  // option.
  for (int i : {0, 2, 3, 4, 5, 6}) EXPECT_TRUE(is_pair(answers[i], true)) << answers[i];
  for (int i : {1, 7, 8}) EXPECT_TRUE(is_pair(answers[i], false)) << answers[i];
  EXPECT_TRUE(has_ref(repo.str(), "refs/heads/feature"));
  EXPECT_FALSE(has_ref(repo.str(), "refs/heads/topic"));
  EXPECT_FALSE(has_ref(origin, "refs/heads/feature"));  // pushed, then deleted
  EXPECT_TRUE(has_ref(origin, "refs/heads/review/feature"));
  // The push under another name, with its final true, made that remote branch the upstream of
  // feature.
  EXPECT_EQ(trim(repo.git({"rev-parse", "--abbrev-ref", "feature@{upstream}"}).out), "origin/review/feature");
  EXPECT_TRUE(fs::exists(utf8_path(fresh) / ".git"));
  // The file x would be here if the option posing as a remote had made git run its command in the
  // repository.
  EXPECT_FALSE(fs::exists(repo.path() / "x"));

  const Json identity = call("get_user_identity", {repo.str()});
  EXPECT_TRUE(identity["result"].contains("name") && identity["result"].contains("email")) << identity;

  // The undo history lists each change; only the rename can be taken back.
  const Json history = call("get_undo_history", {repo.str()})["result"];
  // Several pushes share one action name, so the map holds the value of the last one listed.
  std::map<std::string, bool> undoable;
  for (const Json& e : history) undoable[e["action"].get<std::string>()] = e["undoable"].get<bool>();
  EXPECT_TRUE(undoable.at("rename_branch"));
  EXPECT_FALSE(undoable.at("push_branch"));
  EXPECT_FALSE(undoable.at("delete_remote_branch"));
}

TEST(BridgeDailyWork, PullOnADirtyTreeIsRefusedThenDoneWithAutostash) {
  fixture::Repo repo;
  const std::string origin = repo.add_bare_origin();
  repo.commit("base", {{"f.txt", "1\n2\n3\n4\n5\n6\n7\n"}});
  repo.git({"push", "-q", "-u", "origin", "main"});
  fixture::TempDir other;
  const std::string work = utf8_string(other.path() / "w");
  fixture::git(other.str(), {"clone", "-q", origin, work});
  fixture::write_file(utf8_path(work) / "f.txt", "1 theirs\n2\n3\n4\n5\n6\n7\n");
  fixture::git(work, {"commit", "-q", "-am", "theirs"});
  fixture::git(work, {"push", "-q"});
  // A local commit next to the remote one makes the histories diverge, so the pull has something
  // to rebase. It touches another file, so the commits themselves do not conflict.
  repo.commit("mine", {{"g.txt", "g\n"}});
  repo.write("f.txt", "1\n2\n3\n4\n5\n6\n7 mine\n");

  const Json refused = call("pull_with", {repo.str(), "rebase"});
  EXPECT_TRUE(is_pair(refused, false)) << refused;
  EXPECT_EQ(refused["outcome"], "local_changes") << refused;
  const Json pulled = call("pull_with", {repo.str(), "rebase", true});
  EXPECT_TRUE(is_pair(pulled, true)) << pulled;
  EXPECT_EQ(repo.read("f.txt"), "1 theirs\n2\n3\n4\n5\n6\n7 mine\n");
  EXPECT_EQ(trim(repo.git({"stash", "list"}).out), "");

  // Changes on the line the next pull changes cannot come back: kept in the stash, named.
  fixture::write_file(utf8_path(work) / "f.txt", "1 theirs again\n2\n3\n4\n5\n6\n7\n");
  fixture::git(work, {"commit", "-q", "-am", "theirs again"});
  fixture::git(work, {"push", "-q"});
  repo.git({"checkout", "-q", "--", "f.txt"});
  repo.write("f.txt", "1 mine\n2\n3\n4\n5\n6\n7\n");
  const Json fetched = call("fetch_all", {repo.str(), true});
  EXPECT_TRUE(is_pair(fetched, true)) << fetched;
  const Json conflicted = call("pull_with", {repo.str(), "merge", true});
  EXPECT_TRUE(is_pair(conflicted, false)) << conflicted;
  EXPECT_EQ(conflicted["outcome"], "autostash_conflicts") << conflicted;
  EXPECT_NE(conflicted["result"][1].get<std::string>().find("stash@{0}"), std::string::npos) << conflicted;
  // The entry holds the file as it was before the pull, so the user's edit can still be recovered
  // in full.
  EXPECT_EQ(repo.git({"show", "stash@{0}:f.txt"}).out, "1 mine\n2\n3\n4\n5\n6\n7\n");
}

TEST(BridgeDailyWork, WorktreesAndTheBranchTheyHold) {
  fixture::Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  repo.git({"branch", "topic"});
  fixture::TempDir place;
  const std::string folder = utf8_string(place.path() / "topic-tree");
  // Request 1 checks topic out in the new folder. Git lets a branch be checked out in one worktree
  // at a time, so 3 and 5, which want topic elsewhere, have to fail.
  auto answers = exchange({
      request(1, "add_worktree", {repo.str(), folder, "topic"}),
      request(2, "get_worktrees", {repo.str()}),
      request(3, "checkout_branch", {repo.str(), "topic"}),
      request(4, "get_sidebar_data", {repo.str()}),
      request(5, "add_worktree", {repo.str(), utf8_string(place.path() / "again"), "topic"}),
  });
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_TRUE(is_pair(answers[0], true)) << answers[0];
  const Json& list = answers[1]["result"];
  ASSERT_EQ(list.size(), 2u) << list;
  // Compared as a whole object, so a missing or an additional key fails too. The main worktree is
  // expected first.
  EXPECT_EQ(list[0], (Json{{"path", repo.str()}, {"branch", "main"}, {"head", repo.head()}, {"is_main", true},
                           {"is_current", true}, {"locked", false}, {"prunable", false}}));
  EXPECT_EQ(list[1]["path"], folder);
  EXPECT_EQ(list[1]["branch"], "topic");
  EXPECT_TRUE(is_pair(answers[2], false));
  // The refusal has to name the folder that holds the branch, so the user knows where to find it.
  EXPECT_NE(answers[2]["result"][1].get<std::string>().find(folder), std::string::npos) << answers[2];
  // topic is held by the added worktree and carries its folder; main, checked out in the
  // repository itself, must not have the key at all.
  for (const Json& b : answers[3]["result"]["branches"])
    if (b["name"] == "topic") EXPECT_EQ(b["worktree"], folder);
    else EXPECT_FALSE(b.contains("worktree")) << b;
  EXPECT_TRUE(is_pair(answers[4], false));

  fixture::write_file(utf8_path(folder) / "a.txt", "changed\n");
  // a.txt has an uncommitted change in the worktree, so removal without the extra argument is
  // refused.
  const Json refused = call("remove_worktree", {repo.str(), folder});
  EXPECT_EQ(refused["outcome"], "local_changes") << refused;
  const Json removed = call("remove_worktree", {repo.str(), folder, true});
  EXPECT_TRUE(is_pair(removed, true)) << removed;
  EXPECT_FALSE(fs::exists(utf8_path(folder)));
  // Worktrees share one stash, so the change saved from the removed folder can be read from the
  // main repository.
  EXPECT_EQ(repo.git({"show", "stash@{0}:a.txt"}).out, "changed\n");
  EXPECT_TRUE(is_pair(call("prune_worktrees", {repo.str()}), true));
}

TEST(BridgeDailyWork, SubmodulesListUpdateAndTheirDiff) {
  fixture::Repo lib("quorvel-lib");
  // The two library commits give the submodule link an old and a new value: super records this one
  // when it adds lib, and the second with "bump lib".
  const std::string first = lib.commit("lib one", {{"lib.txt", "1\n"}});
  fixture::Repo super("quorvel-super");
  super.commit("one", {{"r.txt", "r\n"}});
  super.git({"submodule", "add", "-q", lib.str(), "lib"});
  super.git({"commit", "-q", "-m", "add lib"});
  // Has to come after "add lib" is committed, or super would record this commit from the start and
  // there would be no move to show.
  const std::string second = lib.commit("lib two", {{"lib.txt", "2\n"}});
  fixture::git(utf8_string(super.path() / "lib"), {"pull", "-q", "origin", "main"});
  super.git({"commit", "-q", "-am", "bump lib"});
  fixture::TempDir place;
  const std::string plain = utf8_string(place.path() / "plain");
  // A clone without --recurse-submodules leaves the submodule folder empty, which gives the
  // uninitialized state and the null checked_out_sha expected below.
  fixture::git(place.str(), {"clone", "-q", super.str(), plain});

  const Json before = call("get_submodules", {plain})["result"];
  ASSERT_EQ(before.size(), 1u) << before;
  EXPECT_EQ(before[0], (Json{{"path", "lib"}, {"name", "lib"}, {"url", lib.str()}, {"recorded_sha", second},
                             {"checked_out_sha", nullptr}, {"state", "uninitialized"}}));
  const Json updated = call("update_submodules", {plain});
  EXPECT_TRUE(is_pair(updated, true)) << updated;
  // The update checks out the commit super records, which here is the second one.
  EXPECT_EQ(trim(fixture::git(utf8_string(utf8_path(plain) / "lib"), {"rev-parse", "HEAD"}).out), second);
  EXPECT_EQ(call("get_submodules", {plain})["result"][0]["state"], "up_to_date");

  // super.head() is the "bump lib" commit, where the path lib is a link moving from first to
  // second. The answer therefore lists the one library commit in between instead of changed text
  // lines.
  const Json diff = call("get_file_diff", {super.str(), "lib", false, super.head()})["result"];
  EXPECT_EQ(diff["submodule"], (Json{{"old_sha", first}, {"new_sha", second},
                                     {"commits", Json::array({Json{{"sha", second}, {"subject", "lib two"}}})}}))
      << diff;
  // r.txt is an ordinary file of super and not a submodule, so naming it must fail.
  EXPECT_TRUE(is_pair(call("update_submodules", {plain, Json::array({"r.txt"})}), false));
}

TEST(BridgeDailyWork, StashWithUntrackedFilesIsOneGraphRow) {
  fixture::Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  repo.write("a.txt", "b\n");
  repo.write("new.txt", "n\n");
  // The last argument takes untracked files along: new.txt was never added, yet the status below
  // is empty.
  EXPECT_TRUE(is_pair(call("stash", {repo.str(), "all of it", nullptr, true}), true));
  EXPECT_EQ(trim(repo.git({"status", "--porcelain"}).out), "");
  const Json graph = call("get_commit_graph", {repo.str()})["result"];
  // Git stores such a stash as a commit with three parents: HEAD, the index and the untracked
  // files. The graph must hide the last two, leaving one row for the stash and one for base.
  ASSERT_EQ(graph.size(), 2u) << graph;
  EXPECT_EQ(graph[0]["sha"], trim(repo.git({"rev-parse", "refs/stash"}).out));
  // Just the commit the stash was made on remains as a parent, so no line leads to a row that is
  // not in the graph.
  EXPECT_EQ(graph[0]["parents"], Json::array({repo.head()}));
}
