#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using fixture::TempDir;

namespace {

// "status path" for each entry, compact enough to compare a whole list at once.
std::vector<std::string> entries(const std::vector<FileEntry>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.status + " " + f.path);
  return out;
}

using Lines = std::vector<std::string>;

bool is_clean(const Repo& repo) { return repo.git({"status", "--porcelain", "-uall"}).out.empty(); }

}  // namespace

TEST(Changes, CleanTreeAndNotARepositoryGiveEmptyLists) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a"}});
  StatusLists lists = GitEngine::get_status_files(repo.str());
  EXPECT_TRUE(lists.unstaged.empty());
  EXPECT_TRUE(lists.staged.empty());
  TempDir plain;
  EXPECT_TRUE(GitEngine::get_status_files(plain.str()).unstaged.empty());
}

TEST(Changes, ListsSplitByIndexAndWorkTree) {
  Repo repo;
  repo.commit("first", {{"gone.txt", "g\n"}, {"both.txt", "1\n"}, {"old.txt", "rename me\nplease\n"}});
  repo.write("new/dir/file.txt", "n");                 // untracked, inside new folders
  fs::remove(repo.path() / "gone.txt");                 // deleted in the work tree only
  repo.write("both.txt", "2\n");
  repo.git({"add", "both.txt"});
  repo.write("both.txt", "3\n");                       // MM
  repo.git({"mv", "old.txt", "renamed.txt"});          // staged rename
  repo.write("staged.txt", "s");
  repo.git({"add", "staged.txt"});

  StatusLists lists = GitEngine::get_status_files(repo.str());
  EXPECT_EQ(entries(lists.unstaged), (Lines{"M both.txt", "D gone.txt", "A new/dir/file.txt"}));
  EXPECT_EQ(entries(lists.staged), (Lines{"M both.txt", "R renamed.txt", "A staged.txt"}));
  EXPECT_EQ(lists.unstaged[2].name, "file.txt");
}

TEST(Changes, ConflictAppearsInBothLists) {
  Repo repo;
  repo.commit("base", {{"f.txt", "base\n"}});
  repo.git({"checkout", "-q", "-b", "other"});
  repo.commit("other", {{"f.txt", "other\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("mine", {{"f.txt", "mine\n"}});
  repo.git({"merge", "other"}, false);
  StatusLists lists = GitEngine::get_status_files(repo.str());
  EXPECT_EQ(entries(lists.unstaged), (Lines{"C f.txt"}));
  EXPECT_EQ(entries(lists.staged), (Lines{"U f.txt"}));
}

// git quotes such names in its line format; the lists carry the real names, which the page
// hands back to the other operations.
TEST(Changes, UnusualFileNamesAreRealPathsThatWorkEverywhere) {
  const std::vector<std::string> names = {"with space.txt", "quote\"d.txt", "back\\slash.txt", "tab\there.txt",
                                          "line\nfeed.txt", "car\rriage.txt", "an -> arrow.txt", "ünïcödé.txt",
                                          "*.txt", " leading and trailing "};
  Repo repo;
  repo.commit("first", {{"plain.txt", "p"}});
  for (const auto& name : names) repo.write(name, "x");

  StatusLists lists = GitEngine::get_status_files(repo.str());
  std::vector<std::string> listed;
  for (const auto& f : lists.unstaged) listed.push_back(f.path);
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);

  for (const auto& name : names) EXPECT_TRUE(GitEngine::stage_file(repo.str(), name)) << name;
  lists = GitEngine::get_status_files(repo.str());
  EXPECT_TRUE(lists.unstaged.empty());
  EXPECT_EQ(lists.staged.size(), names.size());
  EXPECT_EQ(lists.staged[0].name, lists.staged[0].path);

  repo.git({"commit", "-q", "-m", "names"});
  repo.git({"mv", "an -> arrow.txt", "x -> y.txt"});
  lists = GitEngine::get_status_files(repo.str());
  EXPECT_EQ(entries(lists.staged), (Lines{"R x -> y.txt"}));
}

// A name that looks like a pattern stages only itself.
TEST(Changes, StageFileTakesTheNameLiterally) {
  Repo repo;
  repo.commit("first");
  repo.write("*.txt", "star");
  repo.write("a.txt", "a");
  repo.write("-n", "dash");
  EXPECT_TRUE(GitEngine::stage_file(repo.str(), "*.txt"));
  EXPECT_TRUE(GitEngine::stage_file(repo.str(), "-n"));
  EXPECT_EQ(entries(GitEngine::get_status_files(repo.str()).staged), (Lines{"A *.txt", "A -n"}));
  EXPECT_TRUE(GitEngine::unstage_file(repo.str(), "*.txt"));
  EXPECT_EQ(entries(GitEngine::get_status_files(repo.str()).staged), (Lines{"A -n"}));
}

TEST(Changes, StagingOperations) {
  Repo repo;
  repo.write("a.txt", "a");
  EXPECT_TRUE(GitEngine::stage_file(repo.str(), "a.txt"));
  // Before the first commit git unstages against the empty tree and says it succeeded.
  EXPECT_TRUE(GitEngine::unstage_file(repo.str(), "a.txt"));
  EXPECT_EQ(entries(GitEngine::get_status_files(repo.str()).unstaged), (Lines{"A a.txt"}));
  EXPECT_TRUE(GitEngine::stage_file(repo.str(), "a.txt"));
  repo.git({"commit", "-q", "-m", "first"});

  repo.write("a.txt", "changed");
  repo.write("b.txt", "b");
  EXPECT_TRUE(GitEngine::stage_all(repo.str()));
  EXPECT_EQ(entries(GitEngine::get_status_files(repo.str()).staged), (Lines{"M a.txt", "A b.txt"}));
  EXPECT_TRUE(GitEngine::unstage_file(repo.str(), "a.txt"));
  EXPECT_EQ(entries(GitEngine::get_status_files(repo.str()).staged), (Lines{"A b.txt"}));
  EXPECT_TRUE(GitEngine::unstage_all(repo.str()));
  EXPECT_TRUE(GitEngine::get_status_files(repo.str()).staged.empty());
  EXPECT_FALSE(GitEngine::stage_file(repo.str(), "no-such-file.txt"));

  TempDir plain;
  EXPECT_FALSE(GitEngine::stage_all(plain.str()));
}

TEST(Changes, DiscardNothingRunsNoGit) {
  TempDir plain;  // not a repository: any git run would fail
  OpResult r = GitEngine::discard_files(plain.str(), {});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
}

// Tracked and untracked paths in one list: every one of them goes back to HEAD.
TEST(Changes, DiscardRestoresTrackedAndRemovesUntracked) {
  Repo repo;
  repo.commit("first", {{"mod.txt", "orig\n"}, {"staged.txt", "orig\n"}, {"gone.txt", "orig\n"},
                        {"keep.txt", "orig\n"}, {"ren.txt", "move\n"}});
  repo.write("mod.txt", "changed\n");
  repo.write("staged.txt", "changed\n");
  repo.git({"add", "staged.txt"});
  fs::remove(repo.path() / "gone.txt");
  repo.write("added.txt", "new\n");
  repo.git({"add", "added.txt"});
  repo.write("untracked.txt", "u");
  repo.write("newdir/inner.txt", "u");
  repo.write("--force", "odd name");
  repo.git({"mv", "ren.txt", "ren2.txt"});
  repo.write("keep.txt", "not listed\n");

  OpResult r = GitEngine::discard_files(repo.str(), {"mod.txt", "untracked.txt", "staged.txt", "gone.txt",
                                                     "added.txt", "newdir", "--force", "ren.txt", "ren2.txt"});
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(repo.read("mod.txt"), "orig\n");
  EXPECT_EQ(repo.read("staged.txt"), "orig\n");
  EXPECT_EQ(repo.read("gone.txt"), "orig\n");
  EXPECT_EQ(repo.read("ren.txt"), "move\n");
  for (const char* removed : {"added.txt", "untracked.txt", "newdir", "--force", "ren2.txt"})
    EXPECT_FALSE(fs::exists(repo.path() / removed)) << removed;
  StatusLists lists = GitEngine::get_status_files(repo.str());
  EXPECT_EQ(entries(lists.unstaged), (Lines{"M keep.txt"}));
  EXPECT_TRUE(lists.staged.empty());
}

TEST(Changes, DiscardBeforeTheFirstCommit) {
  Repo repo;
  repo.write("staged.txt", "s");
  repo.git({"add", "staged.txt"});
  repo.write("untracked.txt", "u");
  OpResult r = GitEngine::discard_files(repo.str(), {"staged.txt", "untracked.txt"});
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(is_clean(repo));
  EXPECT_FALSE(fs::exists(repo.path() / "staged.txt"));
}

TEST(Changes, DiscardReportsWhatItCouldNotDo) {
  Repo repo;
  repo.commit("first", {{"a.txt", "orig\n"}});
  repo.write("a.txt", "changed\n");

  // git refuses while the index is locked: its own error text comes back, nothing changes.
  fixture::write_file(repo.path() / ".git" / "index.lock", "");
  OpResult locked = GitEngine::discard_files(repo.str(), {"a.txt"});
  EXPECT_FALSE(locked.ok);
  EXPECT_NE(locked.message.find("index.lock"), std::string::npos) << locked.message;
  EXPECT_EQ(repo.read("a.txt"), "changed\n");
  fs::remove(repo.path() / ".git" / "index.lock");

  // git clean passes over a nested repository and still exits 0.
  repo.write("nested/file.txt", "n");
  fixture::git(utf8_string(repo.path() / "nested"), {"init", "-q"});
  OpResult nested = GitEngine::discard_files(repo.str(), {"nested"});
  EXPECT_FALSE(nested.ok);
  EXPECT_NE(nested.message.find("nested/"), std::string::npos) << nested.message;
}

TEST(Changes, DiscardRefusesPathsOutsideTheRepository) {
  Repo repo;
  repo.commit("first", {{"a.txt", "orig\n"}});
  repo.write("a.txt", "changed\n");
  TempDir outside;
  fixture::write_file(outside.path() / "victim.txt", "keep");
  const std::string escaping = "../" + utf8_string(outside.path().filename()) + "/victim.txt";
  for (const std::string& bad : {escaping, utf8_string(outside.path() / "victim.txt"), std::string()}) {
    OpResult r = GitEngine::discard_files(repo.str(), {"a.txt", bad});
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_NE(r.message.find("not inside the repository"), std::string::npos) << r.message;
  }
  EXPECT_EQ(fixture::read_file(outside.path() / "victim.txt"), "keep");
  EXPECT_EQ(repo.read("a.txt"), "changed\n");  // refused as a whole
}

// The window reads while it writes (a refresh runs beside a checkout or a commit). A read that
// stored refreshed file times in the index would hold index.lock for that moment and make the
// write fail, so reads must leave the index file alone even when git could update it.
TEST(Changes, ReadsNeverWriteTheIndex) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
  const fs::path index = repo.path() / ".git" / "index";
  // Same content, other (older) times: the index's cached times no longer match the files,
  // and a git that may take the lock stores the new ones.
  int touched = 0;
  auto touch_files = [&] {
    ++touched;
    for (const char* name : {"a.txt", "b.txt"})
      fs::last_write_time(repo.path() / name, fs::last_write_time(index) - std::chrono::seconds(100 + touched));
    return fixture::read_file(index);
  };
  const struct {
    const char* name;
    std::function<void()> read;
  } reads[] = {
      {"get_status_files", [&] { GitEngine::get_status_files(repo.str()); }},
      {"get_repo_info", [&] { GitEngine::get_repo_info(repo.str()); }},
      {"get_file_diff", [&] { GitEngine::get_file_diff(repo.str(), "a.txt", false, std::nullopt, false); }},
  };
  for (const auto& r : reads) {
    const std::string before = touch_files();
    r.read();
    EXPECT_EQ(fixture::read_file(index), before) << r.name << " rewrote the index";
  }
  // Plain `git status` (not through run_git) does rewrite it: the checks above can see it.
  const std::string before = touch_files();
  ASSERT_TRUE(run_process({"git", "status", "--porcelain"}, repo.str(), std::nullopt).started);
  EXPECT_NE(fixture::read_file(index), before) << "git did not refresh the index; the checks prove nothing";
}
