// The predictions and the whole-file conflict choices over the bridge: their answer shapes, and
// a choice outside the named ones refused before git runs.

#include <gtest/gtest.h>

#include "bridge_client.hpp"
#include "repo_fixture.hpp"

using bridge_client::call;
using fixture::Repo;

namespace {

// main and topic both change notes.txt; topic also adds a file first.
void diverge(const Repo& repo) {
  repo.commit("base", {{"notes.txt", "a\nb\nc\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  // This commit cannot conflict, and it comes before the one that does, so a rebase of topic has
  // to get past it and stop at its second commit.
  repo.commit("clean", {{"topic.txt", "t\n"}});
  repo.commit("Topic's edit", {{"notes.txt", "a\ntopic\nc\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", {{"notes.txt", "a\nmain\nc\n"}});
}

}  // namespace

TEST(ConflictPreviewBridge, PredictionsAnswerInTheirShapes) {
  Repo repo;
  diverge(repo);
  // With no third argument the merge is predicted into the checked-out branch, here main.
  const Json merge = call("preview_merge", {repo.str(), "topic"});
  EXPECT_EQ(merge["result"], Json::parse(R"({"clean":false,"conflicts":[{"path":"notes.txt","kind":"content"}]})"))
      << merge;
  // The third argument names the branch merged into, so topic is the target although main is still
  // checked out.
  const Json into_topic = call("preview_merge", {repo.str(), "main", "topic"});
  EXPECT_EQ(into_topic["result"]["conflicts"][0]["path"], "notes.txt") << into_topic;

  // The rebase prediction is about the checked-out branch, so topic has to be current first.
  repo.git({"checkout", "-q", "topic"});
  const Json rebase = call("preview_rebase", {repo.str(), "main"});
  ASSERT_TRUE(rebase.contains("result")) << rebase;
  EXPECT_EQ(rebase["result"]["clean"], false);
  EXPECT_EQ(rebase["result"]["commits"], 2);
  EXPECT_EQ(rebase["result"]["stops_at"]["subject"], "Topic's edit");
  EXPECT_EQ(rebase["result"]["stops_at"]["sha"], trim(repo.git({"rev-parse", "topic"}).out));
  EXPECT_EQ(rebase["result"]["stops_at"]["number"], 2);

  const Json pick = call("preview_cherry_pick", {repo.str(), Json::array({"main"})});
  EXPECT_EQ(pick["result"]["stops_at"]["conflicts"][0]["kind"], "content") << pick;

  const Json unknown = call("preview_merge", {repo.str(), "no-such-branch"});
  EXPECT_TRUE(unknown.contains("error")) << unknown;
}

TEST(ConflictPreviewBridge, AWholeFileChoiceResolvesAndAnUnknownOneIsRefused) {
  Repo repo;
  diverge(repo);
  // Leaves main in a real conflicted merge, which the calls below work on.
  call("merge_branch", {repo.str(), "topic"});
  const Json refused = call("resolve_conflict_with", {repo.str(), "notes.txt", "--theirs"});
  EXPECT_TRUE(refused.contains("error")) << refused;
  // ls-files -u lists unmerged index entries; output here means the refused call left the conflict
  // unresolved.
  EXPECT_NE(repo.git({"ls-files", "-u"}).out, "");

  const Json read = call("get_conflict_file_content", {repo.str(), "notes.txt"});
  // "ours" is main's version because the merge ran with main checked out.
  EXPECT_EQ(read["result"]["ours"], "a\nmain\nc\n") << read;
  EXPECT_EQ(read["result"]["kind"], "content");

  const Json taken = call("resolve_conflict_with", {repo.str(), "notes.txt", "theirs"});
  EXPECT_EQ(taken["result"], Json::parse(R"([true, ""])")) << taken;
  // The whole file is topic's version, and the empty listing below shows that the choice was also
  // staged.
  EXPECT_EQ(repo.read("notes.txt"), "a\ntopic\nc\n");
  EXPECT_EQ(repo.git({"ls-files", "-u"}).out, "");
}
