#include <gtest/gtest.h>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;
using fixture::TempDir;

namespace {

// One line per DiffLine: "+ -/3 text", "- 2/- text", "  4/5 text".
std::vector<std::string> rendered(const FileDiff& diff) {
  std::vector<std::string> out;
  for (const auto& l : diff.lines) {
    const char* mark = l.type == "add" ? "+" : l.type == "delete" ? "-" : " ";
    auto num = [](const std::optional<int64_t>& n) { return n ? std::to_string(*n) : std::string("-"); };
    out.push_back(std::string(mark) + " " + num(l.old_line) + "/" + num(l.new_line) + " " + l.content);
  }
  return out;
}

using Lines = std::vector<std::string>;

std::string numbered_lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

}  // namespace

TEST(Diff, UntrackedFileIsShownAsAddedLines) {
  Repo repo;
  repo.commit("first");
  repo.write("new.txt", "one\r\ntwo\nthree");
  FileDiff d = GitEngine::get_file_diff(repo.str(), "new.txt");
  EXPECT_EQ(d.file_path, "new.txt");
  EXPECT_EQ(rendered(d), (Lines{"+ -/1 one", "+ -/2 two", "+ -/3 three"}));
}

TEST(Diff, StagedNewFileStartsAtLineOne) {
  Repo repo;
  repo.commit("first");
  repo.write("new.txt", "a\nb\n");
  repo.git({"add", "new.txt"});
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "new.txt", true)), (Lines{"+ -/1 a", "+ -/2 b"}));
  // Nothing is staged for an untouched file: no fallback for the staged side.
  EXPECT_TRUE(GitEngine::get_file_diff(repo.str(), "other.txt", true).lines.empty());
}

TEST(Diff, ModificationInTheMiddleNumbersBothSides) {
  Repo repo;
  repo.commit("first", {{"f.txt", numbered_lines(1, 9)}});
  repo.write("f.txt", "line 1\nline 2\nline 3\nline 4\nLINE 5\nextra\nline 6\nline 7\nline 8\nline 9\n");
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "f.txt")),
            (Lines{"  2/2 line 2", "  3/3 line 3", "  4/4 line 4", "- 5/- line 5", "+ -/5 LINE 5", "+ -/6 extra",
                   "  6/7 line 6", "  7/8 line 7", "  8/9 line 8"}));
}

TEST(Diff, TwoHunksJumpInNumbering) {
  Repo repo;
  repo.commit("first", {{"f.txt", numbered_lines(1, 20)}});
  std::string text = numbered_lines(1, 20);
  text.replace(text.find("line 2\n"), 7, "two\n");
  text.replace(text.find("line 19\n"), 8, "nineteen\n");
  repo.write("f.txt", text);
  Lines lines = rendered(GitEngine::get_file_diff(repo.str(), "f.txt"));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "  1/1 line 1");
  EXPECT_EQ(lines[5], "  5/5 line 5");
  EXPECT_EQ(lines[6], "  16/16 line 16");
  EXPECT_EQ(lines[9], "- 19/- line 19");
  EXPECT_EQ(lines[10], "+ -/19 nineteen");
}

// Only the backslash line is git's marker; the same words in the file are content.
TEST(Diff, MissingNewlineMarkerIsNotALineButTheSameWordsAre) {
  Repo repo;
  repo.commit("first", {{"f.txt", "keep\nold"}});
  repo.write("f.txt", "keep\n\\ No newline at end of file\nNo newline at end of file\nnew");
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "f.txt")),
            (Lines{"  1/1 keep", "- 2/- old", "+ -/2 \\ No newline at end of file",
                   "+ -/3 No newline at end of file", "+ -/4 new"}));
}

TEST(Diff, IgnoringWhiteSpaceFallsBackToTheWholeFile) {
  Repo repo;
  repo.commit("first", {{"f.txt", "a b\nc\n"}});
  repo.write("f.txt", "a  b \nc\n");
  EXPECT_EQ(GitEngine::get_file_diff(repo.str(), "f.txt").lines.size(), 2u + 1u);  // context, -, +
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "f.txt", false, std::nullopt, true)),
            (Lines{"+ -/1 a  b ", "+ -/2 c"}));
}

TEST(Diff, ChangeInACommitAndAFileTheCommitDidNotTouch) {
  Repo repo;
  const std::string first = repo.commit("first", {{"f.txt", "one\ntwo\n"}, {"g.txt", "g1\ng2\n"}});
  const std::string second = repo.commit("second", {{"f.txt", "one\n2\n"}});
  repo.write("f.txt", "dirty work tree\n");
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "f.txt", true, second)),
            (Lines{"  1/1 one", "- 2/- two", "+ -/2 2"}));
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "g.txt", false, second)),
            (Lines{"  1/1 g1", "  2/2 g2"}));
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "f.txt", false, first)), (Lines{"+ -/1 one", "+ -/2 two"}));
  EXPECT_TRUE(GitEngine::get_file_diff(repo.str(), "nope.txt", false, second).lines.empty());
  EXPECT_THROW(GitEngine::get_file_diff(repo.str(), "f.txt", false, "no-such-commit"), ReadFailure);
  // An empty hash means no commit: the work tree's change.
  EXPECT_EQ(GitEngine::get_file_diff(repo.str(), "f.txt", false, "").lines.size(), 3u);
}

TEST(Diff, UnusualNamesAreMatchedLiterally) {
  Repo repo;
  repo.commit("first", {{"*.txt", "star\n"}, {"a.txt", "a\n"}, {"tab\tname.txt", "t\n"}});
  repo.write("*.txt", "STAR\n");
  repo.write("a.txt", "A\n");
  repo.write("tab\tname.txt", "T\n");
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "*.txt")), (Lines{"- 1/- star", "+ -/1 STAR"}));
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "tab\tname.txt")), (Lines{"- 1/- t", "+ -/1 T"}));
}

// The whole-file fallback reads only inside the repository, whatever name it is given.
TEST(Diff, FallbackNeverReadsOutsideTheRepository) {
  Repo repo;
  repo.commit("first");
  TempDir outside;
  fixture::write_file(outside.path() / "secret.txt", "secret\n");
  const std::string relative = "../" + utf8_string(outside.path().filename()) + "/secret.txt";
  EXPECT_TRUE(GitEngine::get_file_diff(repo.str(), relative).lines.empty());
  EXPECT_TRUE(GitEngine::get_file_diff(repo.str(), utf8_string(outside.path() / "secret.txt")).lines.empty());
  EXPECT_TRUE(GitEngine::get_file_diff(repo.str(), "").lines.empty());
}

TEST(Diff, HashIsNeverReadAsAnOption) {
  Repo repo;
  repo.commit("first", {{"f.txt", "x\n"}});
  TempDir elsewhere;
  EXPECT_THROW(GitEngine::get_file_diff(repo.str(), "f.txt", false, "--output=" + elsewhere.str() + "/written"),
               ReadFailure);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// Binary content is flagged and never shown as text, whether git or the fallback reads it.
TEST(Diff, BinaryAndNotARepository) {
  Repo repo;
  const std::string first = repo.commit("first", {{"b.bin", std::string("\0\1\2", 3)}});
  repo.write("b.bin", std::string("\0\1\3", 3));
  repo.write("new.bin", std::string("text\0more\n", 10));
  for (const FileDiff& d : {GitEngine::get_file_diff(repo.str(), "b.bin"), GitEngine::get_file_diff(repo.str(), "new.bin"),
                            GitEngine::get_file_diff(repo.str(), "b.bin", false, first)}) {
    EXPECT_TRUE(d.binary);
    EXPECT_TRUE(d.lines.empty());
  }
  EXPECT_FALSE(GitEngine::get_file_diff(repo.str(), "b.bin", true).binary);  // nothing staged
  TempDir plain;
  fixture::write_file(plain.path() / "f.txt", "one\n");
  // Outside a repository git fails, and says so.
  EXPECT_THROW(GitEngine::get_file_diff(plain.str(), "f.txt"), ReadFailure);
}
