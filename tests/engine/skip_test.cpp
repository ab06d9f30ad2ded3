// A cherry-pick, revert, rebase step or am that stops with nothing left to commit (the change
// is already on the branch, or a conflict was resolved to the branch's own version) cannot be
// continued; it is skipped, as git's --skip does, and the rest of the operation goes on.
// What can be skipped is decided from the repository's state, never from git's wording.

#include <gtest/gtest.h>

#include <filesystem>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;
namespace fs = std::filesystem;

namespace {

std::string subjects(const Repo& repo, const std::string& range) {
  return repo.git({"log", "--format=%s", range}).out;
}

bool exists_in_git_dir(const Repo& repo, const std::string& name) { return fs::exists(repo.path() / ".git" / name); }

// main: base, "one" (f.txt = one), side: base, "one" again as a commit of its own, "two".
void two_branches(const Repo& repo) {
  repo.commit("base", {{"f.txt", "base\n"}, {"g.txt", "g\n"}});
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("same as main", {{"f.txt", "one\n"}});
  repo.commit("two", {{"g.txt", "two\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("one", {{"f.txt", "one\n"}});
}

}  // namespace

TEST(SkipOperation, SkipsWhatStoppedWithNothingToCommitAndGoesOn) {
  struct Case {
    std::string name;
    std::function<void(const Repo&)> stop;
    std::string stopped_file;            // in the git folder while stopped
    std::string after;                   // the branch's subjects after the skip
    bool continue_refused = true;        // git's --continue cannot take it on (else it is not tried)
  } cases[] = {
      {"a cherry-pick of a change already on the branch",
       [](const Repo& r) { r.git({"cherry-pick", "side~1", "side"}, false); }, "CHERRY_PICK_HEAD", "two\none\nbase\n"},
      {"a cherry-pick whose conflict was resolved to the branch's version",
       [](const Repo& r) {
         r.commit("main's f", {{"f.txt", "main's own\n"}});
         r.git({"cherry-pick", "side~1", "side"}, false);
         r.git({"checkout", "HEAD", "--", "f.txt"});
       },
       "CHERRY_PICK_HEAD", "two\nmain's f\none\nbase\n"},
      {"a rebase step whose conflict was resolved to the upstream's version",
       [](const Repo& r) {
         r.commit("main's f", {{"f.txt", "main's own\n"}});
         r.git({"checkout", "-q", "-b", "topic", "main~2"});
         r.commit("topic's f", {{"f.txt", "topic's own\n"}});
         r.commit("topic's g", {{"g.txt", "topic\n"}});
         r.git({"rebase", "main"}, false);
         r.git({"checkout", "HEAD", "--", "f.txt"});
       },
       "rebase-merge", "topic's g\nmain's f\none\nbase\n", false},
      {"a revert of a change already taken back, then one more",
       [](const Repo& r) {
         r.commit("undo one", {{"f.txt", "base\n"}});
         r.commit("x", {{"x.txt", "x\n"}});
         r.git({"revert", "--no-edit", "HEAD~2", "HEAD"}, false);
       },
       "sequencer", "Revert \"x\"\nx\nundo one\none\nbase\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Repo repo;
    two_branches(repo);
    c.stop(repo);
    ASSERT_TRUE(exists_in_git_dir(repo, c.stopped_file));
    const std::string head = repo.head();
    EXPECT_TRUE(GitEngine::get_repo_info(repo.str()).can_skip);
    EXPECT_NE(GitEngine::get_repo_info(repo.str()).operation, "");
    // git itself cannot continue it: that is what the skip is for.
    if (c.continue_refused) EXPECT_FALSE(GitEngine::continue_operation(repo.str()).ok);

    OpResult skipped = GitEngine::skip_operation(repo.str());
    EXPECT_TRUE(skipped.ok) << skipped.message;
    EXPECT_FALSE(exists_in_git_dir(repo, c.stopped_file));
    EXPECT_EQ(subjects(repo, "HEAD"), c.after);
    EXPECT_NE(repo.head(), "") << head;
    EXPECT_EQ(repo.git({"status", "--porcelain"}).out, "");
    EXPECT_FALSE(GitEngine::get_repo_info(repo.str()).can_skip);
  }
}

// Where the stop still has something to commit, or nothing is stopped, or a skip would throw
// work away, it is refused and nothing changes.
TEST(SkipOperation, RefusedWhereTheStopHasWorkOrNothingStopped) {
  struct Case {
    std::string name;
    std::function<void(const Repo&)> stop;
  } cases[] = {
      {"nothing stopped", [](const Repo&) {}},
      {"a cherry-pick in conflict", [](const Repo& r) {
         r.commit("main's f", {{"f.txt", "main's own\n"}});
         r.git({"cherry-pick", "side~1"}, false);
       }},
      {"a cherry-pick with its resolution staged", [](const Repo& r) {
         r.commit("main's f", {{"f.txt", "main's own\n"}});
         r.git({"cherry-pick", "side~1"}, false);
         r.write("f.txt", "both\n");
         r.git({"add", "f.txt"});
       }},
      {"a merge ready to commit", [](const Repo& r) { r.git({"merge", "--no-commit", "--no-ff", "side"}, false); }},
      {"a rebase stopped to edit a commit", [](const Repo& r) {
         r.git({"checkout", "-q", "side"});
         r.git({"-c", "sequence.editor=sed -i 1s/^pick/edit/", "rebase", "-i", "HEAD~1"});
       }},
      {"a skippable cherry-pick with changes in the work tree", [](const Repo& r) {
         r.git({"cherry-pick", "side~1", "side"}, false);
         r.write("g.txt", "work in progress\n");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Repo repo;
    two_branches(repo);
    c.stop(repo);
    const std::string head = repo.head();
    const std::string status = repo.git({"status", "--porcelain"}).out;
    if (c.name.find("work tree") == std::string::npos) EXPECT_FALSE(GitEngine::get_repo_info(repo.str()).can_skip);
    OpResult refused = GitEngine::skip_operation(repo.str());
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.message.empty());
    EXPECT_EQ(repo.head(), head);
    EXPECT_EQ(repo.git({"status", "--porcelain"}).out, status);
  }
}
