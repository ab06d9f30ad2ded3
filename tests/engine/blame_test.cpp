/*
 * Runs GitEngine::get_blame and its JSON form on real repositories that each test builds for
 * itself. Expected lines use readable commit labels, and rendered() swaps the hashes of a Blame
 * for those labels so that a whole result compares at once. find_commit() then reaches the details
 * of one commit, among them the previous hash and path that a further blame takes to look behind a
 * change. The last test passes bad files and revisions and expects an error and no lines.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

namespace {

// git blame gives lines that are not committed yet an all-zero hash. Forty digits is the length of
// a SHA-1 name.
const std::string kNotCommitted(40, '0');

// "<commit label> <line>/<original line> <original path> <content>" per line, with each hash
// replaced by the label the test gave it.
std::vector<std::string> rendered(const Blame& blame, const std::map<std::string, std::string>& labels) {
  std::vector<std::string> out;
  for (const auto& l : blame.lines) {
    // A hash without a label is printed as it is, so an unexpected commit shows up in the failed
    // comparison.
    auto it = labels.find(l.sha);
    out.push_back((it == labels.end() ? l.sha : it->second) + " " + std::to_string(l.line) + "/" +
                  std::to_string(l.original_line) + " " + l.original_path + " " + l.content);
  }
  return out;
}

// The pointer leads into blame.commits, so the Blame must outlive it: pass a named variable, not a
// temporary.
const BlameCommit* find_commit(const Blame& blame, const std::string& sha) {
  for (const auto& c : blame.commits)
    if (c.sha == sha) return &c;
  return nullptr;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(Blame, WorkingFileAndCommitsAcrossARenameWithUnusualNames) {
  // The names hold characters that git quotes in its output (quote, backslash, tab, non-ASCII) or
  // could take for an option or a pattern (leading dash, brackets, star).
  struct Case {
    std::string old_name;
    std::string name;
  } cases[] = {
      {"old.txt", "plain.txt"},
      {"quote\"d.txt", "back\\slash.txt"},
      {"tab\there.txt", "-dash [x].txt"},
      {"ünï.txt", "*.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Repo repo;
    const std::string first = repo.commit("first", {{c.old_name, "one\ntwo\nthree\nfour\n"}});
    repo.git({"mv", "--", c.old_name, c.name});
    // Only one of four lines changes, so the files stay similar enough for git to follow the
    // rename and trace the other lines to the old name.
    const std::string second = repo.commit("second", {{c.name, "one\nTWO\nthree\nfour\n"}});
    // Uncommitted: line 3 changed, with a carriage return inside it and a CR LF line end.
    repo.write(c.name, "one\nTWO\n3\r3\r\nfour\n");
    const std::map<std::string, std::string> labels = {{first, "first"}, {second, "second"}, {kNotCommitted, "none"}};

    Blame working = GitEngine::get_blame(repo.str(), c.name);
    EXPECT_FALSE(working.error.has_value());
    EXPECT_EQ(rendered(working, labels), (Lines{"first 1/1 " + c.old_name + " one", "second 2/2 " + c.name + " TWO",
                                                "none 3/3 " + c.name + " 3\r3", "first 4/4 " + c.old_name + " four"}));
    const BlameCommit* uncommitted = find_commit(working, kNotCommitted);
    ASSERT_NE(uncommitted, nullptr);
    const BlameCommit* changed = find_commit(working, second);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->author_name, "Test Author");
    EXPECT_EQ(changed->author_email, "author@example.com");
    EXPECT_EQ(changed->subject, "second");
    EXPECT_EQ(std::to_string(changed->timestamp), trim(repo.git({"log", "-1", "--format=%at", second}).out));
    EXPECT_EQ(changed->previous_sha, first);
    EXPECT_EQ(changed->previous_path, c.old_name);
    const BlameCommit* root = find_commit(working, first);
    ASSERT_NE(root, nullptr);
    // The first commit has no parent, so there is nothing earlier to blame.
    EXPECT_FALSE(root->previous_sha.has_value());

    // The file as committed, named by hash and by revision name.
    const Lines at_second = {"first 1/1 " + c.old_name + " one", "second 2/2 " + c.name + " TWO",
                             "first 3/3 " + c.old_name + " three", "first 4/4 " + c.old_name + " four"};
    EXPECT_EQ(rendered(GitEngine::get_blame(repo.str(), c.name, second), labels), at_second);
    EXPECT_EQ(rendered(GitEngine::get_blame(repo.str(), c.name, "main"), labels), at_second);
    // Blaming the parent under the name the lines had there.
    EXPECT_EQ(rendered(GitEngine::get_blame(repo.str(), *changed->previous_path, *changed->previous_sha), labels),
              (Lines{"first 1/1 " + c.old_name + " one", "first 2/2 " + c.old_name + " two",
                     "first 3/3 " + c.old_name + " three", "first 4/4 " + c.old_name + " four"}));
  }
}

TEST(Blame, JsonMapsCommitsByHashAndKeepsTheLineKeysInOrder) {
  Repo repo;
  const std::string first = repo.commit("first", {{"a.txt", "one\n"}});
  Json j = to_json(GitEngine::get_blame(repo.str(), "a.txt"));
  ASSERT_TRUE(j["commits"].contains(first));
  EXPECT_EQ(j["commits"][first]["subject"], "first");
  EXPECT_EQ(j["commits"][first].begin().key(), "author_name");
  std::vector<std::string> keys;
  for (auto it = j["lines"][0].begin(); it != j["lines"][0].end(); ++it) keys.push_back(it.key());
  // Sorted keys would put "content" first and "sha" last, so this fails if the JSON type stops
  // keeping insertion order.
  EXPECT_EQ(keys, (Lines{"sha", "line", "original_line", "original_path", "content"}));
  EXPECT_FALSE(j.contains("error"));
}

TEST(Blame, FailuresAreSentencesAndACommitIsNeverReadAsAnOption) {
  Repo repo;
  repo.commit("first", {{"a.txt", "one\n"}});
  struct Case {
    std::string file;
    std::optional<std::string> sha;
    std::string error_part;
  } cases[] = {
      {"missing.txt", std::nullopt, "Cannot blame \"missing.txt\""},
      {"a.txt", std::string("no-such-branch"), "There is no commit named \"no-such-branch\""},
      {"a.txt", std::string("--output=out.txt"), "There is no commit named"},
      {"../outside.txt", std::nullopt, "Cannot blame"},
  };
  for (const auto& c : cases) {
    Blame b = GitEngine::get_blame(repo.str(), c.file, c.sha);
    ASSERT_TRUE(b.error.has_value()) << c.file;
    EXPECT_NE(b.error->find(c.error_part), std::string::npos) << *b.error;
    EXPECT_TRUE(b.lines.empty());
    EXPECT_TRUE(to_json(b).contains("error"));
  }
  // Taken as an option, the third case could have made git write this file, so an error alone
  // would not be proof enough.
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "out.txt"));
}
