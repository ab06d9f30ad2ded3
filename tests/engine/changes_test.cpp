#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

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

TEST(Changes, CleanTreeGivesEmptyListsAndNotARepositoryAnError) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a"}});
  StatusLists lists = GitEngine::get_status_files(repo.str()).value();
  EXPECT_TRUE(lists.unstaged.empty());
  EXPECT_TRUE(lists.staged.empty());
  TempDir plain;
  const Result<StatusLists> outside = GitEngine::get_status_files(plain.str());
  ASSERT_FALSE(outside.ok());
  EXPECT_FALSE(outside.error().empty());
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

  StatusLists lists = GitEngine::get_status_files(repo.str()).value();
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
  StatusLists lists = GitEngine::get_status_files(repo.str()).value();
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

  StatusLists lists = GitEngine::get_status_files(repo.str()).value();
  std::vector<std::string> listed;
  for (const auto& f : lists.unstaged) listed.push_back(f.path);
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);

  for (const auto& name : names) EXPECT_TRUE(GitEngine::stage_file(repo.str(), name).ok) << name;
  lists = GitEngine::get_status_files(repo.str()).value();
  EXPECT_TRUE(lists.unstaged.empty());
  EXPECT_EQ(lists.staged.size(), names.size());
  EXPECT_EQ(lists.staged[0].name, lists.staged[0].path);

  repo.git({"commit", "-q", "-m", "names"});
  repo.git({"mv", "an -> arrow.txt", "x -> y.txt"});
  lists = GitEngine::get_status_files(repo.str()).value();
  EXPECT_EQ(entries(lists.staged), (Lines{"R x -> y.txt"}));
}

// A name that looks like a pattern stages only itself.
TEST(Changes, StageFileTakesTheNameLiterally) {
  Repo repo;
  repo.commit("first");
  repo.write("*.txt", "star");
  repo.write("a.txt", "a");
  repo.write("-n", "dash");
  EXPECT_TRUE(GitEngine::stage_file(repo.str(), "*.txt").ok);
  EXPECT_TRUE(GitEngine::stage_file(repo.str(), "-n").ok);
  EXPECT_EQ(entries(GitEngine::get_status_files(repo.str()).value().staged), (Lines{"A *.txt", "A -n"}));
  EXPECT_TRUE(GitEngine::unstage_file(repo.str(), "*.txt").ok);
  EXPECT_EQ(entries(GitEngine::get_status_files(repo.str()).value().staged), (Lines{"A -n"}));
}

TEST(Changes, StagingOperations) {
  Repo repo;
  repo.write("a.txt", "a");
  EXPECT_TRUE(GitEngine::stage_file(repo.str(), "a.txt").ok);
  // Before the first commit git unstages against the empty tree and says it succeeded.
  EXPECT_TRUE(GitEngine::unstage_file(repo.str(), "a.txt").ok);
  EXPECT_EQ(entries(GitEngine::get_status_files(repo.str()).value().unstaged), (Lines{"A a.txt"}));
  EXPECT_TRUE(GitEngine::stage_file(repo.str(), "a.txt").ok);
  repo.git({"commit", "-q", "-m", "first"});

  repo.write("a.txt", "changed");
  repo.write("b.txt", "b");
  EXPECT_TRUE(GitEngine::stage_all(repo.str()).ok);
  EXPECT_EQ(entries(GitEngine::get_status_files(repo.str()).value().staged), (Lines{"M a.txt", "A b.txt"}));
  EXPECT_TRUE(GitEngine::unstage_file(repo.str(), "a.txt").ok);
  EXPECT_EQ(entries(GitEngine::get_status_files(repo.str()).value().staged), (Lines{"A b.txt"}));
  EXPECT_TRUE(GitEngine::unstage_all(repo.str()).ok);
  EXPECT_TRUE(GitEngine::get_status_files(repo.str()).value().staged.empty());
  // A failure carries git's own explanation, whatever language git speaks.
  const OpResult missing = GitEngine::stage_file(repo.str(), "no-such-file.txt");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("no-such-file.txt"), std::string::npos) << missing.message;

  TempDir plain;
  const OpResult outside = GitEngine::stage_all(plain.str());
  EXPECT_FALSE(outside.ok);
  EXPECT_FALSE(trim(outside.message).empty());
}

TEST(Changes, DiscardNothingRunsNoGit) {
  TempDir plain;  // not a repository: any git run would fail
  OpResult r = GitEngine::discard_files(plain.str(), {});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
}

// Every kind of change in one repository; discarding the unstaged side takes each file back to
// what the index holds and never touches a staged change. The same outcome whether the page
// discards one file at a time or every unstaged path at once ("Discard all").
TEST(Changes, DiscardRestoresTheIndexVersionAndKeepsStagedWork) {
  struct Case {
    const char* listed;                     // the path the page hands in
    const char* file;                       // the file to look at afterwards
    std::optional<std::string> content;     // its content then, or nullopt when it is gone
  };
  const std::vector<Case> cases = {
      {"both.txt", "both.txt", "staged\n"},             // staged edit, then a further edit
      {"mod.txt", "mod.txt", "orig\n"},                 // unstaged edit only
      {"gone.txt", "gone.txt", "orig\n"},               // deleted in the work tree
      {"added.txt", "added.txt", "new staged\n"},       // new file staged, then edited
      {"added-gone.txt", "added-gone.txt", "added\n"},  // new file staged, then deleted
      {"staged.txt", "staged.txt", "staged only\n"},    // staged only: nothing to discard
      {"untracked.txt", "untracked.txt", std::nullopt},
      {"newdir", "newdir", std::nullopt},               // an untracked folder as a whole
      {"--force", "--force", std::nullopt},             // an untracked file that looks like an option
      {"[x].txt", "x.txt", "x changed\n"},              // a pattern-like name is only itself
  };
  const Lines staged_before = {"A added-gone.txt", "A added.txt", "M both.txt", "M staged.txt"};

  for (const bool all_at_once : {false, true}) {
    SCOPED_TRACE(all_at_once ? "all at once" : "one at a time");
    Repo repo;
    repo.commit("first", {{"both.txt", "orig\n"}, {"mod.txt", "orig\n"}, {"gone.txt", "orig\n"},
                          {"staged.txt", "orig\n"}, {"[x].txt", "orig\n"}, {"x.txt", "orig\n"}});
    repo.write("both.txt", "staged\n");
    repo.write("added.txt", "new staged\n");
    repo.write("added-gone.txt", "added\n");
    repo.write("staged.txt", "staged only\n");
    repo.git({"add", "both.txt", "added.txt", "added-gone.txt", "staged.txt"});
    repo.write("both.txt", "staged, then edited\n");
    repo.write("added.txt", "edited after staging\n");
    fs::remove(repo.path() / "added-gone.txt");
    repo.write("mod.txt", "changed\n");
    fs::remove(repo.path() / "gone.txt");
    repo.write("untracked.txt", "u");
    repo.write("newdir/inner/file.txt", "u");
    repo.write("--force", "odd name");
    repo.write("[x].txt", "changed\n");
    repo.write("x.txt", "x changed\n");

    if (all_at_once) {
      std::vector<std::string> listed;
      for (const Case& c : cases) listed.push_back(c.listed);
      OpResult r = GitEngine::discard_files(repo.str(), listed);
      EXPECT_TRUE(r.ok) << r.message;
    } else {
      for (const Case& c : cases) {
        OpResult r = GitEngine::discard_files(repo.str(), {c.listed});
        EXPECT_TRUE(r.ok) << c.listed << ": " << r.message;
      }
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.listed);
      if (c.content) EXPECT_EQ(repo.read(c.file), *c.content);
      else EXPECT_FALSE(fs::exists(repo.path() / c.file));
    }
    StatusLists lists = GitEngine::get_status_files(repo.str()).value();
    EXPECT_EQ(entries(lists.unstaged), (Lines{"M x.txt"}));
    Lines staged = entries(lists.staged);
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(staged, staged_before);
  }
}

TEST(Changes, DiscardBeforeTheFirstCommit) {
  Repo repo;
  repo.write("staged.txt", "s");
  repo.git({"add", "staged.txt"});
  repo.write("staged.txt", "s, edited");
  repo.write("untracked.txt", "u");
  OpResult r = GitEngine::discard_files(repo.str(), {"staged.txt", "untracked.txt"});
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(repo.read("staged.txt"), "s");
  EXPECT_FALSE(fs::exists(repo.path() / "untracked.txt"));
  EXPECT_EQ(entries(GitEngine::get_status_files(repo.str()).value().staged), (Lines{"A staged.txt"}));
}

// A conflicted file has no staged work of the user's: discarding it takes HEAD's version.
TEST(Changes, DiscardAConflictTakesHeadsVersion) {
  Repo repo;
  repo.commit("base", {{"f.txt", "base\n"}});
  repo.git({"checkout", "-q", "-b", "other"});
  repo.commit("other", {{"f.txt", "other\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("mine", {{"f.txt", "mine\n"}});
  repo.git({"merge", "other"}, false);
  OpResult r = GitEngine::discard_files(repo.str(), {"f.txt"});
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(repo.read("f.txt"), "mine\n");
  EXPECT_TRUE(is_clean(repo));
}

// Lists longer than any command line may be (2 MiB of arguments on Linux): every untracked
// and every modified file at once. Long names keep the file count, and so the time, down.
TEST(Changes, DiscardAllOfAHugeList) {
  Repo repo;
  const std::string folder = std::string(150, 'f') + "/";
  std::vector<std::string> listed;
  for (int i = 0; i < 12000; ++i) {
    const std::string name = folder + "tracked-file-number-" + std::to_string(i) + ".txt";
    fixture::write_file(repo.path() / name, "orig\n");
    listed.push_back(name);
  }
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "many"});
  for (const auto& name : listed) fixture::write_file(repo.path() / name, "changed\n");
  for (int i = 0; i < 12000; ++i) {
    const std::string name = folder + "untracked/" + std::to_string(i % 100) + "/an-untracked-file-" + std::to_string(i);
    fixture::write_file(repo.path() / name, "u");
    listed.push_back(name);
  }
  OpResult r = GitEngine::discard_files(repo.str(), listed);
  EXPECT_TRUE(r.ok) << r.message.substr(0, 2000);
  EXPECT_TRUE(is_clean(repo));
  EXPECT_EQ(repo.read(listed[0]), "orig\n");
}

// Names that are not valid UTF-8 reach the page with U+FFFD in them and their bytes beside.
// Handed back by their bytes they name their file exactly; handed back as shown, they still
// name it unless several files look the same; nothing is ever reported done that was not.
TEST(Changes, DiscardNamesThatAreNotUtf8) {
  Repo repo;
  repo.commit("first", {{"tracked-\xff.txt", "orig\n"}});
  repo.write("tracked-\xff.txt", "changed\n");
  repo.write("untracked-\xfe.txt", "u");
  repo.write("twin-\xfa.txt", "one");
  repo.write("twin-\xfb.txt", "two");
  const std::string replacement = "\xEF\xBF\xBD";

  StatusLists lists = GitEngine::get_status_files(repo.str()).value();
  Lines listed = entries(lists.unstaged);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (Lines{"A twin-\xfa.txt", "A twin-\xfb.txt", "A untracked-\xfe.txt", "M tracked-\xff.txt"}));
  Lines shown;
  const Json answer = to_json(lists);
  for (const Json& entry : answer["unstaged"]) {
    std::string bytes;
    ASSERT_TRUE(base64_decode(entry.value("path_bytes", ""), bytes)) << entry;
    EXPECT_EQ(decode_utf8(bytes), entry["path"]) << entry;
    EXPECT_EQ(entry.items().begin().key(), "path");
    EXPECT_EQ(std::prev(entry.end()).key(), "path_bytes") << "after the members there were";
    shown.push_back(entry["path"].get<std::string>());
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (Lines{"tracked-" + replacement + ".txt", "twin-" + replacement + ".txt",
                          "twin-" + replacement + ".txt", "untracked-" + replacement + ".txt"}));

  OpResult r = GitEngine::discard_files(repo.str(), {"tracked-" + replacement + ".txt", "untracked-" + replacement + ".txt"});
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(repo.read("tracked-\xff.txt"), "orig\n");
  EXPECT_FALSE(fs::exists(repo.path() / "untracked-\xfe.txt"));

  struct Refusal {
    std::string listed;
    std::string says;
  };
  for (const Refusal& c : {Refusal{"twin-" + replacement + ".txt", "several files"},
                           Refusal{"missing-" + replacement + ".txt", "not valid UTF-8"}}) {
    OpResult refused = GitEngine::discard_files(repo.str(), {c.listed});
    EXPECT_FALSE(refused.ok) << c.listed;
    EXPECT_NE(refused.message.find(c.says), std::string::npos) << refused.message;
  }
  EXPECT_EQ(repo.read("twin-\xfa.txt"), "one");
  EXPECT_EQ(repo.read("twin-\xfb.txt"), "two");

  // By its bytes, one twin is named among the two, and the backup keeps it for a restore.
  OpResult exact = GitEngine::discard_files(repo.str(), {"twin-\xfa.txt"});
  EXPECT_TRUE(exact.ok) << exact.message;
  EXPECT_FALSE(fs::exists(repo.path() / "twin-\xfa.txt"));
  EXPECT_EQ(repo.read("twin-\xfb.txt"), "two");
  const std::vector<DiscardedEntry> kept = GitEngine::get_discarded(repo.str());
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(GitEngine::restore_discarded(repo.str(), kept.front().id).ok);
  EXPECT_EQ(repo.read("twin-\xfa.txt"), "one");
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
      {"get_status_files", [&] { GitEngine::get_status_files(repo.str()).value(); }},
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

// A staged rename names its former path; an untracked file says so (its status stays "A").
TEST(Changes, RenamesAndUntrackedFilesSayWhatTheyAre) {
  Repo repo;
  repo.commit("first", {{"old.txt", "rename me\nplease\n"}, {"tracked.txt", "t\n"}});
  fs::create_directories(repo.path() / "dir");
  repo.git({"mv", "old.txt", "dir/renamed.txt"});
  repo.write("tracked.txt", "changed\n");
  repo.write("untracked.txt", "u\n");
  StatusLists lists = GitEngine::get_status_files(repo.str()).value();
  ASSERT_EQ(entries(lists.staged), (Lines{"R dir/renamed.txt"}));
  EXPECT_EQ(lists.staged[0].old_path, "old.txt");
  ASSERT_EQ(entries(lists.unstaged), (Lines{"M tracked.txt", "A untracked.txt"}));
  EXPECT_FALSE(lists.unstaged[0].untracked);
  EXPECT_TRUE(lists.unstaged[1].untracked);
  EXPECT_EQ(lists.unstaged[0].old_path, "");
}
