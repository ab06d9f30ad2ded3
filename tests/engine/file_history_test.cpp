#include <gtest/gtest.h>

#include <algorithm>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;
using fixture::TempDir;

namespace {

// "<status> <path> <subject>" per entry, newest first.
std::vector<std::string> rendered(const std::vector<FileHistoryEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.status + " " + e.path + " " + e.commit.subject);
  return out;
}

using Lines = std::vector<std::string>;

// Enough shared lines that git sees a rename, not a delete and an add.
std::string body(const std::string& tag) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "shared line " + std::to_string(i) + "\n";
  return text + tag + "\n";
}

}  // namespace

TEST(FileHistory, FollowsRenamesAndADeleteWithReAdd) {
  // The file's names go through pattern and option look-alikes; each must be taken literally.
  struct Case {
    std::string first_name;
    std::string second_name;
  } cases[] = {
      {"docs/old name.txt", "docs/new [name].txt"},
      {"*.txt", "-dash.txt"},
      {"ünï/a:b.txt", "ünï/:(glob)c.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_name + " -> " + c.second_name);
    Repo repo;
    repo.commit("add", {{c.first_name, body("v1")}, {"other.txt", "x\n"}});
    repo.commit("edit", {{c.first_name, body("v2")}});
    // The "--" ends git's options, so a name such as "-dash.txt" is taken as a path here and in
    // the rm below.
    repo.git({"mv", "--", c.first_name, c.second_name});
    repo.commit("rename");
    // This commit leaves the followed file alone, so it must be missing from the result: seven
    // commits are made and six entries expected.
    repo.commit("unrelated", {{"other.txt", "y\n"}, {"plain.txt", "z\n"}});
    repo.commit("edit again", {{c.second_name, body("v3")}});
    repo.git({"rm", "-q", "--", c.second_name});
    repo.commit("delete");
    // The newest entry is therefore an add, and the history must run on past it to the delete and
    // the older commits.
    repo.commit("add back", {{c.second_name, "a new start\n"}});

    auto history = GitEngine::get_file_history(repo.str(), c.second_name).value();
    // The rename entry carries the new name, while entries older than it carry the name the file
    // had then.
    EXPECT_EQ(rendered(history), (Lines{"A " + c.second_name + " add back", "D " + c.second_name + " delete",
                                        "M " + c.second_name + " edit again", "R " + c.second_name + " rename",
                                        "M " + c.first_name + " edit", "A " + c.first_name + " add"}));
    // The EXPECT above lets the test go on after a mismatch, so this stops it before history[0]
    // could index an empty vector.
    ASSERT_EQ(history.size(), 6u);
    const CommitEntry& newest = history[0].commit;
    EXPECT_EQ(newest.sha, repo.head());
    EXPECT_EQ(newest.short_sha, newest.sha.substr(0, 7));
    EXPECT_EQ(newest.parents.size(), 1u);
    EXPECT_EQ(newest.author_name, "Test Author");
    EXPECT_EQ(newest.author_email, "author@example.com");
    EXPECT_GT(newest.timestamp, 0);
    // The refs are absent here, not an empty list, which is why the JSON below has no "refs" key.
    EXPECT_FALSE(newest.refs.has_value());

    EXPECT_EQ(GitEngine::get_file_history(repo.str(), c.second_name, 2)->size(), 2u);
  }
}

TEST(FileHistory, JsonHasTheGraphKeysWithoutRefsThenPathAndStatus) {
  Repo repo;
  repo.commit("add", {{"a.txt", "1\n"}});
  Json j = to_json(GitEngine::get_file_history(repo.str(), "a.txt").value());
  ASSERT_EQ(j.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = j[0].begin(); it != j[0].end(); ++it) keys.push_back(it.key());
  // Comparing vectors makes the order of the keys part of the check, not just their presence.
  EXPECT_EQ(keys, (Lines{"sha", "short_sha", "parents", "author_name", "author_email", "timestamp", "subject",
                         "path", "status"}));
}

// Nothing to show is an empty history; a folder git cannot read is a failure that says so.
TEST(FileHistory, NothingForAnUnknownFileOrAnEmptyRepositoryAndAFailureOutsideOne) {
  Repo repo;
  // This has to run before the first commit, while HEAD still points to a branch that does not
  // exist.
  EXPECT_TRUE(GitEngine::get_file_history(repo.str(), "a.txt")->empty());
  repo.commit("add", {{"a.txt", "1\n"}});
  EXPECT_TRUE(GitEngine::get_file_history(repo.str(), "missing.txt")->empty());
  TempDir plain;
  const auto outside = GitEngine::get_file_history(plain.str(), "a.txt");
  ASSERT_FALSE(outside.ok());
  EXPECT_NE(outside.error().find("git could not read the history of a.txt in " + plain.str()), std::string::npos)
      << outside.error();
}

// A merge belongs to a file's history when its result differs from its first parent in that
// file: a conflict resolved, or the file changed on the merged branch. git lists the same
// commits (`log --follow --diff-merges=first-parent`), across a rename too.
TEST(FileHistory, IncludesMergesThatChangedTheFileAsGitLists) {
  Repo repo;
  repo.commit("base", {{"old.txt", body("base")}});
  repo.git({"mv", "old.txt", "f.txt"});
  repo.git({"commit", "-q", "-m", "renamed"});
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side change", {{"f.txt", body("side")}, {"other.txt", "x\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main change", {{"f.txt", body("main")}});
  repo.git({"merge", "-q", "--no-edit", "side"}, false);  // conflicts
  repo.write("f.txt", body("resolved by hand"));
  repo.git({"commit", "-q", "-a", "-m", "conflict resolved"});
  repo.git({"checkout", "-q", "-b", "later", "HEAD~1"});
  repo.commit("later", {{"f.txt", body("later")}});
  repo.git({"checkout", "-q", "main"});
  repo.git({"merge", "-q", "--no-edit", "-X", "theirs", "later"});  // a clean merge that takes the file

  auto history = GitEngine::get_file_history(repo.str(), "f.txt", 300);
  ASSERT_TRUE(history.ok()) << history.error();
  Lines shas;
  for (const auto& e : history.value()) shas.push_back(e.commit.sha);
  const std::string git_list =
      repo.git({"log", "--follow", "--diff-merges=first-parent", "--no-patch", "--format=%H", "HEAD", "--", "f.txt"}).out;
  Lines listed_by_git;
  for (std::string_view sha : split_lines(git_list)) listed_by_git.emplace_back(sha);
  EXPECT_EQ(shas, listed_by_git);
  Lines subjects;
  for (const auto& e : history.value()) subjects.push_back(e.status + " " + e.path + " " + e.commit.subject);
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (Lines{"A old.txt base", "M f.txt Merge branch 'later'", "M f.txt conflict resolved",
                             "M f.txt later", "M f.txt main change", "M f.txt side change", "R f.txt renamed"}));
}
