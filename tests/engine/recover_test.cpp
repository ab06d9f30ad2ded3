// Getting lost work back and finding where a fault came in: the reflog as git keeps it, patches
// equal to git's format-patch and applied each way, and a bisect from start to its end.

#include <gtest/gtest.h>

#include <filesystem>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;
using fixture::TempDir;

namespace {

// Copies the pieces, since split_lines gives views into the text. Empty lines are dropped, so the
// newline that ends git's output adds no entry.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string_view line : split_lines(text))
    if (!line.empty()) lines.emplace_back(line);
  return lines;
}

// main: one, two; side (from one): s1, s2; main rebased onto side, then reset back one commit
// in a terminal.
struct Travelled {
  Repo repo;
  std::string one, two, s1, s2;
  Travelled() {
    // All commits are made with plain git, so the reflog under test holds what git itself wrote.
    one = repo.commit("one", {{"a.txt", "one\n"}});
    two = repo.commit("two", {{"a.txt", "two\n"}});
    // The branch starts at one, not at two, so main has a commit that side lacks and the rebase
    // below has something to replay.
    repo.git({"checkout", "-q", "-b", "side", one});
    s1 = repo.commit("s1", {{"b.txt", "s1\n"}});
    s2 = repo.commit("s2", {{"c.txt", "s2\n"}});
    repo.git({"checkout", "-q", "main"});
    repo.git({"rebase", "-q", "side"});
    // Drops the replayed copy of two, which leaves main at s2. Neither form of two is on a branch
    // any more; the reflog still names both.
    repo.git({"reset", "-q", "--hard", "HEAD~1"});
  }
};

}  // namespace

TEST(Reflog, EveryEntryIsGitsOwnWithItsSelectorActionAndTimeNewestFirst) {
  Travelled t;
  // HEAD also records checkouts, while a branch's reflog records only moves of that branch, so the
  // three lists differ.
  for (const std::string ref : {"HEAD", "main", "side"}) {
    Result<Json> reflog = GitEngine::get_reflog(t.repo.str(), ref);
    ASSERT_TRUE(reflog) << reflog.error();
    const std::vector<std::string> expected =
        lines_of(t.repo.git({"reflog", "show", "--format=%H %gd %gs", ref, "--"}).out);
    // With --date=unix git puts the entry's time into the selector in place of its index, as in
    // main@{1700000000}. This is a second run because the first needs the index form.
    const std::vector<std::string> times =
        lines_of(t.repo.git({"reflog", "show", "--date=unix", "--format=%gd", ref, "--"}).out);
    // Fatal on purpose, as the loop below uses one index for all the lists.
    ASSERT_EQ(reflog->size(), expected.size()) << ref;
    for (size_t i = 0; i < expected.size(); ++i) {
      const Json& e = reflog.value()[i];
      EXPECT_EQ(e["sha"].get<std::string>() + " " + e["selector"].get<std::string>() + " " +
                    e["message"].get<std::string>(),
                expected[i]);
      // Cuts out what stands between the braces. For main@{1700000000} the "@{" is at 4 and the
      // size is 17, so 17 - 4 - 3 = 10 characters are taken from position 6.
      const std::string& time = times[i];
      EXPECT_EQ(std::to_string(e["timestamp"].get<int64_t>()),
                time.substr(time.find("@{") + 2, time.size() - time.find("@{") - 3));
    }
  }
  Result<Json> head = GitEngine::get_reflog(t.repo.str(), "HEAD");
  std::vector<std::string> actions;
  for (const Json& e : head.value()) actions.push_back(e["action"]);
  // Newest first: the reset, the rebase's steps, the checkouts, the commits.
  EXPECT_EQ(actions.front(), "reset");
  // Git qualifies some actions in brackets, such as "commit (initial)" or "rebase (finish)". The
  // action is expected without that part, while the message compared above keeps git's whole text.
  EXPECT_EQ(actions.back(), "commit");
  for (const std::string action : {"rebase", "checkout", "commit"})
    EXPECT_NE(std::find(actions.begin(), actions.end(), action), actions.end()) << action;
  // Index 0 is the newest entry, so its commit is also where HEAD is now.
  EXPECT_EQ(head.value()[0]["selector"], "HEAD@{0}");
  EXPECT_EQ(head.value()[0]["sha"], t.repo.head());
  // The entries' keys, in the order the page reads them.
  std::vector<std::string> keys;
  for (const auto& [key, value] : head.value()[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"sha", "selector", "action", "message", "timestamp"}));
}

TEST(Reflog, LimitAndRefusals) {
  Travelled t;
  // There are more than two entries, so a size of 2 shows that the limit cut the list.
  EXPECT_EQ(GitEngine::get_reflog(t.repo.str(), "HEAD", 2)->size(), 2u);
  EXPECT_FALSE(GitEngine::get_reflog(t.repo.str(), "no-such-branch"));
  // A ref that begins with a dash would be read by git as an option, here one that writes a file,
  // so it has to be refused.
  EXPECT_FALSE(GitEngine::get_reflog(t.repo.str(), "--output=/tmp/x"));
  EXPECT_FALSE(GitEngine::get_reflog(t.repo.str(), "HEAD", 0));
  // An existing folder that is no repository must give an error, not an empty list.
  TempDir plain;
  EXPECT_FALSE(GitEngine::get_reflog(plain.str(), "HEAD"));
}

TEST(Reflog, ACommitLostToAResetInATerminalIsBroughtBackAsABranch) {
  Repo repo;
  repo.commit("base", {{"a.txt", "base\n"}});
  // After the reset below this commit is on no branch, and the test has to find it again through
  // the reflog alone.
  const std::string lost = repo.commit("precious work", {{"a.txt", "precious\n"}});
  repo.git({"reset", "-q", "--hard", "HEAD~1"});
  ASSERT_NE(repo.git({"branch", "--contains", lost}, false).out.find("main"), 0u);
  Result<Json> reflog = GitEngine::get_reflog(repo.str(), "HEAD");
  ASSERT_TRUE(reflog);
  std::string found;
  // Looks for the entry as a user would, by action and subject. Both are needed: the subject alone
  // could also match an entry that some other action wrote.
  for (const Json& e : reflog.value())
    if (e["action"] == "commit" && e["message"].get<std::string>().find("precious work") != std::string::npos)
      found = e["sha"];
  ASSERT_EQ(found, lost);
  // The new branch is made straight at the sha from the reflog entry, and from then on the commit
  // is reachable by name again.
  ASSERT_TRUE(GitEngine::create_branch(repo.str(), "rescued", found).ok);
  EXPECT_EQ(trim(repo.git({"rev-parse", "rescued"}).out), lost);
  EXPECT_EQ(repo.git({"show", "rescued:a.txt"}).out, "precious\n");

  // Reset to the entry instead: the branch's tip before it is kept as a backup first.
  const std::string before = repo.head();
  ASSERT_TRUE(GitEngine::reset_branch(repo.str(), found, ResetMode::Hard).ok);
  EXPECT_EQ(repo.head(), lost);
  // The backup holds the tip from before this reset, so the reset can be undone in its turn.
  EXPECT_EQ(trim(repo.git({"rev-parse", "backup/main"}).out), before);
}

namespace {

// base, then three commits, one of them with a CR LF line.
struct ThreeCommits {
  Repo repo;
  std::string base, a, b, c;
  ThreeCommits() {
    base = repo.commit("base", {{"f.txt", "1\n2\n3\n"}});
    a = repo.commit("first change", {{"f.txt", "1\nA\n3\n"}});
    // Touches another file than the first and third commits do, and has a body, so its patch must
    // carry more than a subject line.
    b = repo.commit("second change\n\nWith a body.", {{"g.txt", "crlf\r\nline\r\n"}});
    c = repo.commit("third change", {{"f.txt", "1\nA\nC\n"}});
  }
};

}  // namespace

TEST(Patches, GetPatchIsGitsFormatPatchOfTheCommitsOldestFirst) {
  ThreeCommits t;
  // The commits are passed as third, first, second. The expected text is that of the range
  // base..c, so the result must follow history and not the order of the arguments.
  Result<std::string> patch = GitEngine::get_patch(t.repo.str(), {t.c, t.a, t.b});
  ASSERT_TRUE(patch) << patch.error();
  // Read byte for byte: the CR LF lines must stay as they are.
  EXPECT_EQ(patch.value(), run_git_bytes({"format-patch", "--stdout", t.base + ".." + t.c}, t.repo.str()).out);
  EXPECT_NE(patch.value().find("crlf\r\n"), std::string::npos);
  Result<std::string> one = GitEngine::get_patch(t.repo.str(), {t.b});
  ASSERT_TRUE(one);
  EXPECT_EQ(one.value(), run_git_bytes({"format-patch", "--stdout", "-1", t.b}, t.repo.str()).out);
  // No commits means an error, not an empty patch.
  EXPECT_FALSE(GitEngine::get_patch(t.repo.str(), {}));
  // Taken as an option, this would make git write the patch to that path. The next check sees that
  // no such file came to be.
  EXPECT_FALSE(GitEngine::get_patch(t.repo.str(), {"--output=/tmp/quorvel-patch"}));
  EXPECT_FALSE(std::filesystem::exists("/tmp/quorvel-patch"));
}

TEST(Patches, SavedPatchesAreGitsFilesByGitsNames) {
  ThreeCommits t;
  // One folder is filled by the engine and one by git itself, so both names and contents can be
  // compared.
  TempDir ours, theirs;
  OpResult r = GitEngine::save_patches(t.repo.str(), {t.b, t.c}, ours.str());
  ASSERT_TRUE(r.ok) << r.message;
  // The range a..c leaves out a itself and so holds b and c, the two commits saved above.
  t.repo.git({"format-patch", "-q", "-o", theirs.str(), t.a + ".." + t.c});
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(theirs.path())) {
    const std::string name = entry.path().filename().string();
    names.push_back(name);
    EXPECT_EQ(fixture::read_file(ours.path() / name), fixture::read_file(entry.path())) << name;
  }
  // Guards the loop above, which would pass without comparing anything if git had written no
  // files. The count after it shows that our folder has no extra file.
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ours.path()), {}), 2);
  // The target folder must exist already and be given as an absolute path; a missing folder is not
  // created.
  EXPECT_FALSE(GitEngine::save_patches(t.repo.str(), {t.b}, (ours.path() / "missing").string()).ok);
  EXPECT_FALSE(GitEngine::save_patches(t.repo.str(), {t.b}, "relative").ok);
}

namespace {

// A patch of "first change" saved to a file, the repository put back to base.
struct PatchAtBase {
  ThreeCommits t;
  TempDir files;
  std::string patch_file;
  PatchAtBase() {
    patch_file = (files.path() / "first.patch").string();
    fixture::write_file(patch_file, t.repo.git({"format-patch", "--stdout", "-1", t.a}).out);
    // Back at base, f.txt has "2" in its second line again, which is what the patch expects to
    // find.
    t.repo.git({"reset", "-q", "--hard", t.base});
  }
  // Shows index and work tree state for each path in git's stable format, so two equal texts mean
  // that neither side changed for the files listed.
  std::string status() const { return t.repo.git({"status", "--porcelain=v1"}).out; }
};

}  // namespace

TEST(Patches, EachModeAppliesAPatchThatFits) {
  struct Case {
    PatchMode mode;
    // Whether this mode makes a commit, and so moves HEAD and keeps a backup branch.
    bool commits;
    std::string staged;  // what `diff --cached --name-only` lists after it
  };
  // The file ends up the same in all three modes. They differ in what is recorded: after Commit
  // nothing is left staged, WorkTree leaves the index alone, and Index stages the file too.
  for (const Case& c : {Case{PatchMode::Commit, true, ""}, Case{PatchMode::WorkTree, false, ""},
                        Case{PatchMode::Index, false, "f.txt\n"}}) {
    PatchAtBase p;
    const std::string before = p.t.repo.head();
    OpResult r = GitEngine::apply_patch(p.t.repo.str(), p.patch_file, c.mode);
    ASSERT_TRUE(r.ok) << mode_name(c.mode) << ": " << r.message;
    EXPECT_EQ(p.t.repo.read("f.txt"), "1\nA\n3\n") << mode_name(c.mode);
    EXPECT_EQ(p.t.repo.git({"diff", "--cached", "--name-only"}).out, c.staged) << mode_name(c.mode);
    if (c.commits) {
      EXPECT_EQ(trim(p.t.repo.git({"log", "-1", "--format=%s"}).out), "first change");
      // The old tip is the parent of the new commit and also the backup, so exactly one commit was
      // added on top of it.
      EXPECT_EQ(trim(p.t.repo.git({"rev-parse", "HEAD^"}).out), before);
      EXPECT_EQ(trim(p.t.repo.git({"rev-parse", "backup/main"}).out), before);
    } else {
      EXPECT_EQ(p.t.repo.head(), before);
    }
  }
}

TEST(Patches, APatchThatDoesNotFitChangesNothingOrStopsAsAnOperation) {
  for (PatchMode mode : {PatchMode::WorkTree, PatchMode::Index}) {
    PatchAtBase p;
    // Leaves "X" in the index and "Y" in the work tree while HEAD has "2", which git shows as "MM
    // f.txt". The patch looks for "2" in that line, so it fits neither, and a partial change would
    // show in either column.
    p.t.repo.write("f.txt", "1\nX\n3\n");
    p.t.repo.git({"add", "f.txt"});
    p.t.repo.write("f.txt", "1\nY\n3\n");
    const std::string status = p.status();
    OpResult r = GitEngine::apply_patch(p.t.repo.str(), p.patch_file, mode);
    EXPECT_FALSE(r.ok) << mode_name(mode);
    EXPECT_FALSE(r.message.empty());  // git's own text, which names the hunk
    EXPECT_FALSE(r.sentence.empty());
    EXPECT_EQ(p.status(), status) << mode_name(mode);
    EXPECT_EQ(p.t.repo.read("f.txt"), "1\nY\n3\n");
  }
  // As a commit onto a branch that changed the same line: git am stops, three-way, with the
  // conflict in the index; the stop is the repository's operation until aborted.
  PatchAtBase p;
  // Committed on top of base, so the same line now holds "Z" where the patch expects "2".
  const std::string before = p.t.repo.commit("other change", {{"f.txt", "1\nZ\n3\n"}});
  OpResult r = GitEngine::apply_patch(p.t.repo.str(), p.patch_file, PatchMode::Commit);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.outcome, "conflicts");
  EXPECT_EQ(GitEngine::get_repo_info(p.t.repo.str()).operation, "am");
  // While the stopped git am waits, a second patch cannot be started as a commit.
  EXPECT_FALSE(GitEngine::apply_patch(p.t.repo.str(), p.patch_file, PatchMode::Commit).ok);
  OpResult aborted = GitEngine::abort_operation(p.t.repo.str());
  ASSERT_TRUE(aborted.ok) << aborted.message;
  EXPECT_EQ(GitEngine::get_repo_info(p.t.repo.str()).operation, "");
  // Aborting must restore both the branch tip and the file, not merely end the operation.
  EXPECT_EQ(p.t.repo.head(), before);
  EXPECT_EQ(p.t.repo.read("f.txt"), "1\nZ\n3\n");
  // A file that is not there, and one that is no patch at all.
  EXPECT_FALSE(GitEngine::apply_patch(p.t.repo.str(), (p.files.path() / "none.patch").string(), PatchMode::WorkTree).ok);
  // This file can be read but holds no patch, unlike the path just before it, which does not
  // exist.
  fixture::write_file(p.files.path() / "text.patch", "no patch here\n");
  OpResult junk = GitEngine::apply_patch(p.t.repo.str(), (p.files.path() / "text.patch").string(), PatchMode::Commit);
  EXPECT_FALSE(junk.ok);
  EXPECT_EQ(p.t.repo.head(), before);
}

TEST(Bisect, SixteenCommitsFromStartToTheFirstBadAndBackToWhereItBegan) {
  Repo repo;
  std::vector<std::string> shas;
  // The file holds the commit's own index, so in the loop below the checked-out content alone
  // tells which step is being tested.
  for (int i = 0; i < 16; ++i)
    shas.push_back(repo.commit("step " + std::to_string(i), {{"value.txt", std::to_string(i) + "\n"}}));
  // The fault came in with commit 11: from there on value.txt holds 11 or more.
  const std::string first_bad = shas[11];
  // No bisect running is a successful answer that holds null, and not an error.
  EXPECT_TRUE(GitEngine::get_bisect_state(repo.str())->is_null());

  OpResult started = GitEngine::bisect_start(repo.str(), shas[15], shas[0]);
  ASSERT_TRUE(started.ok) << started.message;
  EXPECT_EQ(GitEngine::get_repo_info(repo.str()).operation, "bisect");
  // A second start during a running bisect is refused, so the marks already made are not lost.
  EXPECT_FALSE(GitEngine::bisect_start(repo.str(), shas[15], shas[0]).ok);

  Json state = GitEngine::get_bisect_state(repo.str()).value();
  ASSERT_TRUE(state.is_object());
  EXPECT_EQ(state["bad"], shas[15]);
  EXPECT_EQ(state["good"], Json::array({shas[0]}));
  // Git has checked out the commit to test next, so HEAD and the reported current commit must
  // agree.
  EXPECT_EQ(state["current"], repo.head());
  EXPECT_TRUE(state["first_bad"].is_null());
  int64_t remaining = state["remaining"].get<int64_t>();
  EXPECT_GT(remaining, 0);

  int marks = 0;
  bool skipped = false;
  // The bound on marks ends the test if the bisect never settles.
  while (state["first_bad"].is_null() && marks < 16) {
    // Plays the user, who tests what is checked out: 7 is below 11 and so Good, 13 is Bad.
    BisectVerdict verdict = std::stoi(repo.read("value.txt")) >= 11 ? BisectVerdict::Bad : BisectVerdict::Good;
    // The first Good answer is given as Skip once. Git's first choice between 0 and 15 is near the
    // middle, well below 11, so the skipped commit is not next to the fault and a single first bad
    // commit can still be found.
    if (!skipped && verdict == BisectVerdict::Good) verdict = BisectVerdict::Skip, skipped = true;
    OpResult marked = GitEngine::bisect_mark(repo.str(), verdict);
    ASSERT_TRUE(marked.ok) << marked.message;
    ++marks;
    state = GitEngine::get_bisect_state(repo.str()).value();
    if (state["first_bad"].is_null()) {
      // May stay equal, since a skip rules nothing out, but it must never grow.
      EXPECT_LE(state["remaining"].get<int64_t>(), remaining);
      remaining = state["remaining"].get<int64_t>();
    }
  }
  EXPECT_EQ(state["first_bad"], first_bad);
  // Once the first bad commit is known nothing is left to test.
  EXPECT_EQ(state["remaining"], 0);
  EXPECT_LE(marks, 6);  // about log2(16) marks, and the one skip

  OpResult reset = GitEngine::bisect_reset(repo.str());
  ASSERT_TRUE(reset.ok) << reset.message;
  EXPECT_TRUE(GitEngine::get_bisect_state(repo.str())->is_null());
  // A bisect works on a detached HEAD. Reading the symbolic ref shows that HEAD is on the branch
  // again, not just at the same commit.
  EXPECT_EQ(trim(repo.git({"symbolic-ref", "HEAD"}).out), "refs/heads/main");
  EXPECT_EQ(repo.head(), shas[15]);
  EXPECT_EQ(GitEngine::get_repo_info(repo.str()).operation, "");
  // With the bisect over, marking and resetting have nothing to act on and must say so.
  EXPECT_FALSE(GitEngine::bisect_mark(repo.str(), BisectVerdict::Good).ok);
  EXPECT_FALSE(GitEngine::bisect_reset(repo.str()).ok);
}

TEST(Bisect, RefusesCommitsThatAreNoneOrInTheWrongOrder) {
  Repo repo;
  const std::string a = repo.commit("a", {{"x", "a\n"}});
  const std::string b = repo.commit("b", {{"x", "b\n"}});
  EXPECT_FALSE(GitEngine::bisect_start(repo.str(), "--help", a).ok);
  EXPECT_FALSE(GitEngine::bisect_start(repo.str(), b, "no-such-commit").ok);
  // Here the bad commit is a and the good one b, though a is the parent of b, so no first bad
  // commit could lie between them.
  EXPECT_FALSE(GitEngine::bisect_start(repo.str(), a, b).ok);
  // None of the refused starts may leave a half-begun bisect or a moved HEAD behind.
  EXPECT_TRUE(GitEngine::get_bisect_state(repo.str())->is_null());
  EXPECT_EQ(trim(repo.git({"symbolic-ref", "HEAD"}).out), "refs/heads/main");
}
