#include <gtest/gtest.h>

#include <map>
#include <random>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;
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
  FileDiff d = GitEngine::get_file_diff(repo.str(), "new.txt").value();
  EXPECT_EQ(d.file_path, "new.txt");
  EXPECT_EQ(rendered(d), (Lines{"+ -/1 one", "+ -/2 two", "+ -/3 three"}));
}

TEST(Diff, StagedNewFileStartsAtLineOne) {
  Repo repo;
  repo.commit("first");
  repo.write("new.txt", "a\nb\n");
  repo.git({"add", "new.txt"});
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "new.txt", true).value()), (Lines{"+ -/1 a", "+ -/2 b"}));
  // Nothing is staged for an untouched file: no fallback for the staged side.
  EXPECT_TRUE(GitEngine::get_file_diff(repo.str(), "other.txt", true)->lines.empty());
}

TEST(Diff, ModificationInTheMiddleNumbersBothSides) {
  Repo repo;
  repo.commit("first", {{"f.txt", numbered_lines(1, 9)}});
  repo.write("f.txt", "line 1\nline 2\nline 3\nline 4\nLINE 5\nextra\nline 6\nline 7\nline 8\nline 9\n");
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "f.txt").value()),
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
  Lines lines = rendered(GitEngine::get_file_diff(repo.str(), "f.txt").value());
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
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "f.txt").value()),
            (Lines{"  1/1 keep", "- 2/- old", "+ -/2 \\ No newline at end of file",
                   "+ -/3 No newline at end of file", "+ -/4 new"}));
}

// A change of white space only, with white space ignored, is no change of lines: the answer
// says so, and shows neither the whole file as new nor anything a hunk button could stage.
TEST(Diff, IgnoringWhiteSpaceOfAWhiteSpaceOnlyChangeSaysSo) {
  Repo repo;
  repo.commit("first", {{"f.txt", "a b\nc\n"}});
  repo.write("f.txt", "a  b \nc\n");
  EXPECT_EQ(GitEngine::get_file_diff(repo.str(), "f.txt")->lines.size(), 2u + 1u);  // context, -, +
  const FileDiff ignored = GitEngine::get_file_diff(repo.str(), "f.txt", false, std::nullopt, true).value();
  EXPECT_TRUE(ignored.lines.empty());
  EXPECT_TRUE(ignored.whitespace_only);
  EXPECT_NE(to_json_text(ignored).find(R"("whitespace_only":true)"), std::string::npos);
  // Staged, and committed: the same.
  repo.git({"add", "f.txt"});
  const FileDiff staged = GitEngine::get_file_diff(repo.str(), "f.txt", true, std::nullopt, true).value();
  EXPECT_TRUE(staged.whitespace_only);
  EXPECT_TRUE(staged.lines.empty());
  const std::string sha = repo.commit("re-indent");
  const FileDiff committed = GitEngine::get_file_diff(repo.str(), "f.txt", false, sha, true).value();
  EXPECT_TRUE(committed.whitespace_only);
  EXPECT_TRUE(committed.lines.empty());
  // A file the commit did not touch is still shown whole, and is no white-space change.
  repo.commit("other", {{"g.txt", "g\n"}});
  const FileDiff untouched = GitEngine::get_file_diff(repo.str(), "f.txt", false, repo.head(), true).value();
  EXPECT_FALSE(untouched.whitespace_only);
  EXPECT_EQ(untouched.lines.size(), 2u);
}

TEST(Diff, ChangeInACommitAndAFileTheCommitDidNotTouch) {
  Repo repo;
  const std::string first = repo.commit("first", {{"f.txt", "one\ntwo\n"}, {"g.txt", "g1\ng2\n"}});
  const std::string second = repo.commit("second", {{"f.txt", "one\n2\n"}});
  repo.write("f.txt", "dirty work tree\n");
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "f.txt", true, second).value()),
            (Lines{"  1/1 one", "- 2/- two", "+ -/2 2"}));
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "g.txt", false, second).value()),
            (Lines{"  1/1 g1", "  2/2 g2"}));
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "f.txt", false, first).value()), (Lines{"+ -/1 one", "+ -/2 two"}));
  EXPECT_TRUE(GitEngine::get_file_diff(repo.str(), "nope.txt", false, second)->lines.empty());
  const Result<FileDiff> unknown = GitEngine::get_file_diff(repo.str(), "f.txt", false, "no-such-commit");
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().find("git could not show the changes of f.txt"), std::string::npos) << unknown.error();
  EXPECT_NE(unknown.error().find("no-such-commit"), std::string::npos) << unknown.error();  // git's own text
  // An empty hash means no commit: the work tree's change.
  EXPECT_EQ(GitEngine::get_file_diff(repo.str(), "f.txt", false, "")->lines.size(), 3u);
}

// A commit's change over the limit is "too large" with its size, whether the text was taken in
// (just over the limit) or only measured (far over it); one under the limit is shown.
TEST(Diff, LargeChangeInACommitIsTooLargeWithItsSize) {
  Repo repo;
  const std::string line = "a line of a large file\n";
  auto text_of = [&](uint64_t at_least) {
    std::string text;
    while (text.size() < at_least) text += line;
    return text;
  };
  struct Case {
    std::string file;
    uint64_t size;
    bool too_large;
  } cases[] = {{"under.txt", kMaxShownFileBytes / 2, false},
               {"over.txt", kMaxShownFileBytes + 1, true},
               {"far-over.txt", 3 * kMaxShownFileBytes, true}};
  std::map<std::string, std::string> files;
  for (const Case& c : cases) repo.write(c.file, files[c.file] = text_of(c.size));
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "large files"});
  const std::string sha = repo.head();
  for (const Case& c : cases) {
    const FileDiff d = GitEngine::get_file_diff(repo.str(), c.file, false, sha).value();
    EXPECT_EQ(d.too_large, c.too_large) << c.file;
    if (!c.too_large) {
      EXPECT_EQ(d.lines.size(), files[c.file].size() / line.size()) << c.file;
      continue;
    }
    EXPECT_TRUE(d.lines.empty()) << c.file;
    // git's text: the header, a hunk line, then each line with its "+".
    const uint64_t lines = files[c.file].size() / line.size();
    EXPECT_GT(d.size, files[c.file].size() + lines) << c.file;
    EXPECT_LT(d.size, files[c.file].size() + lines + 512) << c.file;
  }
}

TEST(Diff, UnusualNamesAreMatchedLiterally) {
  Repo repo;
  repo.commit("first", {{"*.txt", "star\n"}, {"a.txt", "a\n"}, {"tab\tname.txt", "t\n"}});
  repo.write("*.txt", "STAR\n");
  repo.write("a.txt", "A\n");
  repo.write("tab\tname.txt", "T\n");
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "*.txt").value()), (Lines{"- 1/- star", "+ -/1 STAR"}));
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "tab\tname.txt").value()), (Lines{"- 1/- t", "+ -/1 T"}));
}

// The whole-file fallback reads only inside the repository, whatever name it is given.
TEST(Diff, FallbackNeverReadsOutsideTheRepository) {
  Repo repo;
  repo.commit("first");
  TempDir outside;
  fixture::write_file(outside.path() / "secret.txt", "secret\n");
  const std::string relative = "../" + utf8_string(outside.path().filename()) + "/secret.txt";
  EXPECT_TRUE(GitEngine::get_file_diff(repo.str(), relative)->lines.empty());
  EXPECT_TRUE(GitEngine::get_file_diff(repo.str(), utf8_string(outside.path() / "secret.txt"))->lines.empty());
  EXPECT_TRUE(GitEngine::get_file_diff(repo.str(), "")->lines.empty());
}

TEST(Diff, HashIsNeverReadAsAnOption) {
  Repo repo;
  repo.commit("first", {{"f.txt", "x\n"}});
  TempDir elsewhere;
  EXPECT_FALSE(GitEngine::get_file_diff(repo.str(), "f.txt", false, "--output=" + elsewhere.str() + "/written").ok());
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// Binary content is flagged and never shown as text, whether git or the fallback reads it.
TEST(Diff, BinaryAndNotARepository) {
  Repo repo;
  const std::string first = repo.commit("first", {{"b.bin", std::string("\0\1\2", 3)}});
  repo.write("b.bin", std::string("\0\1\3", 3));
  repo.write("new.bin", std::string("text\0more\n", 10));
  for (const FileDiff& d : {GitEngine::get_file_diff(repo.str(), "b.bin").value(), GitEngine::get_file_diff(repo.str(), "new.bin").value(),
                            GitEngine::get_file_diff(repo.str(), "b.bin", false, first).value()}) {
    EXPECT_TRUE(d.binary);
    EXPECT_TRUE(d.lines.empty());
  }
  EXPECT_FALSE(GitEngine::get_file_diff(repo.str(), "b.bin", true)->binary);  // nothing staged
  TempDir plain;
  fixture::write_file(plain.path() / "f.txt", "one\n");
  // Outside a repository git fails, and says so.
  const Result<FileDiff> outside = GitEngine::get_file_diff(plain.str(), "f.txt");
  ASSERT_FALSE(outside.ok());
  EXPECT_NE(outside.error().find(plain.str()), std::string::npos) << outside.error();
}

namespace {

// A merge of two branches that changed the same line, resolved by keeping both lines.
std::string merge_with_resolved_conflict(const Repo& repo) {
  repo.commit("base", {{"f.txt", "1\n2\n3\n"}});
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side", {{"f.txt", "1\nside\n3\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("mine", {{"f.txt", "1\nmain\n3\n"}});
  EXPECT_FALSE(repo.git({"merge", "-q", "side"}, false).success);
  repo.write("f.txt", "1\nmain\n+side\n3\n");
  repo.git({"add", "f.txt"});
  repo.git({"commit", "-q", "--no-edit"});
  return repo.head();
}

}  // namespace

// git's combined diff of a merge has a column per parent; the diff is taken against one
// parent instead, numbered from 1 with the text as it is.
TEST(Diff, MergeIsShownAgainstOneParent) {
  Repo repo;
  const std::string merge = merge_with_resolved_conflict(repo);
  const Lines against_mine{"  1/1 1", "  2/2 main", "+ -/3 +side", "  3/4 3"};
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "f.txt", false, merge).value()), against_mine);
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "f.txt", false, merge, false, std::nullopt, 1).value()),
            against_mine);
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "f.txt", false, merge, false, std::nullopt, 2).value()),
            (Lines{"  1/1 1", "- 2/- side", "+ -/2 main", "+ -/3 +side", "  3/4 3"}));
  EXPECT_FALSE(GitEngine::get_file_diff(repo.str(), "f.txt", false, merge, false, std::nullopt, 3).ok());
  EXPECT_TRUE(GitEngine::get_file_diff(repo.str(), "f.txt", false, merge, false, std::nullopt, 0)->lines.empty());
}

TEST(Diff, CleanMergeShowsTheFileItBroughtIn) {
  Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side", {{"b.txt", "b1\nb2\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("mine", {{"c.txt", "c\n"}});
  repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "b.txt", false, repo.head()).value()), (Lines{"+ -/1 b1", "+ -/2 b2"}));
}

// A hunk carries the line git names as its function or section.
TEST(Diff, HunksCarryTheirSection) {
  Repo repo;
  auto body = [](int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "  step(" + std::to_string(i) + ");\n";
    return text;
  };
  repo.commit("first", {{"f.c", "int main(void)\n{\n" + body(1, 12) + "}\n"}});
  repo.write("f.c", "int main(void)\n{\n" + body(1, 9) + "  changed();\n" + body(11, 12) + "}\n");
  FileDiff d = GitEngine::get_file_diff(repo.str(), "f.c").value();
  ASSERT_EQ(d.hunks.size(), 1u);
  EXPECT_EQ(d.hunks[0].line, 0);
  EXPECT_EQ(d.hunks[0].header, "@@ -9,7 +9,7 @@");
  EXPECT_EQ(d.hunks[0].section, "int main(void)");
}

// A renamed file shows its real changes and its former name, staged or committed.
TEST(Diff, RenameShowsItsRealChanges) {
  Repo repo;
  repo.commit("first", {{"old.txt", numbered_lines(1, 6)}, {"same.txt", "unchanged\ncontent\n"}});
  repo.git({"mv", "old.txt", "new.txt"});
  repo.git({"mv", "same.txt", "moved.txt"});
  repo.write("new.txt", "line 1\nline 2\nline 3\nLINE 4\nline 5\nline 6\n");
  repo.git({"add", "new.txt"});
  const Lines changed{"  1/1 line 1", "  2/2 line 2", "  3/3 line 3", "- 4/- line 4", "+ -/4 LINE 4",
                      "  5/5 line 5", "  6/6 line 6"};
  FileDiff staged = GitEngine::get_file_diff(repo.str(), "new.txt", true).value();
  EXPECT_EQ(staged.old_path, "old.txt");
  EXPECT_EQ(rendered(staged), changed);
  FileDiff moved = GitEngine::get_file_diff(repo.str(), "moved.txt", true).value();
  EXPECT_EQ(moved.old_path, "same.txt");
  EXPECT_TRUE(moved.lines.empty());  // a pure rename: nothing changed inside
  repo.git({"commit", "-q", "-m", "rename"});
  FileDiff committed = GitEngine::get_file_diff(repo.str(), "new.txt", false, repo.head()).value();
  EXPECT_EQ(committed.old_path, "old.txt");
  EXPECT_EQ(rendered(committed), changed);
  // A file that is really new keeps its whole content as added.
  repo.write("fresh.txt", "x\n");
  repo.git({"add", "fresh.txt"});
  FileDiff fresh = GitEngine::get_file_diff(repo.str(), "fresh.txt", true).value();
  EXPECT_EQ(fresh.old_path, "");
  EXPECT_EQ(rendered(fresh), (Lines{"+ -/1 x"}));
}

TEST(Diff, BinaryFileGivesBothSizes) {
  Repo repo;
  const std::string first = repo.commit("first", {{"b.bin", std::string("\0\1\2", 3)}});
  repo.write("b.bin", std::string("\0\1\3\4\5", 5));
  repo.write("new.bin", std::string("text\0more\n", 10));
  FileDiff changed = GitEngine::get_file_diff(repo.str(), "b.bin").value();
  EXPECT_TRUE(changed.has_sides);
  EXPECT_EQ(changed.old_size, std::optional<uint64_t>(3));
  EXPECT_EQ(changed.new_size, std::optional<uint64_t>(5));
  EXPECT_EQ(changed.image_type, "");
  FileDiff added = GitEngine::get_file_diff(repo.str(), "new.bin").value();
  EXPECT_EQ(added.old_size, std::nullopt);
  EXPECT_EQ(added.new_size, std::optional<uint64_t>(10));
  FileDiff root = GitEngine::get_file_diff(repo.str(), "b.bin", false, first).value();
  EXPECT_EQ(root.old_size, std::nullopt);
  EXPECT_EQ(root.new_size, std::optional<uint64_t>(3));
}

// Images come with both sides' bytes, read through git or from the work tree; bytes that
// are not the named format, and links, are never handed over.
TEST(Diff, ImagesCarryBothSides) {
  Repo repo;
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0", 9);
  const std::string first = repo.commit("first", {{"pic.png", png + "old"}, {"fake.png", std::string("not\0png", 7)}, {"logo.svg", "<svg/>\n"}});
  repo.write("pic.png", png + "new!");
  FileDiff work = GitEngine::get_file_diff(repo.str(), "pic.png").value();
  EXPECT_TRUE(work.binary);
  EXPECT_EQ(work.image_type, "image/png");
  EXPECT_EQ(work.old_image, std::optional<std::string>("iVBORw0KGgoAb2xk"));
  EXPECT_EQ(work.new_image, std::optional<std::string>("iVBORw0KGgoAbmV3IQ=="));
  repo.git({"add", "pic.png"});
  FileDiff staged = GitEngine::get_file_diff(repo.str(), "pic.png", true).value();
  EXPECT_EQ(staged.old_image, work.old_image);
  EXPECT_EQ(staged.new_image, work.new_image);
  repo.git({"commit", "-q", "-m", "second"});
  FileDiff committed = GitEngine::get_file_diff(repo.str(), "pic.png", false, repo.head()).value();
  EXPECT_EQ(committed.old_image, work.old_image);
  EXPECT_EQ(committed.new_image, work.new_image);
  FileDiff added = GitEngine::get_file_diff(repo.str(), "pic.png", false, first).value();
  EXPECT_EQ(added.old_image, std::nullopt);
  EXPECT_EQ(added.new_image, std::optional<std::string>("iVBORw0KGgoAb2xk"));

  // SVG is text: its lines stay, and both sides come as images too.
  repo.write("logo.svg", "<svg></svg>\n");
  FileDiff svg = GitEngine::get_file_diff(repo.str(), "logo.svg").value();
  EXPECT_EQ(rendered(svg), (Lines{"- 1/- <svg/>", "+ -/1 <svg></svg>"}));
  EXPECT_EQ(svg.image_type, "image/svg+xml");
  EXPECT_EQ(svg.old_image, std::optional<std::string>("PHN2Zy8+Cg=="));
  EXPECT_EQ(svg.new_image, std::optional<std::string>("PHN2Zz48L3N2Zz4K"));

  repo.write("fake.png", std::string("still\0not", 9));
  FileDiff fake = GitEngine::get_file_diff(repo.str(), "fake.png").value();
  EXPECT_EQ(fake.image_type, "image/png");
  EXPECT_EQ(fake.old_image, std::nullopt);
  EXPECT_EQ(fake.new_image, std::nullopt);

  TempDir outside;
  fixture::write_file(outside.path() / "secret.png", png + "secret");
  fs::create_symlink(outside.path() / "secret.png", repo.path() / "link.png");
  FileDiff link = GitEngine::get_file_diff(repo.str(), "link.png").value();
  EXPECT_EQ(link.new_image, std::nullopt);
}

namespace {

// The changed lines git prints for a file, as rendered() writes them, numbered as git counts.
// The CR of a CR LF line end is no part of a line's text (a line git marks as having no line
// end keeps its last CR: that one is a lone CR).
Lines git_changed_lines(const Repo& repo, const std::vector<std::string>& diff_args) {
  Lines out;
  std::vector<bool> open_end;
  const std::string text = run_git_bytes(diff_args, repo.str()).out;
  int64_t old_no = 0, new_no = 0, old_left = 0, new_left = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(start, nl - start);
    start = nl + 1;
    if (old_left == 0 && new_left == 0) {
      // "@@ -a[,b] +c[,d] @@": an absent count is 1.
      int64_t a = 0, b = 1, c = 0, d = 1;
      const size_t plus = line.find(" +");
      auto side = [&](size_t at, int64_t& start, int64_t& count) {
        char* end = nullptr;
        start = std::strtol(line.c_str() + at, &end, 10);
        if (*end == ',') count = std::strtol(end + 1, nullptr, 10);
      };
      if (line.starts_with("@@ -") && plus != std::string::npos) {
        side(4, a, b);
        side(plus + 2, c, d);
        old_no = a, new_no = c, old_left = b, new_left = d;
        if (b == 0) ++old_no;
        if (d == 0) ++new_no;
      }
      continue;
    }
    if (line.starts_with('-')) out.push_back("- " + std::to_string(old_no++) + "/- " + line.substr(1)), --old_left;
    else if (line.starts_with('+')) out.push_back("+ -/" + std::to_string(new_no++) + " " + line.substr(1)), --new_left;
    else if (!line.starts_with('\\')) ++old_no, ++new_no, --old_left, --new_left;
  }
  // A "\ No newline" line follows the line it marks, and may end a hunk.
  open_end.assign(out.size(), false);
  {
    size_t seen = 0, from = 0;
    bool in_hunk = false, after_change = false;
    while (from < text.size()) {
      size_t nl = text.find('\n', from);
      if (nl == std::string::npos) nl = text.size();
      const std::string_view line(text.data() + from, nl - from);
      from = nl + 1;
      const bool change = in_hunk && (line.starts_with('+') || line.starts_with('-'));
      if (line.starts_with("@@")) in_hunk = true;
      else if (line.starts_with("diff ")) in_hunk = false;
      else if (change) ++seen;
      else if (in_hunk && line.starts_with('\\') && after_change) open_end[seen - 1] = true;
      if (!line.starts_with('\\')) after_change = change;
    }
  }
  for (size_t i = 0; i < out.size(); ++i)
    if (!open_end[i] && out[i].ends_with('\r')) out[i].pop_back();
  return out;
}

Lines changed_only(const FileDiff& diff) {
  Lines out;
  for (const std::string& line : rendered(diff))
    if (!line.starts_with(' ')) out.push_back(line);
  return out;
}

}  // namespace

// git prints a file that became a link (and the other way round) as two patches. Both are
// shown as what they are, in the work tree, the index and a commit: the old content removed,
// the new one (a link's target) added, and the change named; no line of the second patch's
// header is shown as content.
TEST(Diff, ATypeChangeShowsBothPartsAndNamesIt) {
  struct Case {
    const char* name;
    bool to_link;
  };
  for (const Case& c : {Case{"file to link", true}, Case{"link to file", false}}) {
    SCOPED_TRACE(c.name);
    Repo repo;
    if (c.to_link) {
      repo.commit("first", {{"f.txt", "one\ntwo\n"}});
      fs::remove(repo.path() / "f.txt");
      fs::create_symlink("some/target", repo.path() / "f.txt");
    } else {
      fs::create_symlink("some/target", repo.path() / "f.txt");
      repo.git({"add", "f.txt"});
      repo.git({"commit", "-q", "-m", "link"});
      fs::remove(repo.path() / "f.txt");
      repo.write("f.txt", "one\ntwo\n");
    }
    const Lines expected = c.to_link ? Lines{"- 1/- one", "- 2/- two", "+ -/1 some/target"}
                                     : Lines{"- 1/- some/target", "+ -/1 one", "+ -/2 two"};
    const std::string from = c.to_link ? "file" : "link", to = c.to_link ? "link" : "file";
    auto check = [&](const FileDiff& d, const std::vector<std::string>& git_args) {
      EXPECT_EQ(rendered(d), expected);
      EXPECT_EQ(changed_only(d), git_changed_lines(repo, git_args));
      EXPECT_EQ(d.type_change_from, from);
      EXPECT_EQ(d.type_change_to, to);
      EXPECT_EQ(d.hunks.size(), 2u);
      EXPECT_NE(to_json_text(d).find(R"("type_change":{"from":")" + from + R"(","to":")" + to + R"("})"),
                std::string::npos);
    };
    check(GitEngine::get_file_diff(repo.str(), "f.txt").value(), {"diff", "--", "f.txt"});
    repo.git({"add", "f.txt"});
    check(GitEngine::get_file_diff(repo.str(), "f.txt", true).value(), {"diff", "--cached", "--", "f.txt"});
    repo.git({"commit", "-q", "-m", "type change"});
    const std::string sha = repo.head();
    check(GitEngine::get_file_diff(repo.str(), "f.txt", false, sha).value(), {"show", "--format=", sha, "--", "f.txt"});
  }
}

// Lines end at LF only, as git counts them: a lone CR is a character of its line (shown as it
// is) and a CR LF line end is no part of the line's text. The numbers are git's.
TEST(Diff, LinesEndAtLineFeedsOnlyAsGitNumbersThem) {
  Repo repo;
  repo.commit("first", {{"f.txt", "a\nb\rc\nz\n"}, {"crlf.txt", "x\r\ny\r\n"}});
  repo.write("f.txt", "a\nb\rc\nKEEP\nDROP\nz\n");
  repo.write("crlf.txt", "x\r\nY\r\n");
  const FileDiff lone = GitEngine::get_file_diff(repo.str(), "f.txt").value();
  EXPECT_EQ(rendered(lone), (Lines{"  1/1 a", "  2/2 b\rc", "+ -/3 KEEP", "+ -/4 DROP", "  3/5 z"}));
  EXPECT_EQ(changed_only(lone), git_changed_lines(repo, {"diff", "--", "f.txt"}));
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "crlf.txt").value()),
            (Lines{"  1/1 x", "- 2/- y", "+ -/2 Y"}));
  const std::string sha = repo.commit("second");
  EXPECT_EQ(changed_only(GitEngine::get_file_diff(repo.str(), "f.txt", false, sha).value()),
            (Lines{"+ -/3 KEEP", "+ -/4 DROP"}));
  // An untracked file is numbered the same way.
  repo.write("new.txt", "p\rq\nr");
  EXPECT_EQ(rendered(GitEngine::get_file_diff(repo.str(), "new.txt").value()), (Lines{"+ -/1 p\rq", "+ -/2 r"}));
}

namespace {

// One random edit of a text: lines replaced, inserted or removed, some holding a lone CR, some
// ending in CR LF, and now and then the last line losing or gaining its newline.
std::string edited(const std::string& text, std::mt19937& random) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  const bool open_end = !text.empty() && text.back() != '\n';
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto new_line = [&] {
    static const char* shapes[] = {"plain %d", "lone\rCR %d", "crlf %d\r", "\ttabbed %d  ", "%d"};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, shapes[pick(5)], pick(1000));
    return std::string(buffer);
  };
  for (int edits = 1 + pick(4); edits > 0; --edits) {
    const int at = lines.empty() ? 0 : pick(static_cast<int>(lines.size()));
    switch (pick(3)) {
      case 0: if (!lines.empty()) lines[at] = new_line(); break;
      case 1: lines.insert(lines.begin() + at, new_line()); break;
      default: if (lines.size() > 1) lines.erase(lines.begin() + at); break;
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  if ((open_end ? pick(3) != 0 : pick(6) == 0) && !out.empty()) out.pop_back();
  return out;
}

}  // namespace

// A generated history (fixed seed) with edits of every shape, renames, files that become links
// and back, and merges: every file of every commit is shown with the lines git prints for it,
// under git's numbers, and so is every uncommitted change at the end.
TEST(Diff, EveryFileOfAGeneratedHistoryMatchesGitsOwnDiff) {
  std::mt19937 random(31);
  Repo repo;
  std::map<std::string, std::string> files;  // text files as they are now
  for (int i = 0; i < 6; ++i) {
    std::string text;
    for (int n = 0; n < 12; ++n) text += "line " + std::to_string(n) + (n % 5 == 3 ? "\r" : "") + "\n";
    files["f" + std::to_string(i) + ".txt"] = text;
    repo.write("f" + std::to_string(i) + ".txt", text);
  }
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "start"});
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto some_file = [&] {
    auto it = files.begin();
    std::advance(it, pick(static_cast<int>(files.size())));
    return it->first;
  };
  int renamed = 0;
  for (int c = 0; c < 60; ++c) {
    if (c % 8 == 7) {
      // A merge of a side branch that changed another file.
      repo.git({"checkout", "-q", "-b", "side" + std::to_string(c)});
      const std::string f = some_file();
      files[f] = edited(files[f], random);
      repo.write(f, files[f]);
      repo.git({"commit", "-q", "-am", "side"});
      repo.git({"checkout", "-q", "main"});
      const std::string g = some_file();
      if (g != f) {
        files[g] = edited(files[g], random);
        repo.write(g, files[g]);
        repo.git({"commit", "-q", "-am", "main"});
      }
      repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side" + std::to_string(c)});
      continue;
    }
    for (int k = 1 + pick(3); k > 0; --k) {
      const std::string f = some_file();
      const int what = pick(10);
      if (what == 0) {  // renamed, a little changed
        const std::string to = "renamed" + std::to_string(renamed++) + ".txt";
        repo.git({"mv", f, to});
        files[to] = files[f] + "one more\n";
        files.erase(f);
        repo.write(to, files[to]);
      } else if (what == 1) {  // a file that becomes a link, and a link that becomes a file
        fs::remove(repo.path() / f);
        fs::create_symlink("target/of/" + f, repo.path() / f);
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "to a link"});
        fs::remove(repo.path() / f);
        repo.write(f, files[f]);
      } else {
        files[f] = edited(files[f], random);
        repo.write(f, files[f]);
      }
    }
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "--allow-empty", "-m", "change " + std::to_string(c)});
  }

  size_t compared = 0, type_changes = 0, merges = 0;
  const std::string shas = repo.git({"rev-list", "main"}).out;
  for (const std::string_view line : split_lines(shas)) {
    const std::string sha(line);
    const bool merge = !repo.git({"rev-parse", "-q", "--verify", sha + "^2"}, false).out.empty();
    merges += merge;
    const std::string names =
        run_git_bytes({"show", "--format=", "-m", "--first-parent", "--no-renames", "--name-only", "-z", sha}, repo.str()).out;
    for (const std::string_view name : split(names, std::string_view("\0", 1))) {
      if (name.empty()) continue;
      const std::string file(name);
      SCOPED_TRACE(sha + " " + file);
      const FileDiff d = GitEngine::get_file_diff(repo.str(), file, false, sha).value();
      std::vector<std::string> args = {"show", "--format=", "-m", "--first-parent"};
      if (!d.old_path.empty()) args.insert(args.end(), {"-M", sha, "--", d.old_path, file});
      else args.insert(args.end(), {sha, "--", file});
      EXPECT_EQ(changed_only(d), git_changed_lines(repo, args));
      type_changes += !d.type_change_from.empty();
      ++compared;
    }
  }
  // Uncommitted changes of every shape, staged and not.
  for (const auto& [file, text] : files) {
    repo.write(file, edited(text, random));
    if (pick(2)) repo.git({"add", "--", file});
    repo.write(file, edited(repo.read(file), random));
  }
  repo.write("untracked.txt", "new\r\nfile\rwith CRs");
  for (const auto& [file, text] : files) {
    SCOPED_TRACE(file);
    EXPECT_EQ(changed_only(GitEngine::get_file_diff(repo.str(), file).value()), git_changed_lines(repo, {"diff", "--", file}));
    EXPECT_EQ(changed_only(GitEngine::get_file_diff(repo.str(), file, true).value()),
              git_changed_lines(repo, {"diff", "--cached", "--", file}));
    ++compared;
  }
  EXPECT_EQ(changed_only(GitEngine::get_file_diff(repo.str(), "untracked.txt").value()),
            git_changed_lines(repo, {"diff", "--no-index", "--", "/dev/null", "untracked.txt"}));
  EXPECT_GT(compared, 120u);
  EXPECT_GT(type_changes, 0u);
  EXPECT_GT(merges, 0u);
}
