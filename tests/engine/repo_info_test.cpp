/*
 * Checks what GitEngine::get_repo_info reports for folders and repositories: validity, name,
 * branch, staged and unstaged counts, rebase state and distance from the upstream. The tests bring
 * a real folder or repository into a known state with git and compare the answer with it. The last
 * test keeps one repository through a series of outside changes, so each of its steps starts from
 * the state the previous one left.
 */
#include <gtest/gtest.h>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;
using fixture::TempDir;

TEST(RepoInfo, MissingPathIsInvalidWithItsLastComponent) {
  RepoInfo info = GitEngine::get_repo_info("/no/such/place/proj");
  EXPECT_FALSE(info.valid);
  EXPECT_EQ(info.name, "proj");
  // An invalid answer carries these two keys and no others, so readers of the JSON must look at
  // "valid" first.
  EXPECT_EQ(to_json(info).dump(), R"({"valid":false,"name":"proj"})");
}

TEST(RepoInfo, FolderThatIsNotARepository) {
  TempDir dir;
  EXPECT_FALSE(GitEngine::is_git_repo(dir.str()));
  // For a folder that is not a repository the name is whatever follows the last slash, so a path
  // ending in a slash gives an empty name.
  EXPECT_EQ(GitEngine::get_repo_info(dir.str() + "/").name, "");
  EXPECT_EQ(GitEngine::get_repo_info(dir.str()).name, utf8_string(dir.path().filename()));
}

TEST(RepoInfo, CountsStagedAndUnstagedChanges) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}, {"b.txt", "b\n"}, {"c.txt", "c\n"}});
  repo.write("a.txt", "changed\n");              // unstaged modification
  repo.write("b.txt", "staged\n");
  repo.git({"add", "b.txt"});                    // staged modification
  repo.write("c.txt", "both\n");
  repo.git({"add", "c.txt"});
  repo.write("c.txt", "both again\n");           // MM: once in each
  repo.write("new/one.txt", "1");                // untracked folder: one line
  repo.write("new/two.txt", "2");

  // The path is deliberately untidy: for a repository, the path and name in the answer must come
  // out without the trailing "/./".
  RepoInfo info = GitEngine::get_repo_info(repo.str() + "/./");
  ASSERT_TRUE(info.valid);
  EXPECT_EQ(info.path, repo.str());
  EXPECT_EQ(info.name, utf8_string(repo.path().filename()));
  EXPECT_EQ(info.current_branch, "main");
  // Staged are b.txt and the first edit of c.txt, which makes 2. Unstaged are a.txt, the second
  // edit of c.txt and the folder new/ as a single entry, which makes 3.
  EXPECT_EQ(info.staged_count, 2);
  EXPECT_EQ(info.unstaged_count, 3);
  EXPECT_FALSE(info.is_rebasing);
}

TEST(RepoInfo, OnlyUntrackedFiles) {
  Repo repo;
  repo.commit("first");
  repo.write("x.txt", "x");
  repo.write("y.txt", "y");
  RepoInfo info = GitEngine::get_repo_info(repo.str());
  EXPECT_EQ(info.staged_count, 0);
  EXPECT_EQ(info.unstaged_count, 2);
}

TEST(RepoInfo, BranchBeforeTheFirstCommitAndWhenDetached) {
  Repo repo;
  repo.git({"checkout", "-q", "-b", "trunk"});
  // No commit exists yet, so trunk is only a name stored in HEAD and cannot be resolved to a
  // commit.
  EXPECT_EQ(GitEngine::get_repo_info(repo.str()).current_branch, "trunk");
  std::string first = repo.commit("first");
  repo.commit("second");
  repo.git({"checkout", "-q", first});
  // A detached HEAD has no branch name, and the literal "HEAD" is reported in its place.
  EXPECT_EQ(GitEngine::get_repo_info(repo.str()).current_branch, "HEAD");
}

TEST(RepoInfo, UserStatusSettingsDoNotChangeCounts) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  repo.write("a.txt", "changed\n");
  repo.write("u/1.txt", "1");
  repo.write("u/2.txt", "2");
  for (auto [key, value] : {std::pair{"status.branch", "true"}, {"status.showUntrackedFiles", "all"},
                            {"status.short", "true"}, {"color.status", "always"}})
    repo.git({"config", key, value});
  RepoInfo info = GitEngine::get_repo_info(repo.str());
  // a.txt and the folder u/ make 2. If the user's "all" took effect, the two files in u/ would be
  // counted separately and the total would be 3.
  EXPECT_EQ(info.unstaged_count, 2);
  EXPECT_EQ(info.staged_count, 0);
  repo.git({"config", "status.showUntrackedFiles", "no"});
  // With "no" in effect the folder u/ would drop out and only a.txt would remain, giving 1.
  EXPECT_EQ(GitEngine::get_repo_info(repo.str()).unstaged_count, 2);
}

TEST(RepoInfo, ConflictCountsOnceInEachTotal) {
  Repo repo;
  repo.commit("base", {{"f.txt", "base\n"}});
  repo.git({"checkout", "-q", "-b", "other"});
  repo.commit("other", {{"f.txt", "other\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("mine", {{"f.txt", "mine\n"}});
  // The merge stops on the conflict and exits with an error, which is the state this test needs.
  repo.git({"merge", "other"}, false);
  RepoInfo info = GitEngine::get_repo_info(repo.str());
  // git status marks a file changed on both sides as UU, one letter in the staged column and one
  // in the unstaged column, so it adds one to each total.
  EXPECT_EQ(info.staged_count, 1);
  EXPECT_EQ(info.unstaged_count, 1);
}

TEST(RepoInfo, RebaseStateInMainAndLinkedWorktrees) {
  Repo repo;
  repo.commit("base", {{"f.txt", "base\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic", {{"f.txt", "topic\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", {{"f.txt", "main\n"}});

  TempDir holder;
  const std::string linked = utf8_string(holder.path() / "linked");
  repo.git({"worktree", "add", "-q", linked, "topic"});
  ASSERT_FALSE(GitEngine::get_repo_info(linked).is_rebasing);
  fixture::git(linked, {"rebase", "main"}, false);  // stops on the conflict
  EXPECT_TRUE(GitEngine::get_repo_info(linked).is_rebasing);
  // git keeps the state of a rebase in the git directory of the worktree it runs in, so the main
  // worktree must not appear to be rebasing.
  EXPECT_FALSE(GitEngine::get_repo_info(repo.str()).is_rebasing);
  fixture::git(linked, {"rebase", "--abort"});
  EXPECT_FALSE(GitEngine::get_repo_info(linked).is_rebasing);

  repo.git({"checkout", "-q", "topic"}, false);  // topic is checked out in the linked tree
  // A new branch at the same commit gets round the rule that a branch can be checked out in only
  // one worktree, and it meets the same conflict with main.
  repo.git({"checkout", "-q", "-b", "topic2", "topic"});
  repo.git({"rebase", "main"}, false);
  EXPECT_TRUE(GitEngine::get_repo_info(repo.str()).is_rebasing);
}

// The branch, upstream and counts are kept between calls while the references and the
// repository's settings stay as they are; whatever moves them outside Quorvel shows at once.
TEST(RepoInfo, KeptAnswerFollowsChangesMadeOutside) {
  Repo repo;
  const std::string first = repo.commit("first");
  repo.commit("second");
  repo.add_bare_origin();
  // Writes the tracking reference by hand instead of pushing. It stays on the first commit while
  // main is on the second, hence 1 ahead.
  repo.git({"update-ref", "refs/remotes/origin/main", first});
  repo.git({"branch", "--set-upstream-to=origin/main", "main"});
  repo.git({"branch", "side", first});
  repo.git({"update-ref", "refs/remotes/origin/side", "HEAD"});

  RepoInfo info = GitEngine::get_repo_info(repo.str(), false);
  ASSERT_TRUE(info.valid);
  EXPECT_EQ(info.upstream, "origin/main");
  EXPECT_EQ(info.ahead, 1);
  // Nothing changed: no git run at all.
  EXPECT_EQ(fixture::git_commands_started([&] { info = GitEngine::get_repo_info(repo.str(), false); }),
            std::vector<std::string>{});
  EXPECT_EQ(info.ahead, 1);

  struct Case {
    const char* what;
    std::vector<std::string> command;
    std::string branch;
    std::optional<std::string> upstream;
    int64_t ahead, behind;
  };
  // The cases build on one another and must stay in this order. First origin/main catches up with
  // main, giving 0 and 0; then main steps back to the first commit and is 1 behind. origin/side
  // was put on the second commit above, so switching the upstream to it leaves main 1 behind under
  // another name.
  const std::vector<Case> cases = {
      {"the upstream moves", {"update-ref", "refs/remotes/origin/main", "HEAD"}, "main", "origin/main", 0, 0},
      {"the branch moves", {"reset", "-q", "--soft", first}, "main", "origin/main", 0, 1},
      {"another upstream in the config only", {"config", "branch.main.merge", "refs/heads/side"}, "main",
       "origin/side", 0, 1},
      {"the upstream is removed", {"branch", "--unset-upstream", "main"}, "main", std::nullopt, 0, 0},
      {"another branch is checked out", {"checkout", "-q", "side"}, "side", std::nullopt, 0, 0},
      {"HEAD is detached", {"checkout", "-q", "--detach"}, "HEAD", std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    repo.git(c.command);
    // Asked after every command, so an answer kept from the previous case would show up as a wrong
    // branch, upstream or count.
    info = GitEngine::get_repo_info(repo.str(), false);
    EXPECT_EQ(info.current_branch, c.branch);
    EXPECT_EQ(info.upstream, c.upstream);
    EXPECT_EQ(info.ahead, c.ahead);
    EXPECT_EQ(info.behind, c.behind);
  }
}
