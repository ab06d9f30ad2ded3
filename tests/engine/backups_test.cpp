// Backups before history changes: refused changes when a backup cannot be written, earlier
// backups kept and listed newest first, and none of them in the graph.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "git_engine.hpp"
#include "repo_fixture.hpp"
#include "repository_state.hpp"

using fixture::Repo;

namespace {

// Runs operations that rewrite or move a branch on a small fixed history and checks that the old
// tip is saved first, or that nothing happens when it cannot be. The operations are held as data
// by history_changes, so the refusal test and the saving test cover the same list, with a fresh
// History for each run. The later tests work in one repository and compare get_backups with what
// plain git resolves. A name that does not resolve gives an empty string here, so a missing ref
// shows up as an unequal sha.
std::string rev(const Repo& repo, const std::string& what) {
  RunResult r = repo.git({"rev-parse", "--verify", "-q", what}, false);
  return r.success ? trim(r.out) : "";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// main: A - B - C, tracking origin/main; side: A - S.
struct History {
  Repo repo;
  std::string a, b, c, s;
  // side is branched off before B exists, which makes main and side diverge at A.
  History() {
    a = repo.commit("A", {{"a.txt", "a\n"}});
    repo.git({"checkout", "-q", "-b", "side"});
    s = repo.commit("S", {{"s.txt", "s\n"}});
    repo.git({"checkout", "-q", "main"});
    b = repo.commit("B", {{"b.txt", "b\n"}});
    c = repo.commit("C", {{"c.txt", "c\n"}});
    repo.add_bare_origin();
    // The upstream set here is what the pull in history_changes relies on, and origin/main is also
    // tracked by one of the obstacles below.
    repo.git({"push", "-q", "-u", "origin", "main", "side"});
  }
};

// The operation receives the History as an argument because the shas it needs exist only once that
// repository has been built.
struct HistoryChange {
  std::string name;
  std::function<OpResult(const History&)> run;
};

// Each entry starts on main at C. The interactive rebase onto A picks only C and so drops B, the
// amend is the commit call with true as its last argument, and the pull finds nothing new yet must
// still save the tip.
std::vector<HistoryChange> history_changes() {
  return {
      {"merge", [](const History& h) { return GitEngine::merge_branch(h.repo.str(), "side"); }},
      {"reset", [](const History& h) { return GitEngine::reset_branch(h.repo.str(), h.a, ResetMode::Hard); }},
      {"rebase", [](const History& h) { return GitEngine::rebase_branch(h.repo.str(), "side"); }},
      {"interactive rebase",
       [](const History& h) { return GitEngine::execute_interactive_rebase(h.repo.str(), h.a, {{"pick", h.c}}); }},
      {"amend", [](const History& h) { return GitEngine::commit(h.repo.str(), "C again", "", true); }},
      {"pull", [](const History& h) { return GitEngine::pull_repo(h.repo.str()); }},
  };
}

}  // namespace

TEST(Backups, EveryHistoryChangeIsRefusedWhenItsBackupCannotBeWritten) {
  struct Obstacle {
    std::string name;
    std::function<void(History&)> set_up;
    std::string outcome;
    std::string said;
  };
  // Git creates main.lock while it updates backup/main, so a leftover file of that name blocks the
  // write. The second obstacle tracks origin/main so that a pull has an upstream and is refused
  // for the backup branch alone.
  const std::vector<Obstacle> obstacles = {
      {"stale lock of the backup branch",
       [](History& h) { fixture::write_file(h.repo.path() / ".git/refs/heads/backup/main.lock", ""); },
       outcome::kBackupFailed, "main.lock"},
      {"on a backup branch",
       [](History& h) { h.repo.git({"checkout", "-q", "-b", "backup/main", "--track", "origin/main"}); },
       outcome::kBackupFailed,
       "backup/main is a backup branch"},
  };
  // Two obstacles times six operations give twelve runs, each in its own repository.
  for (const Obstacle& obstacle : obstacles) {
    for (const HistoryChange& change : history_changes()) {
      SCOPED_TRACE(obstacle.name + ": " + change.name);
      History h;
      obstacle.set_up(h);
      // Taken after set_up, so the comparison below sees only what the operation did.
      const std::string head = rev(h.repo, "HEAD");
      const std::string status = h.repo.git({"status", "--porcelain"}).out;
      const OpResult r = change.run(h);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.outcome, obstacle.outcome);
      EXPECT_TRUE(contains(r.message, obstacle.said)) << r.message;
      EXPECT_TRUE(contains(r.message, "Nothing was changed")) << r.message;
      EXPECT_EQ(rev(h.repo, "HEAD"), head);
      EXPECT_EQ(h.repo.git({"status", "--porcelain"}).out, status);
      // An empty operation shows that no merge or rebase was left half started.
      EXPECT_EQ(GitEngine::get_repo_info(h.repo.str()).operation, "");
    }
  }
}

TEST(Backups, EveryHistoryChangeSavesTheTipFirst) {
  for (const HistoryChange& change : history_changes()) {
    SCOPED_TRACE(change.name);
    History h;
    const OpResult r = change.run(h);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(rev(h.repo, "backup/main"), h.c);
    const std::vector<BackupEntry> list = GitEngine::get_backups(h.repo.str(), "main");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].sha, h.c);
  }
}

// A reset after a rebase used to overwrite the only backup; now both stay, newest first, dated,
// and the older one is still reachable although no branch and no graph shows it.
TEST(Backups, EarlierBackupsStayReachableAndAreListedNewestFirst) {
  History h;
  h.repo.git({"remote", "remove", "origin"});  // so that nothing but the backups holds C
  const int64_t started = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
  // The first reset moves main from C to B and saves C; the second moves it from B to A and saves
  // B. backup/main then points to B, and C is left to the older backup.
  ASSERT_TRUE(GitEngine::reset_branch(h.repo.str(), h.b, ResetMode::Hard).ok);
  ASSERT_TRUE(GitEngine::reset_branch(h.repo.str(), h.a, ResetMode::Hard).ok);
  h.repo.git({"gc", "-q", "--prune=now"});
  EXPECT_EQ(rev(h.repo, "backup/main"), h.b);  // backup/main is the newest backup

  const std::vector<BackupEntry> list = GitEngine::get_backups(h.repo.str(), "main");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].sha, h.b);
  EXPECT_EQ(list[0].subject, "B");
  EXPECT_EQ(list[1].sha, h.c);
  EXPECT_EQ(list[1].subject, "C");
  // Timestamps are whole seconds and both resets can fall into the same one, so equal values are
  // allowed. The order itself is proved by the shas above.
  EXPECT_GE(list[0].timestamp, list[1].timestamp);
  EXPECT_GE(list[1].timestamp, started - 1);
  EXPECT_EQ(rev(h.repo, list[1].ref + "^{commit}"), h.c);  // survived gc

  // Only C is looked for: backup/main is an ordinary branch at B, so B may appear.
  for (const CommitEntry& commit : GitEngine::commit_graph_entries(h.repo.str()).value()) {
    EXPECT_NE(commit.sha, h.c);
    for (const RefLabel& label : *commit.refs) EXPECT_FALSE(contains(label.name, "quorvel")) << label.name;
  }
  // Backups of another branch whose name continues this one's ("release" and, once "release" is
  // gone, "release/1") are listed apart.
  h.repo.git({"checkout", "-q", "-b", "release"});
  ASSERT_TRUE(GitEngine::reset_branch(h.repo.str(), h.s, ResetMode::Hard).ok);
  h.repo.git({"checkout", "-q", "main"});
  // Git cannot hold release and release/1 as branches at the same time, and the same goes for
  // their backup branches, so both old names have to go first.
  h.repo.git({"branch", "-q", "-D", "release", "backup/release"});
  h.repo.git({"checkout", "-q", "-b", "release/1"});
  ASSERT_TRUE(GitEngine::reset_branch(h.repo.str(), h.s, ResetMode::Hard).ok);
  EXPECT_EQ(GitEngine::get_backups(h.repo.str(), "main").size(), 2u);
  // The branch and its backup branch are deleted, yet its one saved tip is still listed.
  EXPECT_EQ(GitEngine::get_backups(h.repo.str(), "release").size(), 1u);
  EXPECT_EQ(GitEngine::get_backups(h.repo.str(), "release/1").size(), 1u);
}

TEST(Backups, ABackupBranchFromBeforeTheHistoryIsOffered) {
  History h;
  // Made with plain git, so no operation has recorded a backup, and the entry's ref is the branch
  // itself.
  h.repo.git({"branch", "backup/main", h.b});
  const std::vector<BackupEntry> list = GitEngine::get_backups(h.repo.str(), "main");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ref, "refs/heads/backup/main");
  EXPECT_EQ(list[0].sha, h.b);
  EXPECT_GT(list[0].timestamp, 0);
  // A branch name that looks like an option matches no backup and must not list those of main.
  EXPECT_TRUE(GitEngine::get_backups(h.repo.str(), "--all").empty());
}
