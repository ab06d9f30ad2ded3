// Renaming a branch, pushing one to another remote or name, deleting a remote branch and
// fetching every remote, on real repositories with bare remotes; each result is read back with
// plain git.

#include <gtest/gtest.h>

#include "git_engine.hpp"
#include "repo_fixture.hpp"
#include "undo_journal.hpp"

using fixture::Repo;
using fixture::TempDir;

namespace {

// Renames, pushes, deletes and fetches through GitEngine, then reads the refs on both sides to see
// what really moved. The lookups take a directory and not a Repo, so the same check serves the
// local repository, a bare remote and a colleague's clone. An unresolved name gives an empty
// string, or false from has_ref. The refusal tests also compare the refs afterwards, because a
// call could report failure and still have changed something.
std::string rev(const std::string& dir, const std::string& what) {
  return trim(fixture::git(dir, {"rev-parse", "-q", "--verify", what}, false).out);
}

bool has_ref(const std::string& dir, const std::string& ref) {
  return fixture::git(dir, {"rev-parse", "-q", "--verify", ref}, false).success;
}

class BranchRemoteBasics : public ::testing::Test {
 protected:
  // After this the origin holds main and no other ref, which the push refusals later compare
  // against.
  void SetUp() override {
    repo.commit("one", {{"a.txt", "1\n"}});
    repo.git({"push", "-q", "-u", "origin", "main"});
  }
  Repo repo;
  // Declared after repo because its initializer runs on repo; it is also set before SetUp pushes
  // to it.
  std::string origin = repo.add_bare_origin();
};

}  // namespace

TEST_F(BranchRemoteBasics, RenameCarriesTheUpstreamAndHead) {
  repo.git({"branch", "--set-upstream-to=origin/main", "main"});
  OpResult r = GitEngine::rename_branch(repo.str(), "main", "trunk");
  ASSERT_TRUE(r.ok) << r.message;
  // HEAD has to follow the rename; if it still named main, it would point to a branch that no
  // longer exists.
  EXPECT_EQ(trim(repo.git({"symbolic-ref", "HEAD"}).out), "refs/heads/trunk");
  EXPECT_FALSE(has_ref(repo.str(), "refs/heads/main"));
  // Only the local name changes: the upstream is still main on the origin.
  EXPECT_EQ(trim(repo.git({"rev-parse", "--abbrev-ref", "trunk@{upstream}"}).out), "origin/main");
}

TEST_F(BranchRemoteBasics, RenameRefusals) {
  repo.git({"branch", "topic"});
  // By default for-each-ref prints the sha, type and name of each ref, so the comparison at the
  // end notices a moved branch as well as a renamed one.
  const std::string before = trim(repo.git({"for-each-ref", "refs/heads"}).out);
  struct Case {
    std::string old_name, new_name;
  };
  // The last pair puts an option in the place of the old name. All six pairs run on one
  // repository, so a rename that slipped through also shows up in the final comparison.
  for (const Case& c : std::vector<Case>{{"topic", "main"},          // an existing name
                                         {"topic", "--force"},       // an option
                                         {"topic", "a..b"},          // not a ref name
                                         {"topic", "@{-1}"},         // git would expand it
                                         {"nothing", "fresh"},       // no such branch
                                         {"-d", "fresh"}}) {
    OpResult r = GitEngine::rename_branch(repo.str(), c.old_name, c.new_name);
    EXPECT_FALSE(r.ok) << c.old_name << " -> " << c.new_name;
    EXPECT_FALSE(r.message.empty());
  }
  EXPECT_EQ(trim(repo.git({"for-each-ref", "refs/heads"}).out), before);
}

TEST_F(BranchRemoteBasics, RenameIsUndoneUnderItsOldName) {
  repo.git({"branch", "topic"});
  // The upstream is written straight into the configuration, so no topic branch is needed on the
  // origin. It gives the undo something to carry back besides the ref.
  repo.git({"config", "branch.topic.remote", "origin"});
  repo.git({"config", "branch.topic.merge", "refs/heads/main"});
  const Json args = {{"path", repo.str()}, {"old_name", "topic"}, {"new_name", "renamed"}};
  // The recording has to enclose the change: it begins while topic still exists and is finished
  // after the rename. The engine is called directly here, so the test does both steps itself.
  ChangeRecording recording = begin_change(repo.str(), "rename_branch", args);
  ASSERT_TRUE(GitEngine::rename_branch(repo.str(), "topic", "renamed").ok);
  EXPECT_EQ(finish_change(recording, true), "");
  const std::vector<UndoEntry> history = GitEngine::get_undo_history(repo.str());
  ASSERT_FALSE(history.empty());
  ASSERT_TRUE(history[0].undoable);
  OpResult undone = GitEngine::undo(repo.str(), history[0].id);
  ASSERT_TRUE(undone.ok) << undone.message;
  EXPECT_TRUE(has_ref(repo.str(), "refs/heads/topic"));
  EXPECT_FALSE(has_ref(repo.str(), "refs/heads/renamed"));
  // Git keeps a branch's upstream under the branch's name, so undoing the rename must bring this
  // setting back under topic too.
  EXPECT_EQ(trim(repo.git({"config", "branch.topic.merge"}).out), "refs/heads/main");
}

TEST_F(BranchRemoteBasics, PushBranchUnderAnotherNameAndSetsTheUpstreamOnlyWhenAsked) {
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic", {{"b.txt", "b\n"}});
  // Local topic goes to review/topic on the origin. With false as the last argument the branch
  // must stay without an upstream, so the lookup of its upstream below has to fail.
  OpResult plain = GitEngine::push_branch(repo.str(), "origin", "topic", "review/topic", false);
  ASSERT_TRUE(plain.ok) << plain.message;
  EXPECT_EQ(rev(origin, "refs/heads/review/topic"), repo.head());
  EXPECT_FALSE(has_ref(origin, "refs/heads/topic"));
  EXPECT_FALSE(repo.git({"rev-parse", "--abbrev-ref", "topic@{upstream}"}, false).success);

  // Without a remote name the branch is pushed under its own, so topic appears beside
  // review/topic, and this time it becomes the upstream.
  OpResult tracked = GitEngine::push_branch(repo.str(), "origin", "topic", std::nullopt, true);
  ASSERT_TRUE(tracked.ok) << tracked.message;
  EXPECT_EQ(rev(origin, "refs/heads/topic"), repo.head());
  EXPECT_EQ(trim(repo.git({"rev-parse", "--abbrev-ref", "topic@{upstream}"}).out), "origin/topic");
}

TEST_F(BranchRemoteBasics, PushBranchToASecondRemote) {
  TempDir second("quorvel-second");
  fixture::git(second.str(), {"init", "-q", "--bare"});
  repo.git({"remote", "add", "mirror", second.str()});
  ASSERT_TRUE(GitEngine::push_branch(repo.str(), "mirror", "main").ok);
  EXPECT_EQ(rev(second.str(), "refs/heads/main"), repo.head());
}

TEST_F(BranchRemoteBasics, PushBranchRefusals) {
  // The six calls cover an unknown remote, a missing branch, an option in each of the three name
  // positions, and a name with a colon, which separates source and destination in a git refspec.
  EXPECT_FALSE(GitEngine::push_branch(repo.str(), "nowhere", "main").ok);
  EXPECT_FALSE(GitEngine::push_branch(repo.str(), "--all", "main").ok);
  EXPECT_FALSE(GitEngine::push_branch(repo.str(), "origin", "missing").ok);
  EXPECT_FALSE(GitEngine::push_branch(repo.str(), "origin", "--mirror").ok);
  EXPECT_FALSE(GitEngine::push_branch(repo.str(), "origin", "main", "--delete").ok);
  EXPECT_FALSE(GitEngine::push_branch(repo.str(), "origin", "main", "a:b").ok);
  // The whole ref list is compared, so a push that got through under an unexpected name would be
  // noticed too.
  EXPECT_EQ(trim(fixture::git(origin, {"for-each-ref", "--format=%(refname)"}).out), "refs/heads/main");
}

TEST_F(BranchRemoteBasics, PushBranchThatTheRemoteIsAheadOfIsRejected) {
  TempDir colleague("quorvel-colleague");
  const std::string work = utf8_string(colleague.path() / "w");
  fixture::git(colleague.str(), {"clone", "-q", origin, work});
  fixture::write_file(utf8_path(work) / "c.txt", "c\n");
  fixture::git(work, {"add", "-A"});
  fixture::git(work, {"commit", "-q", "-m", "theirs"});
  fixture::git(work, {"push", "-q", "origin", "main"});
  // The colleague's commit and this one have the same parent, so the push is not a fast-forward
  // and the remote refuses it.
  repo.commit("mine", {{"d.txt", "d\n"}});
  OpResult r = GitEngine::push_branch(repo.str(), "origin", "main");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.outcome, "push_rejected");
  // The origin still has the colleague's tip, so the rejected push overwrote nothing.
  EXPECT_EQ(rev(origin, "refs/heads/main"), rev(work, "HEAD"));
}

TEST_F(BranchRemoteBasics, DeleteRemoteBranchKeepsItsTip) {
  repo.git({"checkout", "-q", "-b", "old-topic"});
  const std::string tip = repo.commit("topic", {{"t.txt", "t\n"}});
  // This push also creates refs/remotes/origin/old-topic locally, so the deletion has a ref to
  // remove on both sides.
  repo.git({"push", "-q", "origin", "old-topic"});
  repo.git({"checkout", "-q", "main"});
  OpResult r = GitEngine::delete_remote_branch(repo.str(), "origin", "old-topic");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(has_ref(origin, "refs/heads/old-topic"));
  EXPECT_FALSE(has_ref(repo.str(), "refs/remotes/origin/old-topic"));
  // The trailing slash lists whatever is kept below that branch's name. Comparing the output with
  // one sha also proves there is exactly one entry, as a second would add a line.
  const std::string kept =
      trim(repo.git({"for-each-ref", "--format=%(objectname)", "refs/quorvel/remote-backups/origin/old-topic/"}).out);
  EXPECT_EQ(kept, tip);
  EXPECT_NE(r.message.find(tip.substr(0, 7)), std::string::npos) << r.message;
}

TEST_F(BranchRemoteBasics, DeleteRemoteBranchRefusals) {
  EXPECT_FALSE(GitEngine::delete_remote_branch(repo.str(), "origin", "missing").ok);
  EXPECT_FALSE(GitEngine::delete_remote_branch(repo.str(), "nowhere", "main").ok);
  EXPECT_FALSE(GitEngine::delete_remote_branch(repo.str(), "origin", "--all").ok);
  EXPECT_FALSE(GitEngine::delete_remote_branch(repo.str(), "origin", "a:b").ok);
  EXPECT_TRUE(has_ref(origin, "refs/heads/main"));
  // A refused deletion must not leave a backup ref behind either.
  EXPECT_EQ(trim(repo.git({"for-each-ref", "refs/quorvel/remote-backups/"}).out), "");
}

TEST_F(BranchRemoteBasics, FetchAllReadsEveryRemoteAndPrunesOnlyWhenAsked) {
  TempDir second("quorvel-second");
  fixture::git(second.str(), {"clone", "-q", "--bare", origin, utf8_string(second.path() / "m.git")});
  const std::string mirror = utf8_string(second.path() / "m.git");
  repo.git({"remote", "add", "mirror", mirror});
  repo.git({"fetch", "-q", "mirror"});
  // Created after the mirror was last fetched, so only fetch_all can bring it in.
  fixture::git(mirror, {"branch", "fresh", "main"});
  fixture::git(origin, {"branch", "gone", "main"});
  repo.git({"fetch", "-q", "origin"});
  // The fetch above has already stored origin/gone locally, so deleting the branch on the origin
  // leaves a stale ref for pruning to find.
  fixture::git(origin, {"branch", "-D", "gone"});

  OpResult kept = GitEngine::fetch_all(repo.str(), false);
  ASSERT_TRUE(kept.ok) << kept.message;
  EXPECT_TRUE(has_ref(repo.str(), "refs/remotes/mirror/fresh"));
  EXPECT_TRUE(has_ref(repo.str(), "refs/remotes/origin/gone"));

  // The same stale ref that survived the first call goes now, while mirror/fresh stays because its
  // branch still exists on the mirror.
  OpResult pruned = GitEngine::fetch_all(repo.str(), true);
  ASSERT_TRUE(pruned.ok) << pruned.message;
  EXPECT_FALSE(has_ref(repo.str(), "refs/remotes/origin/gone"));
  EXPECT_TRUE(has_ref(repo.str(), "refs/remotes/mirror/fresh"));
}

TEST(FetchAll, RepositoryWithoutRemoteSaysSo) {
  Repo repo;
  repo.commit("one", {{"a.txt", "1\n"}});
  // Having no remote counts as a failure with a message, not as a successful fetch of nothing.
  OpResult r = GitEngine::fetch_all(repo.str(), true);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.message.empty());
}
