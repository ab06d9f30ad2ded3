// Staging, unstaging and discarding single lines, checked against what git itself then holds:
// the index's blob and the working file, byte for byte.

#include <gtest/gtest.h>

#include <functional>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;
using fixture::Repo;

namespace {

// git's output untouched (run_git turns CR LF into LF, which would hide what these tests check).
std::string raw_git(const Repo& repo, const std::vector<std::string>& args) {
  return run_git_bytes(args, repo.str()).out;
}

constexpr const char* kNone = "(none)";

std::string index_content(const Repo& repo, const std::string& file) {
  if (repo.git({"--literal-pathspecs", "ls-files", "--", file}).out.empty()) return kNone;
  return raw_git(repo, {"cat-file", "blob", ":" + file});
}

std::string work_content(const Repo& repo, const std::string& file) {
  return fs::exists(repo.path() / utf8_path(file)) ? repo.read(file) : kNone;
}

// Everything that tells the index and the work tree apart from HEAD.
std::string repository_state(const Repo& repo) {
  return raw_git(repo, {"status", "--porcelain=v1", "-z", "-uall"}) + raw_git(repo, {"diff"}) +
         raw_git(repo, {"diff", "--cached"});
}

ChangedLine removed(int64_t n) { return {n, std::nullopt}; }
ChangedLine added(int64_t n) { return {std::nullopt, n}; }

// Every changed line of a diff as the page would name it.
std::vector<ChangedLine> changed_lines(const FileDiff& diff) {
  std::vector<ChangedLine> lines;
  for (const auto& line : diff.lines)
    if (line.type != "context") lines.push_back({line.old_line, line.new_line});
  return lines;
}

enum class Action { Stage, Unstage, Discard };

OpResult run(Action action, const Repo& repo, const std::string& file, const std::vector<ChangedLine>& lines) {
  switch (action) {
    case Action::Stage: return GitEngine::stage_lines(repo.str(), file, lines);
    case Action::Unstage: return GitEngine::unstage_lines(repo.str(), file, lines);
    case Action::Discard: return GitEngine::discard_lines(repo.str(), file, lines);
  }
  return {};
}

struct SplitCase {
  const char* name;
  std::function<void(const Repo&)> setup;  // builds HEAD, the index and the work tree
  std::string file;
  Action action;
  // The lines to act on; when empty, every changed line the page shows with "Ignore white
  // space" on.
  std::vector<ChangedLine> lines;
  std::string index;  // what the index then holds for the file (kNone: no entry)
  std::string work;   // what the working file then holds (kNone: no file)
};

void commit_file(const Repo& repo, const std::string& file, const std::string& content) {
  repo.write(file, content);
  repo.git({"add", "--", file});
  repo.git({"commit", "-q", "-m", "base"});
}

const std::string kBlock = "a\nb1\nb2\nb3\nc\n";
const std::string kReplaced = "a\nB1\nB2\nB3\nc\n";

std::vector<SplitCase> split_cases() {
  return {
      {"middle pair of a replaced block staged",
       [](const Repo& r) { commit_file(r, "f.txt", kBlock), r.write("f.txt", kReplaced); },
       "f.txt", Action::Stage, {removed(3), added(3)}, "a\nb1\nB2\nb3\nc\n", kReplaced},
      {"middle pair of a replaced block unstaged",
       [](const Repo& r) { commit_file(r, "f.txt", kBlock), r.write("f.txt", kReplaced), r.git({"add", "f.txt"}); },
       "f.txt", Action::Unstage, {removed(3), added(3)}, "a\nB1\nb2\nB3\nc\n", kReplaced},
      {"middle pair of a replaced block discarded",
       [](const Repo& r) { commit_file(r, "f.txt", kBlock), r.write("f.txt", kReplaced); },
       "f.txt", Action::Discard, {removed(3), added(3)}, kBlock, "a\nB1\nb2\nB3\nc\n"},
      {"one of three removed lines replaced by one added line",
       [](const Repo& r) { commit_file(r, "f.txt", kBlock), r.write("f.txt", "a\nB\nc\n"); },
       "f.txt", Action::Stage, {removed(4), added(2)}, "a\nb1\nb2\nB\nc\n", "a\nB\nc\n"},
      {"line added after a last line without newline",
       [](const Repo& r) { commit_file(r, "f.txt", "x\na"), r.write("f.txt", "x\na\nb\nc"); },
       "f.txt", Action::Stage, {added(4)}, "x\na\nc", "x\na\nb\nc"},
      {"last line without newline removed, the line before kept",
       [](const Repo& r) { commit_file(r, "f.txt", "a\nb\nc"), r.write("f.txt", "a\nB\n"); },
       "f.txt", Action::Stage, {removed(3)}, "a\nb\n", "a\nB\n"},
      {"newline-less removal unstaged before a staged newline-less line",
       [](const Repo& r) { commit_file(r, "f.txt", "x\nz"), r.write("f.txt", "x\na"), r.git({"add", "f.txt"}); },
       "f.txt", Action::Unstage, {removed(2)}, "x\nz\na", "x\na"},
      {"newline-less last line discarded",
       [](const Repo& r) { commit_file(r, "f.txt", "x\ny\n"), r.write("f.txt", "x\ny\nz"); },
       "f.txt", Action::Discard, {added(3)}, "x\ny\n", "x\ny\n"},
      {"CRLF file keeps its CRs",
       [](const Repo& r) { commit_file(r, "f.txt", "a\r\nb\r\nc\r\n"), r.write("f.txt", "a\r\nB\r\nc\r\nd\r\n"); },
       "f.txt", Action::Stage, {added(4)}, "a\r\nb\r\nc\r\nd\r\n", "a\r\nB\r\nc\r\nd\r\n"},
      {"core.autocrlf=true stages LF lines",
       [](const Repo& r) {
         r.git({"config", "core.autocrlf", "true"});
         commit_file(r, "f.txt", "a\r\nb\r\nc\r\n");
         r.write("f.txt", "a\r\nB\r\nc\r\nd\r\n");
       },
       "f.txt", Action::Stage, {added(4)}, "a\nb\nc\nd\n", "a\r\nB\r\nc\r\nd\r\n"},
      {"core.autocrlf=true discard writes CRLF back",
       [](const Repo& r) {
         r.git({"config", "core.autocrlf", "true"});
         commit_file(r, "f.txt", "a\r\nb\r\nc\r\n");
         r.write("f.txt", "a\r\nB\r\nc\r\nd\r\n");
       },
       "f.txt", Action::Discard, {removed(2), added(2)}, "a\nb\nc\n", "a\r\nb\r\nc\r\nd\r\n"},
      {"untracked file: the index gets just the chosen lines",
       [](const Repo& r) { commit_file(r, "other.txt", "o\n"), r.write("new.txt", "one\ntwo\nthree\n"); },
       "new.txt", Action::Stage, {added(1), added(3)}, "one\nthree\n", "one\ntwo\nthree\n"},
      {"untracked file: every line stages it whole",
       [](const Repo& r) { commit_file(r, "other.txt", "o\n"), r.write("new.txt", "one\ntwo"); },
       "new.txt", Action::Stage, {added(1), added(2)}, "one\ntwo", "one\ntwo"},
      {"untracked file: lines discarded",
       [](const Repo& r) { commit_file(r, "other.txt", "o\n"), r.write("new.txt", "one\ntwo\nthree\n"); },
       "new.txt", Action::Discard, {added(2)}, kNone, "one\nthree\n"},
      {"deleted file: removing some of its lines",
       [](const Repo& r) { commit_file(r, "gone.txt", "1\n2\n3\n"), fs::remove(r.path() / "gone.txt"); },
       "gone.txt", Action::Stage, {removed(2)}, "1\n3\n", kNone},
      {"deleted file: removing every line stages the deletion",
       [](const Repo& r) { commit_file(r, "gone.txt", "1\n2\n"), fs::remove(r.path() / "gone.txt"); },
       "gone.txt", Action::Stage, {removed(1), removed(2)}, kNone, kNone},
      {"deleted file: discarding a removed line brings it back alone",
       [](const Repo& r) { commit_file(r, "gone.txt", "1\n2\n3\n"), fs::remove(r.path() / "gone.txt"); },
       "gone.txt", Action::Discard, {removed(3)}, "1\n2\n3\n", "3\n"},
      {"staged rename: a line of the new name staged",
       [](const Repo& r) {
         commit_file(r, "old.txt", "p\nq\nr\n");
         r.git({"mv", "old.txt", "new.txt"});
         r.write("new.txt", "p\nQ\nr\ns\n");
       },
       "new.txt", Action::Stage, {added(4)}, "p\nq\nr\ns\n", "p\nQ\nr\ns\n"},
      {"staged rename: a line of the new name unstaged",
       [](const Repo& r) { commit_file(r, "old.txt", "p\nq\nr\n"), r.git({"mv", "old.txt", "new.txt"}); },
       "new.txt", Action::Unstage, {added(2)}, "p\nr\n", "p\nq\nr\n"},
      {"tabs and trailing white space go byte for byte, whatever apply.whitespace says",
       [](const Repo& r) {
         r.git({"config", "apply.whitespace", "fix"});
         commit_file(r, "f.txt", "\tkeep\nx\n");
         r.write("f.txt", "\tkeep  \nx \t\n\ty\t\n");
       },
       "f.txt", Action::Stage, {added(3)}, "\tkeep\nx\n\ty\t\n", "\tkeep  \nx \t\n\ty\t\n"},
      {"a name with blanks and non-ASCII letters",
       [](const Repo& r) { commit_file(r, "dir with space/naïve ünï \"x\".txt", "1\n2\n"),
                           r.write("dir with space/naïve ünï \"x\".txt", "0\n1\n2\n3\n"); },
       "dir with space/naïve ünï \"x\".txt", Action::Stage, {added(4)}, "1\n2\n3\n", "0\n1\n2\n3\n"},
      {"lines read with white space ignored: the real change is staged, the blanks stay",
       [](const Repo& r) { commit_file(r, "f.txt", "a\n  b\nc\nd\n"), r.write("f.txt", "a\nb\nC\nd\n"); },
       "f.txt", Action::Stage, {}, "a\n  b\nC\nd\n", "a\nb\nC\nd\n"},
  };
}

}  // namespace

TEST(LineStaging, SplitsMatchWhatGitThenHolds) {
  for (const SplitCase& c : split_cases()) {
    SCOPED_TRACE(c.name);
    Repo repo;
    c.setup(repo);
    const std::string index_before = index_content(repo, c.file);
    const std::string work_before = work_content(repo, c.file);
    std::vector<ChangedLine> lines = c.lines;
    if (lines.empty())
      lines = changed_lines(GitEngine::get_file_diff(repo.str(), c.file, false, std::nullopt, true).value());

    const OpResult r = run(c.action, repo, c.file, lines);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(index_content(repo, c.file), c.index);
    EXPECT_EQ(work_content(repo, c.file), c.work);
    // Staging and unstaging never touch the work tree; a discard never touches the index.
    if (c.action == Action::Discard) EXPECT_EQ(index_content(repo, c.file), index_before);
    else EXPECT_EQ(work_content(repo, c.file), work_before);
  }
}

// The chosen lines and the rest together are still the whole change: what was staged and what
// is left unstaged add up to the work tree, line for line, across a large file.
TEST(LineStaging, StagingEveryOtherHunkLeavesTheRestUnstaged) {
  Repo repo;
  std::string base, changed;
  for (int i = 1; i <= 200; ++i) {
    base += "line " + std::to_string(i) + "\n";
    changed += "line " + std::to_string(i) + (i % 20 == 0 ? " changed" : "") + "\n";
  }
  commit_file(repo, "big.txt", base);
  repo.write("big.txt", changed);
  std::vector<ChangedLine> every_other;
  std::string expected;
  for (int i = 1; i <= 200; ++i) {
    const bool take = i % 40 == 0;
    if (take) every_other.insert(every_other.end(), {removed(i), added(i)});
    expected += "line " + std::to_string(i) + (take ? " changed" : "") + "\n";
  }
  ASSERT_TRUE(GitEngine::stage_lines(repo.str(), "big.txt", every_other).ok);
  EXPECT_EQ(index_content(repo, "big.txt"), expected);
  EXPECT_EQ(GitEngine::get_file_diff(repo.str(), "big.txt", false)->lines.size(), 5u * 8u);  // 5 hunks of 8 lines left

  // Unstaging what was just staged gives back the starting point exactly.
  std::vector<ChangedLine> staged = changed_lines(GitEngine::get_file_diff(repo.str(), "big.txt", true).value());
  ASSERT_TRUE(GitEngine::unstage_lines(repo.str(), "big.txt", staged).ok);
  EXPECT_EQ(index_content(repo, "big.txt"), base);
  EXPECT_EQ(work_content(repo, "big.txt"), changed);
}

TEST(LineStaging, LinesThatAreNotChangedLinesRefuseTheWholeCall) {
  struct Refusal {
    const char* name;
    std::vector<ChangedLine> lines;
  };
  const std::vector<Refusal> refusals = {
      {"a context line", {removed(1)}},
      {"a line number past the end", {added(99)}},
      {"one bad line among good ones", {added(2), removed(2), added(5)}},
      {"a removed line named by its new number", {added(3)}},
  };
  Repo repo;
  commit_file(repo, "f.txt", "a\nb\nc\nd\n");
  repo.write("f.txt", "a\nB\nd\n");  // removed 2 and 3, added 2
  const std::string before = repository_state(repo);
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    for (Action action : {Action::Stage, Action::Discard}) {
      const OpResult r = run(action, repo, "f.txt", refusal.lines);
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.message.find("f.txt"), std::string::npos) << r.message;
      EXPECT_EQ(repository_state(repo), before);
    }
  }
  EXPECT_TRUE(GitEngine::get_discarded(repo.str()).empty());
}

// The page read the diff, then the file changed: a line it names is checked against the file
// as it is now, never against the diff the page saw.
TEST(LineStaging, AFileChangedSinceThePageReadItIsReadAgain) {
  Repo repo;
  commit_file(repo, "f.txt", "a\nb\n");
  repo.write("f.txt", "a\nb\nX\n");
  fs::last_write_time(repo.path() / "f.txt", fs::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_EQ(GitEngine::get_file_diff(repo.str(), "f.txt", false)->lines.size(), 3u);

  repo.write("f.txt", "a\nb\nY\n");  // same size, written after the read
  ASSERT_TRUE(GitEngine::stage_lines(repo.str(), "f.txt", {added(3)}).ok);
  EXPECT_EQ(index_content(repo, "f.txt"), "a\nb\nY\n");

  repo.write("f.txt", "a\nb\n");  // the change is gone
  const OpResult gone = GitEngine::stage_lines(repo.str(), "f.txt", {added(3)});
  EXPECT_FALSE(gone.ok);
}

// Lines picked right after the page read the diff are checked against that very diff: staging
// them starts git once, to apply the patch (reading a large file's diff again costs more).
TEST(LineStaging, AfterThePagesReadOnlyThePatchIsAppliedByGit) {
  Repo repo;
  commit_file(repo, "f.txt", "a\nb\nc\n");
  repo.write("f.txt", "a\nB\nc\nd\n");
  fs::last_write_time(repo.path() / "f.txt", fs::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_TRUE(GitEngine::get_file_diff(repo.str(), "f.txt", false).ok());

  const std::vector<std::string> started = fixture::git_commands_started(
      [&] { EXPECT_TRUE(GitEngine::stage_lines(repo.str(), "f.txt", {removed(2), added(2)}).ok); });
  EXPECT_EQ(started, std::vector<std::string>{"apply"});
  EXPECT_EQ(index_content(repo, "f.txt"), "a\nB\nc\n");
}

TEST(LineStaging, BinaryConflictedAndOutsideFilesAreRefusedWithASentence) {
  Repo repo;
  commit_file(repo, "bin.dat", std::string("\0\1\2", 3));
  repo.write("bin.dat", std::string("\0\1\3", 3));
  commit_file(repo, "c.txt", "base\n");
  repo.git({"checkout", "-q", "-b", "other"});
  commit_file(repo, "c.txt", "theirs\n");
  repo.git({"checkout", "-q", "main"});
  commit_file(repo, "c.txt", "ours\n");
  repo.git({"merge", "other"}, false);
  const std::string before = repository_state(repo);

  const OpResult binary = GitEngine::stage_lines(repo.str(), "bin.dat", {added(1)});
  EXPECT_FALSE(binary.ok);
  EXPECT_NE(binary.message.find("binary"), std::string::npos) << binary.message;
  for (Action action : {Action::Stage, Action::Unstage, Action::Discard}) {
    const OpResult conflicted = run(action, repo, "c.txt", {added(1)});
    EXPECT_FALSE(conflicted.ok);
    EXPECT_NE(conflicted.message.find("conflict"), std::string::npos) << conflicted.message;
  }
  const OpResult outside = GitEngine::discard_lines(repo.str(), "../f.txt", {added(1)});
  EXPECT_FALSE(outside.ok);
  EXPECT_NE(outside.message.find("not inside the repository"), std::string::npos);
  EXPECT_EQ(repository_state(repo), before);
}

TEST(LineStaging, DiscardedLinesCanBeRestored) {
  Repo repo;
  commit_file(repo, "f.txt", kBlock);
  repo.write("f.txt", kReplaced);
  ASSERT_TRUE(GitEngine::discard_lines(repo.str(), "f.txt", {removed(2), added(2)}).ok);
  EXPECT_EQ(repo.read("f.txt"), "a\nb1\nB2\nB3\nc\n");
  const std::vector<DiscardedEntry> entries = GitEngine::get_discarded(repo.str());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].files, std::vector<std::string>{"f.txt"});
  ASSERT_TRUE(GitEngine::restore_discarded(repo.str(), entries[0].id).ok);
  EXPECT_EQ(repo.read("f.txt"), kReplaced);
}

namespace {

// A file's lines as git counts them: split at LF only, each without its LF.
std::vector<std::string> git_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t nl = bytes.find('\n', start);
    if (nl == std::string::npos) nl = bytes.size();
    lines.push_back(bytes.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// The changed lines of a patch git printed with -U0, with their marks: "+text", "-text".
std::vector<std::string> changed_lines_in(const std::string& patch) {
  std::vector<std::string> out;
  bool in_hunk = false;
  for (const std::string& line : git_lines(patch)) {
    if (line.starts_with("@@")) in_hunk = true;
    else if (line.starts_with("diff ")) in_hunk = false;
    else if (in_hunk && (line.starts_with('+') || line.starts_with('-'))) out.push_back(line);
  }
  return out;
}

struct Shape {
  const char* name;
  std::string head;  // the committed file
  std::string work;  // the file in the work tree
};

}  // namespace

// Whatever a file holds, the line the diff shows under a number is the line the operation
// changes. For each shape, every added and removed line the page is shown is staged, unstaged
// and discarded on its own, with the diff's hash as the page sends it; then git itself tells
// what changed: exactly that one line, byte for byte.
TEST(LineStaging, EveryShownLineChangesExactlyThatLineWhateverTheFileHolds) {
  std::string long_line(200000, 'x');
  const std::vector<Shape> shapes = {
      {"lone CR inside a line", "a\nb\rc\nz\n", "a\nb\rc\nKEEP\nDROP\nz\n"},
      {"lone CR changed", "a\nb\rc\nd\n", "a\nb\rC\nd\r\n"},
      {"CR LF line ends", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\nd\r\n"},
      {"no newline at the end", "a\nb\nc", "a\nB\nc\nd"},
      {"a last line that loses its newline", "a\nb\n", "a\nb"},
      {"a very long line", "a\n" + long_line + "\nc\n", "a\n" + long_line + "y\nc\n" + long_line + "\n"},
      {"a lone CR at the very end", "a\nb\n", "a\nb\nc\r"},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Repo repo;
    commit_file(repo, "f.txt", shape.head);
    repo.write("f.txt", shape.work);
    const std::vector<std::string> old_lines = git_lines(shape.head), new_lines = git_lines(shape.work);

    for (Action action : {Action::Stage, Action::Unstage, Action::Discard}) {
      SCOPED_TRACE(action == Action::Stage ? "stage" : action == Action::Unstage ? "unstage" : "discard");
      const bool staged = action == Action::Unstage;
      auto reset = [&] {
        repo.write("f.txt", shape.work);
        if (staged) repo.git({"add", "--", "f.txt"});
        else repo.git({"reset", "-q", "--", "f.txt"});
      };
      reset();
      const FileDiff shown = GitEngine::get_file_diff(repo.str(), "f.txt", staged).value();
      ASSERT_FALSE(shown.diff_hash.empty());
      size_t changed = 0;
      for (const DiffLine& line : shown.lines) {
        if (line.type == "context") continue;
        ++changed;
        const bool add = line.type == "add";
        const std::string expected = add ? new_lines.at(*line.new_line - 1) : old_lines.at(*line.old_line - 1);
        SCOPED_TRACE((add ? "added line " : "removed line ") + std::to_string(add ? *line.new_line : *line.old_line));
        // The page shows the line's own text: a CR LF line end is no part of it, a lone CR is.
        const bool crlf = expected.ends_with('\r') && (add ? shape.work : shape.head).find(expected + "\n") != std::string::npos;
        EXPECT_EQ(line.content, crlf ? expected.substr(0, expected.size() - 1) : expected);

        reset();
        const std::string before = repo.read("f.txt");
        const OpResult r = action == Action::Stage     ? GitEngine::stage_lines(repo.str(), "f.txt", {{line.old_line, line.new_line}}, shown.diff_hash)
                           : action == Action::Unstage ? GitEngine::unstage_lines(repo.str(), "f.txt", {{line.old_line, line.new_line}}, shown.diff_hash)
                                                       : GitEngine::discard_lines(repo.str(), "f.txt", {{line.old_line, line.new_line}}, shown.diff_hash);
        ASSERT_TRUE(r.ok) << r.message;
        // What the one line did, as git reads it: staged, it is between HEAD and the index;
        // unstaged, between the index and the work tree; discarded, between the work tree
        // after and before.
        std::string patch;
        if (action == Action::Stage) {
          patch = raw_git(repo, {"diff", "--cached", "-U0", "--", "f.txt"});
        } else if (action == Action::Unstage) {
          patch = raw_git(repo, {"diff", "-U0", "--", "f.txt"});
        } else {
          fixture::TempDir kept;
          fixture::write_file(kept.path() / "after", repo.read("f.txt"));
          fixture::write_file(kept.path() / "before", before);
          patch = run_git_bytes({"diff", "--no-index", "-U0", "--", "after", "before"}, kept.str()).out;
        }
        std::vector<std::string> lines = changed_lines_in(patch);
        // A line that gained or lost its newline also shows as the neighbour it touched: the
        // last line, removed and added again with or without its line end.
        for (size_t i = 0; i < lines.size(); ++i) {
          if (lines[i][0] != '-') continue;
          auto again = std::find(lines.begin(), lines.end(), "+" + lines[i].substr(1));
          if (again == lines.end()) continue;
          lines.erase(again);
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i--));
        }
        EXPECT_EQ(lines, std::vector<std::string>{(add ? "+" : "-") + expected}) << patch;
      }
      EXPECT_GT(changed, 0u);
    }
  }
}

// The lines carry only their numbers; with the hash of the diff they were picked from, a file
// rewritten in between (same size, other lines under the same numbers), or an index changed
// by git outside, is refused with its code and nothing changes.
TEST(LineStaging, AFileChangedSinceTheDiffWasShownIsRefused) {
  struct Change {
    const char* name;
    Action action;
    std::function<void(const Repo&)> after_read;
  };
  const std::vector<Change> changes = {
      {"work tree rewritten, stage", Action::Stage, [](const Repo& r) { r.write("f.txt", "a\nb\nY\n"); }},
      {"work tree rewritten, discard", Action::Discard, [](const Repo& r) { r.write("f.txt", "a\nb\nY\n"); }},
      {"index changed outside, stage", Action::Stage,
       [](const Repo& r) { r.git({"add", "f.txt"}), r.write("f.txt", "a\nb\nX\n"); }},
      {"index changed outside, unstage", Action::Unstage,
       [](const Repo& r) { r.write("f.txt", "a\nb\nY\n"), r.git({"add", "f.txt"}); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    Repo repo;
    commit_file(repo, "f.txt", "a\nb\n");
    repo.write("f.txt", "a\nb\nX\n");
    if (c.action == Action::Unstage) repo.git({"add", "f.txt"});
    const FileDiff shown = GitEngine::get_file_diff(repo.str(), "f.txt", c.action == Action::Unstage).value();
    c.after_read(repo);
    const std::string before = repository_state(repo);
    const std::vector<ChangedLine> lines = {added(3)};
    const OpResult r = c.action == Action::Stage     ? GitEngine::stage_lines(repo.str(), "f.txt", lines, shown.diff_hash)
                       : c.action == Action::Unstage ? GitEngine::unstage_lines(repo.str(), "f.txt", lines, shown.diff_hash)
                                                     : GitEngine::discard_lines(repo.str(), "f.txt", lines, shown.diff_hash);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.outcome, "file_changed");
    EXPECT_NE(r.message.find("f.txt"), std::string::npos) << r.message;
    EXPECT_EQ(repository_state(repo), before);
    EXPECT_TRUE(GitEngine::get_discarded(repo.str()).empty());
  }
}

// A file that became a link (or a link that became a file) is shown as its two parts; its
// lines cannot be taken apart, so each line operation says so and changes nothing.
TEST(LineStaging, ATypeChangeIsRefusedAsAWhole) {
  for (Action action : {Action::Stage, Action::Unstage, Action::Discard}) {
    Repo repo;
    commit_file(repo, "f.txt", "one\ntwo\n");
    fs::remove(repo.path() / "f.txt");
    fs::create_symlink("target", repo.path() / "f.txt");
    if (action == Action::Unstage) repo.git({"add", "f.txt"});
    const FileDiff shown = GitEngine::get_file_diff(repo.str(), "f.txt", action == Action::Unstage).value();
    ASSERT_EQ(shown.type_change_from, "file");
    const std::string before = repository_state(repo);
    for (const DiffLine& line : shown.lines) {
      const OpResult r = run(action, repo, "f.txt", {{line.old_line, line.new_line}});
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.outcome, "type_change");
      EXPECT_NE(r.message.find("symbolic link"), std::string::npos) << r.message;
    }
    EXPECT_EQ(repository_state(repo), before);
  }
}
