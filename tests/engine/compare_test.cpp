#include <gtest/gtest.h>

#include <filesystem>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

namespace {

std::vector<std::string> rendered(const ChangedFiles& changed) {
  std::vector<std::string> out;
  for (const auto& f : changed.files) out.push_back(f.status + " " + f.path + " (" + f.name + ")");
  return out;
}

std::vector<std::string> rendered(const FileDiff& diff) {
  std::vector<std::string> out;
  for (const auto& l : diff.lines) out.push_back(l.type + " " + l.content);
  return out;
}

using Lines = std::vector<std::string>;

const std::string kLongText = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n";

}  // namespace

TEST(Compare, TwoCommitsAndACommitWithTheWorkingTree) {
  Repo repo;
  const std::string base =
      repo.commit("base", {{"kept.txt", "1\n"}, {"gone.txt", "2\n"}, {"moved.txt", kLongText}, {"-dash.txt", "3\n"},
                                       {"dir/keep.txt", "k\n"}});
  repo.git({"rm", "-q", "gone.txt"});
  repo.git({"mv", "moved.txt", "dir/moved.txt"});
  const std::string target = repo.commit("target", {{"kept.txt", "1 changed\n"}, {"new [1].txt", "4\n"}});
  // Working tree against the target: one unstaged edit, one staged new file, one untracked.
  repo.write("-dash.txt", "3 changed\n");
  repo.write("staged.txt", "5\n");
  repo.git({"add", "staged.txt"});
  repo.write("untracked.txt", "6\n");

  EXPECT_EQ(rendered(GitEngine::get_compare_files(repo.str(), base, target).value()),
            (Lines{"R moved.txt\tdir/moved.txt (moved.txt)", "D gone.txt (gone.txt)", "M kept.txt (kept.txt)",
                   "A new [1].txt (new [1].txt)"}));
  EXPECT_EQ(rendered(GitEngine::get_compare_files(repo.str(), target, std::nullopt).value()),
            (Lines{"M -dash.txt (-dash.txt)", "A staged.txt (staged.txt)"}));
  // Revision names work as well as hashes.
  EXPECT_EQ(GitEngine::get_compare_files(repo.str(), "main~1", "main")->files.size(), 4u);

  // The diff of one file between any two commits, and between a commit and the working tree.
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "kept.txt", false, target, false, base).value()),
            (Lines{"delete 1", "add 1 changed"}));
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "-dash.txt", false, std::nullopt, false, base).value()),
            (Lines{"delete 3", "add 3 changed"}));
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "staged.txt", true, std::nullopt, false, base).value()),
            (Lines{"add 5"}));
  // An unchanged file with a base and a commit shows the file as it is there.
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "kept.txt", false, base, false, base).value()),
            (Lines{"context 1"}));
}

TEST(Compare, JsonIsShapedLikeACommitsFiles) {
  Repo repo;
  const std::string base = repo.commit("base", {{"a.txt", "1\n"}});
  repo.write("a.txt", "2\n");
  Json j = to_json(GitEngine::get_compare_files(repo.str(), base, std::nullopt).value());
  ASSERT_TRUE(j.is_array());
  ASSERT_EQ(j.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = j[0].begin(); it != j[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Lines{"status", "path", "name"}));
}

// An unknown commit is a failure with git's text, never an empty comparison; nothing is written.
TEST(Compare, UnknownOrOptionLikeCommitsFailAndWriteNothing) {
  Repo repo;
  const std::string base = repo.commit("base", {{"a.txt", "1\n"}});
  for (const std::string& bad : {std::string("no-such"), std::string("--output=out.txt")}) {
    const auto from_bad = GitEngine::get_compare_files(repo.str(), bad, base);
    ASSERT_FALSE(from_bad.ok()) << bad;
    EXPECT_NE(from_bad.error().find("git could not compare " + bad + " with " + base), std::string::npos)
        << from_bad.error();
    EXPECT_NE(from_bad.error().find(":\n"), std::string::npos) << "git's own text follows: " << from_bad.error();
    EXPECT_FALSE(GitEngine::get_compare_files(repo.str(), base, bad).ok()) << bad;
    EXPECT_FALSE(GitEngine::get_file_diff(repo.str(), "a.txt", false, base, false, bad).ok()) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "out.txt"));
}
