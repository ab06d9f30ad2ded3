// Predicting merges, rebases and cherry-picks: for every kind of conflict, the answer, that the
// repository is exactly as it was, and that the real operation then stops where and how the
// prediction said.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "git_engine.hpp"
#include "merge_preview.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;
using fixture::Repo;

namespace {

// Everything a preview must leave alone: the index file byte for byte, HEAD, every ref and
// reflog, the work tree's files, and the stopped-operation markers.
std::string snapshot(const Repo& repo) {
  // Reads the files of .git directly where it can, because some git commands may refresh the index
  // as they run, and a snapshot must not cause the very change it is there to detect.
  const fs::path git_dir = repo.path() / ".git";
  std::string s = "index:" + fixture::read_file(git_dir / "index") + "\nHEAD:" + fixture::read_file(git_dir / "HEAD");
  s += "\nrefs:" + repo.git({"for-each-ref", "--format=%(refname) %(objectname)"}).out;
  // For these names presence alone goes into the text, as "yes" or "no". A marker left by a
  // half-finished operation, or an index.lock left behind, therefore makes two snapshots differ.
  for (const char* marker : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REBASE_HEAD", "ORIG_HEAD", "AUTO_MERGE", "rebase-merge",
                             "rebase-apply", "sequencer", "index.lock"})
    s += std::string("\n") + marker + ":" + (fs::exists(git_dir / marker) ? "yes" : "no");
  std::vector<std::string> files;
  // The work tree is walked without entering .git, so new objects in the object store do not count
  // as a change. The parts of .git that matter are read by name above, and the reflogs below.
  for (auto it = fs::recursive_directory_iterator(repo.path()); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == ".git") {
      // Without this the iterator would descend into .git at the next step; the continue alone
      // skips just the directory's own entry.
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file())
      files.push_back(it->path().lexically_relative(repo.path()).string() + "=" + fixture::read_file(it->path()));
  }
  // The check comes first because a recursive_directory_iterator throws when its starting
  // directory does not exist.
  if (fs::exists(git_dir / "logs"))
    for (const auto& entry : fs::recursive_directory_iterator(git_dir / "logs"))
      if (entry.is_regular_file())
        files.push_back("log " + entry.path().lexically_relative(git_dir).string() + "=" + fixture::read_file(entry.path()));
  // Directory iteration has no guaranteed order, so the entries are sorted; otherwise two
  // snapshots of the same state could compare unequal.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) s += "\n" + f;
  return s;
}

// The unmerged paths git left in the index, each with its stage numbers and whether one is a
// gitlink.
struct Unmerged {
  // Git's stage numbers: 1 is the common base, 2 is ours, 3 is theirs. A stage that is absent
  // means that side has no such file.
  std::set<int> stages;
  bool gitlink = false;
};
std::map<std::string, Unmerged> unmerged(const Repo& repo) {
  std::map<std::string, Unmerged> paths;
  // With -u git lists unmerged entries alone, one record per stage. With -z it ends records with
  // NUL and leaves the paths unquoted, so unusual names need no decoding.
  const std::string out = repo.git({"ls-files", "-u", "-z"}).out;
  size_t start = 0;
  while (start < out.size()) {
    // A record has the form "mode object stage", a tab, then the path. "100644 <id> 2\tnotes.txt"
    // adds stage 2 to the entry of notes.txt. If no NUL follows, substr takes the rest of the text
    // and the next line ends the loop.
    const size_t end = out.find('\0', start);
    const std::string line = out.substr(start, end - start);
    start = end == std::string::npos ? out.size() : end + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    // The first record of a path creates its entry and later records add to it, so a content
    // conflict's three records end up as one entry with stages {1, 2, 3}.
    Unmerged& u = paths[line.substr(tab + 1)];
    // The stage is a single digit directly before the tab, so subtracting '0' gives its number.
    u.stages.insert(line[tab - 1] - '0');
    // 160000 is the mode git gives a gitlink. One side with that mode is enough to set the flag,
    // and later records cannot clear it.
    u.gitlink |= line.rfind("160000", 0) == 0;
  }
  return paths;
}

// The kind a conflict must have, as far as the index alone shows it.
void expect_index_agrees(const std::string& kind, const Unmerged& u, const std::string& path) {
  SCOPED_TRACE(path + " " + kind);
  // Content and binary conflicts look the same in the index, since both have a base and two
  // changed sides. Telling them apart is left to the comparison with the case's own kind.
  if (kind == "content" || kind == "binary") EXPECT_EQ(u.stages, (std::set<int>{1, 2, 3}));
  // Both sides added the path, so there is no base and stage 1 is missing.
  if (kind == "add_add") EXPECT_EQ(u.stages, (std::set<int>{2, 3}));
  // One side no longer has the file, so the base and the surviving side remain: {1, 2} when main
  // kept it, {1, 3} when topic did. The size is checked instead of the exact set, so either
  // direction passes.
  if (kind == "modify_delete" || kind == "rename") {
    EXPECT_TRUE(u.stages.count(1));
    EXPECT_EQ(u.stages.size(), 2u);
  }
  if (kind == "submodule") EXPECT_TRUE(u.gitlink);
}

std::string gitlink_commit(const Repo& repo, const std::string& path, char digit, const std::string& message) {
  // The entry is written straight into the index, so no nested repository is needed. The commit id
  // is one digit repeated 40 times and names no real commit; git does not look up a gitlink's
  // target when it commits.
  repo.git({"update-index", "--add", "--cacheinfo", "160000," + std::string(40, digit) + "," + path});
  repo.git({"commit", "-q", "-m", message});
  return repo.head();
}

// main and topic diverge from a base; topic has a clean commit and then one that conflicts with
// main's commit in `path`, in the way `kind` names.
struct Case {
  // Serves both as the label of the case and as the kind the prediction must report.
  std::string kind;
  std::string path;
  // Applied by Diverged in the order base, topic_change, main_change, with the matching branch
  // checked out each time.
  std::function<void(const Repo&)> base, main_change, topic_change;
};

const std::vector<Case>& cases() {
  // Static, so the returned reference stays valid and tests can keep references to single cases.
  // The order matters too: some tests take cases()[0] as the content conflict and cases()[5] as
  // the submodule one.
  static const std::vector<Case> all = {
      {"content", "notes.txt", [](const Repo& r) { r.commit("base", {{"notes.txt", "a\nb\nc\n"}}); },
       [](const Repo& r) { r.commit("main edit", {{"notes.txt", "a\nmain\nc\n"}}); },
       [](const Repo& r) { r.commit("topic edit", {{"notes.txt", "a\ntopic\nc\n"}}); }},
      {"add_add", "new.txt", [](const Repo& r) { r.commit("base", {{"other.txt", "x\n"}}); },
       [](const Repo& r) { r.commit("main adds", {{"new.txt", "main\n"}}); },
       [](const Repo& r) { r.commit("topic adds", {{"new.txt", "topic\n"}}); }},
      {"modify_delete", "gone.txt", [](const Repo& r) { r.commit("base", {{"gone.txt", "one\ntwo\n"}}); },
       [](const Repo& r) { r.commit("main edit", {{"gone.txt", "one\ntwo\nthree\n"}}); },
       [](const Repo& r) {
         fs::remove(r.path() / "gone.txt");
         r.commit("topic deletes");
       }},
      {"rename", "moved.txt",
       [](const Repo& r) { r.commit("base", {{"old.txt", "line 1\nline 2\nline 3\nline 4\nline 5\n"}}); },
       [](const Repo& r) {
         // Main deletes the file that topic renames, so the conflict appears under the new name,
         // moved.txt, which is why that is the case's path.
         fs::remove(r.path() / "old.txt");
         r.commit("main deletes");
       },
       [](const Repo& r) { r.git({"mv", "old.txt", "moved.txt"}), r.commit("topic renames"); }},
      {"binary", "image.bin", [](const Repo& r) { r.commit("base", {{"image.bin", std::string("\0base", 5)}}); },
       [](const Repo& r) { r.commit("main edit", {{"image.bin", std::string("\0main", 5)}}); },
       [](const Repo& r) { r.commit("topic edit", {{"image.bin", std::string("\0topic", 6)}}); }},
      {"submodule", "lib", [](const Repo& r) { gitlink_commit(r, "lib", '1', "base"); },
       [](const Repo& r) { gitlink_commit(r, "lib", '2', "main moves lib"); },
       [](const Repo& r) { gitlink_commit(r, "lib", '3', "topic moves lib"); }},
  };
  return all;
}

// Builds the diverged history for one case and owns its repository. The two ids let tests name
// topic's commits: clean_tip is the one that applies without trouble, conflicting the one after
// it.
struct Diverged {
  Repo repo;
  std::string clean_tip, conflicting;
  explicit Diverged(const Case& c) {
    c.base(repo);
    repo.git({"checkout", "-q", "-b", "topic"});
    // Only this file: "add -A" would take a gitlink without a checkout as removed.
    repo.write("topic-only.txt", "topic\n");
    repo.git({"add", "topic-only.txt"});
    repo.git({"commit", "-q", "-m", "topic's clean change"});
    clean_tip = repo.head();
    c.topic_change(repo);
    conflicting = repo.head();
    // Main is left checked out, so a merge or cherry-pick can start at once with main as "ours".
    // The rebase tests must switch to topic first.
    repo.git({"checkout", "-q", "main"});
    c.main_change(repo);
  }
};

void expect_predicted(const std::vector<PredictedConflict>& predicted, const Case& c) {
  // An ASSERT in a helper returns from the helper alone. Here it keeps predicted[0] from being
  // read when the list is empty; the calling test goes on.
  ASSERT_EQ(predicted.size(), 1u);
  EXPECT_EQ(predicted[0].path, c.path);
  EXPECT_EQ(predicted[0].kind, c.kind);
}

// The real operation stopped with exactly the predicted paths unmerged, as the kind says.
void expect_stopped_as_predicted(const Repo& repo, const std::vector<PredictedConflict>& predicted) {
  const auto paths = unmerged(repo);
  std::set<std::string> predicted_paths, real_paths;
  for (const auto& p : predicted) predicted_paths.insert(p.path);
  for (const auto& [p, u] : paths) real_paths.insert(p);
  // Comparing whole sets catches both a conflict that was not predicted and a predicted one that
  // did not happen.
  EXPECT_EQ(real_paths, predicted_paths);
  // A path missing from the index has already failed the comparison above. It is skipped here
  // because at() would throw and hide the remaining checks.
  for (const auto& p : predicted)
    if (paths.count(p.path)) expect_index_agrees(p.kind, paths.at(p.path), p.path);
}

std::string rev(const Repo& repo, const std::string& name) { return trim(repo.git({"rev-parse", name}).out); }

}  // namespace

TEST(MergePreview, EachKindIsPredictedWithoutChangingAnythingAndTheMergeStopsAsPredicted) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.kind);
    Diverged d(c);
    // Taken after the setup and compared before the real merge, so any difference comes from the
    // preview alone.
    const std::string before = snapshot(d.repo);
    Result<MergePreview> preview = preview_merge(d.repo.str(), "topic");
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(snapshot(d.repo), before);
    EXPECT_FALSE(preview->clean);
    expect_predicted(preview->conflicts, c);

    OpResult merged = GitEngine::merge_branch(d.repo.str(), "topic");
    EXPECT_FALSE(merged.ok);
    EXPECT_EQ(merged.outcome, "conflicts");
    // Git keeps MERGE_HEAD while a merge waits for its conflicts to be resolved, so this shows the
    // merge stopped and was not rolled back.
    EXPECT_TRUE(fs::exists(d.repo.path() / ".git" / "MERGE_HEAD"));
    expect_stopped_as_predicted(d.repo, preview->conflicts);
  }
}

TEST(MergePreview, EachKindStopsTheRebaseAtThePredictedCommit) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.kind);
    Diverged d(c);
    // A rebase replays the branch that is checked out, so topic must be current before either the
    // preview or the real rebase.
    d.repo.git({"checkout", "-q", "topic"});
    const std::string before = snapshot(d.repo);
    Result<ReplayPreview> preview = preview_rebase(d.repo.str(), "main");
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(snapshot(d.repo), before);
    EXPECT_FALSE(preview->clean);
    // Both of topic's commits are to be replayed. The first applies cleanly and the second stops,
    // hence number 2 below, counted from 1.
    EXPECT_EQ(preview->commits, 2);
    ASSERT_TRUE(preview->stops_at);
    EXPECT_EQ(preview->stops_at->sha, d.conflicting);
    EXPECT_EQ(preview->stops_at->number, 2);
    EXPECT_EQ(preview->stops_at->subject, trim(d.repo.git({"log", "-1", "--format=%s", d.conflicting}).out));
    expect_predicted(preview->stops_at->conflicts, c);

    EXPECT_FALSE(GitEngine::rebase_branch(d.repo.str(), "main").ok);
    // Git sets REBASE_HEAD to the commit whose replay stopped. It is the original commit, so it
    // can be compared with the id noted before the rebase.
    EXPECT_EQ(rev(d.repo, "REBASE_HEAD"), d.conflicting);
    expect_stopped_as_predicted(d.repo, preview->stops_at->conflicts);
  }
}

TEST(MergePreview, EachKindStopsTheCherryPickAtThePredictedCommit) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.kind);
    Diverged d(c);
    const std::string before = snapshot(d.repo);
    // The commits are passed newest first on purpose. Picked in that order the conflict would come
    // at number 1; the expected number 2 shows that they are sorted by history.
    Result<ReplayPreview> preview = preview_cherry_pick(d.repo.str(), {d.conflicting, d.clean_tip});
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(snapshot(d.repo), before);
    EXPECT_FALSE(preview->clean);
    EXPECT_EQ(preview->commits, 2);
    ASSERT_TRUE(preview->stops_at);
    EXPECT_EQ(preview->stops_at->sha, d.conflicting);
    EXPECT_EQ(preview->stops_at->number, 2);  // picked oldest first, whatever the order given
    expect_predicted(preview->stops_at->conflicts, c);

    EXPECT_FALSE(GitEngine::cherry_pick(d.repo.str(), {d.conflicting, d.clean_tip}).ok);
    EXPECT_EQ(rev(d.repo, "CHERRY_PICK_HEAD"), d.conflicting);
    expect_stopped_as_predicted(d.repo, preview->stops_at->conflicts);
  }
}

TEST(MergePreview, SeveralConflictsInOneMergeAreListedInGitsOrder) {
  Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}, {"b.txt", "b\n"}, {"c.txt", "c\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  // Topic leaves b.txt alone, so main's edit to it merges cleanly and b.txt must not be listed.
  // Both sides change a.txt and c.txt, and both add d.txt, which gives two content conflicts and
  // one add_add.
  repo.commit("topic", {{"a.txt", "topic\n"}, {"c.txt", "topic\n"}, {"d.txt", "topic\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", {{"a.txt", "main\n"}, {"b.txt", "main\n"}, {"c.txt", "main\n"}, {"d.txt", "main\n"}});
  Result<MergePreview> preview = preview_merge(repo.str(), "topic", "main");
  ASSERT_TRUE(preview) << preview.error();
  std::vector<std::string> paths;
  for (const auto& c : preview->conflicts) paths.push_back(c.path + ":" + c.kind);
  EXPECT_EQ(paths, (std::vector<std::string>{"a.txt:content", "c.txt:content", "d.txt:add_add"}));
  // The same merge the other way round finds the same files.
  Result<MergePreview> reverse = preview_merge(repo.str(), "main", "topic");
  // Here the branch merged into is topic while main is still checked out, so the preview has to
  // work from the names given and not from HEAD.
  ASSERT_TRUE(reverse);
  EXPECT_EQ(reverse->conflicts.size(), 3u);
}

TEST(MergePreview, ACleanMergeAndACleanRebaseAreCleanAndTheRealOnesSucceed) {
  Repo repo;
  repo.commit("base", {{"notes.txt", "a\nb\nc\nd\ne\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic 1", {{"notes.txt", "a\nb\nc\nd\nE\n"}});
  repo.commit("topic 2", {{"topic.txt", "t\n"}});
  repo.git({"checkout", "-q", "main"});
  // Main changes the first line and topic the last, with three untouched lines between them, so
  // git can combine both edits.
  repo.commit("main", {{"notes.txt", "A\nb\nc\nd\ne\n"}});

  Result<MergePreview> merge = preview_merge(repo.str(), "topic");
  ASSERT_TRUE(merge) << merge.error();
  EXPECT_TRUE(merge->clean);
  EXPECT_TRUE(merge->conflicts.empty());
  // Compares the exact text, which fixes the names, the order of the members and the empty list
  // that stands for no conflicts.
  EXPECT_EQ(to_json(merge.value()).dump(), R"({"clean":true,"conflicts":[]})");

  repo.git({"checkout", "-q", "topic"});
  Result<ReplayPreview> rebase = preview_rebase(repo.str(), "main");
  ASSERT_TRUE(rebase) << rebase.error();
  EXPECT_TRUE(rebase->clean);
  EXPECT_FALSE(rebase->stops_at);
  EXPECT_EQ(rebase->commits, 2);
  // Without a stop, stops_at is written as null and not left out.
  EXPECT_EQ(to_json(rebase.value()).dump(), R"({"clean":true,"stops_at":null,"commits":2})");
  ASSERT_TRUE(GitEngine::rebase_branch(repo.str(), "main").ok);
  // Counts commits on topic that main lacks. Two means both were replayed on top of main and
  // neither was dropped.
  EXPECT_EQ(trim(repo.git({"rev-list", "--count", "main..HEAD"}).out), "2");
}

TEST(MergePreview, TheRebaseReplaysOnlyWhatGitWouldAndNothingWhenUpToDate) {
  Repo repo;
  repo.commit("base", {{"notes.txt", "base\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  const std::string shared = repo.commit("shared", {{"shared.txt", "s\n"}});
  repo.commit("own", {{"notes.txt", "topic\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.git({"cherry-pick", shared});  // main already has this change: rebase skips it
  repo.commit("main", {{"main.txt", "m\n"}});
  repo.git({"checkout", "-q", "topic"});

  Result<ReplayPreview> rebase = preview_rebase(repo.str(), "main");
  ASSERT_TRUE(rebase) << rebase.error();
  EXPECT_TRUE(rebase->clean);
  // Topic has two commits that main lacks by id, but the change of "shared" is already there as a
  // cherry-pick. That leaves "own" as the one commit to replay.
  EXPECT_EQ(rebase->commits, 1);
  ASSERT_TRUE(GitEngine::rebase_branch(repo.str(), "main").ok);
  EXPECT_EQ(trim(repo.git({"rev-list", "--count", "main..HEAD"}).out), "1");

  // Now topic contains main: git has nothing to replay.
  Result<ReplayPreview> again = preview_rebase(repo.str(), "main");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->clean);
  EXPECT_EQ(again->commits, 0);
}

TEST(MergePreview, ARebaseThatStopsLaterCountsTheCommitsBefore) {
  // The first commits apply cleanly onto a changed tree (so each is merged, not fast-forwarded);
  // the third conflicts with what main did.
  Repo repo;
  repo.commit("base", {{"notes.txt", "a\nb\nc\n"}, {"other.txt", "1\n2\n3\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("one", {{"other.txt", "1\n2\n3\n4\n"}});
  repo.commit("two", {{"more.txt", "m\n"}});
  const std::string third = repo.commit("three", {{"notes.txt", "a\ntopic\nc\n"}});
  repo.commit("four", {{"last.txt", "l\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", {{"notes.txt", "a\nmain\nc\n"}, {"other.txt", "0\n1\n2\n3\n"}});
  repo.git({"checkout", "-q", "topic"});

  Result<ReplayPreview> rebase = preview_rebase(repo.str(), "main");
  ASSERT_TRUE(rebase) << rebase.error();
  // The total covers the whole replay, including "four", which comes after the stop. The position
  // of the stop is given separately as 3.
  EXPECT_EQ(rebase->commits, 4);
  ASSERT_TRUE(rebase->stops_at);
  EXPECT_EQ(rebase->stops_at->sha, third);
  EXPECT_EQ(rebase->stops_at->number, 3);
  EXPECT_EQ(rebase->stops_at->subject, "three");
  EXPECT_FALSE(GitEngine::rebase_branch(repo.str(), "main").ok);
  EXPECT_EQ(rev(repo, "REBASE_HEAD"), third);
}

TEST(MergePreview, NamesThatAreNotCommitsAreRefusedBeforeGitReadsThemAsOptions) {
  Repo repo;
  repo.commit("base", {{"notes.txt", "base\n"}});
  const std::string before = snapshot(repo);
  EXPECT_FALSE(preview_merge(repo.str(), "no-such-branch"));
  // Passed on unchecked, a name like this would be read by git as an option and could create the
  // file x, which the last line of the test looks for. The other dashed names are git options as
  // well.
  EXPECT_FALSE(preview_merge(repo.str(), "--output=x"));
  EXPECT_FALSE(preview_merge(repo.str(), "main", std::string("-h")));
  EXPECT_FALSE(preview_rebase(repo.str(), "--root"));
  EXPECT_FALSE(preview_rebase(repo.str(), "no-such-branch"));
  // An empty list is an error and not a clean preview of zero commits, unlike a rebase that is up
  // to date.
  EXPECT_FALSE(preview_cherry_pick(repo.str(), {}));
  EXPECT_FALSE(preview_cherry_pick(repo.str(), {"--quit"}));
  Result<MergePreview> missing = preview_merge(repo.str(), "no-such-branch");
  EXPECT_NE(missing.error().find("no-such-branch"), std::string::npos) << missing.error();
  EXPECT_EQ(snapshot(repo), before);
  EXPECT_FALSE(fs::exists(repo.path() / "x"));
}

// The conflict editor's reading of each side, and the whole-file decisions.

namespace {

// What git itself holds at a stage of the index, or nothing when the stage is absent.
std::optional<std::string> git_stage(const Repo& repo, int stage, const std::string& path) {
  // The false lets the command fail, since asking for an absent stage is an expected case. A stage
  // that holds an empty file gives an empty string, which stays distinct from nothing.
  RunResult r = repo.git({"show", ":" + std::to_string(stage) + ":" + path}, false);
  if (!r.success) return std::nullopt;
  return r.out;
}

}  // namespace

TEST(ConflictSides, EachKindIsReadWithItsSidesAsGitHoldsThem) {
  for (const Case& c : cases()) {
    for (const bool picking : {false, true}) {
      SCOPED_TRACE(c.kind + (picking ? " cherry-pick" : " merge"));
      Diverged d(c);
      // Both ways of stopping have main as ours and topic as theirs, so the same expectations
      // serve for the merge and the cherry-pick.
      if (picking) EXPECT_FALSE(GitEngine::cherry_pick(d.repo.str(), {d.conflicting}).ok);
      else EXPECT_FALSE(GitEngine::merge_branch(d.repo.str(), "topic").ok);
      ConflictContent read = GitEngine::get_conflict_file_content(d.repo.str(), c.path);
      ASSERT_FALSE(read.error) << *read.error;
      EXPECT_EQ(read.kind, c.kind);
      EXPECT_EQ(read.binary, c.kind == "binary");
      if (c.kind == "submodule") {
        // A gitlink has no file text, so its side is given in the words git's diffs use. The
        // repeated digits show which side is which: 2 was committed on main, 3 on topic.
        EXPECT_EQ(read.ours, "Subproject commit " + std::string(40, '2') + "\n");
        EXPECT_EQ(read.theirs, "Subproject commit " + std::string(40, '3') + "\n");
        // The comparison with git_stage below cannot work here, because the made-up commit ids
        // name no object that git could show.
        continue;
      }
      if (c.kind == "binary") {
        EXPECT_FALSE(read.content);
        EXPECT_FALSE(read.ours);
        // The text is withheld for a binary file but the sizes are given: a NUL and "main" make 5
        // bytes, a NUL and "topic" make 6.
        EXPECT_EQ(read.ours_size, 5u);
        EXPECT_EQ(read.theirs_size, 6u);
        continue;
      }
      // Absent sides are compared too: add_add has no base and modify_delete has no theirs, and
      // both readings must then be empty.
      EXPECT_EQ(read.base, git_stage(d.repo, 1, c.path));
      EXPECT_EQ(read.ours, git_stage(d.repo, 2, c.path));
      EXPECT_EQ(read.theirs, git_stage(d.repo, 3, c.path));
      if (fs::exists(d.repo.path() / c.path)) EXPECT_EQ(read.content, d.repo.read(c.path));
    }
  }
}

TEST(ConflictSides, TheAnswerKeepsItsFormerMembersFirst) {
  Diverged d(cases()[0]);
  EXPECT_FALSE(GitEngine::merge_branch(d.repo.str(), "topic").ok);
  const Json j = to_json(GitEngine::get_conflict_file_content(d.repo.str(), "notes.txt"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  // The list is compared in order, so a new member has to go after the existing ones to keep this
  // test passing.
  EXPECT_EQ(keys, (std::vector<std::string>{"content", "base", "ours", "theirs", "kind", "binary", "sizes"}));
  EXPECT_EQ(j["base"], "a\nb\nc\n");
  EXPECT_EQ(j["kind"], "content");

  // A file without a conflict has no sides.
  ConflictContent plain = GitEngine::get_conflict_file_content(d.repo.str(), "topic-only.txt");
  ASSERT_TRUE(plain.content);
  EXPECT_EQ(to_json(plain)["kind"], nullptr);
  EXPECT_EQ(to_json(plain)["ours"], nullptr);
}

TEST(ConflictSides, AnImageConflictCarriesBothImages) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
  Repo repo;
  // The length is passed explicitly because the text starts with a NUL, at which a plain C string
  // would end.
  repo.commit("base", {{"logo.png", png + std::string("\0base", 5)}});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic", {{"logo.png", png + std::string("\0topic", 6)}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", {{"logo.png", png + std::string("\0main", 5)}});
  EXPECT_FALSE(GitEngine::merge_branch(repo.str(), "topic").ok);
  ConflictContent read = GitEngine::get_conflict_file_content(repo.str(), "logo.png");
  ASSERT_FALSE(read.error) << *read.error;
  EXPECT_EQ(read.kind, "binary");
  EXPECT_EQ(read.image_type, "image/png");
  // Main's version in base64: 8 signature bytes and 5 more make 13, which is four groups of three
  // and one byte over, hence 20 characters ending in two equals signs.
  EXPECT_EQ(read.ours_image, "iVBORw0KGgoAbWFpbg==");
  ASSERT_TRUE(read.theirs_image);
  EXPECT_EQ(to_json(read)["images"]["type"], "image/png");
}

TEST(ConflictSides, WholeFileChoicesResolveAsGitWouldAndKeepWhatTheWorkTreeHeld) {
  struct Choice {
    std::string kind, choice;
    std::optional<std::string> result;  // the file afterwards; nothing: deleted
  };
  const std::vector<Choice> choices = {
      {"content", "ours", "a\nmain\nc\n"},
      {"content", "theirs", "a\ntopic\nc\n"},
      {"content", "delete", std::nullopt},
      {"modify_delete", "ours", "one\ntwo\nthree\n"},
      {"modify_delete", "theirs", std::nullopt},  // theirs deleted it
      {"modify_delete", "delete", std::nullopt},
      {"rename", "theirs", "line 1\nline 2\nline 3\nline 4\nline 5\n"},
      {"binary", "theirs", std::string("\0topic", 6)},
      {"add_add", "ours", "main\n"},
  };
  for (const Choice& ch : choices) {
    SCOPED_TRACE(ch.kind + " " + ch.choice);
    // The result is dereferenced without a check, so each kind in the table above must exist in
    // cases().
    const Case& c = *std::find_if(cases().begin(), cases().end(), [&](const Case& k) { return k.kind == ch.kind; });
    Diverged d(c);
    EXPECT_FALSE(GitEngine::merge_branch(d.repo.str(), "topic").ok);
    // Read before resolving, because the choice may overwrite or delete the file. The number of
    // discarded entries is noted now for the same reason.
    const bool had_file = fs::exists(d.repo.path() / c.path);
    const size_t discards = GitEngine::get_discarded(d.repo.str()).size();
    OpResult r = GitEngine::resolve_conflict_with(d.repo.str(), c.path, ch.choice);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(unmerged(d.repo).empty());
    if (ch.result) {
      EXPECT_EQ(d.repo.read(c.path), *ch.result);
      // Stage 0 is the normal, resolved entry, so the choice must have reached the index as well
      // as the work tree. For a deletion both must be gone.
      EXPECT_EQ(git_stage(d.repo, 0, c.path), *ch.result);
    } else {
      EXPECT_FALSE(fs::exists(d.repo.path() / c.path));
      EXPECT_FALSE(git_stage(d.repo, 0, c.path));
    }
    // What the work tree held, conflict markers included, has to be kept as exactly one new
    // discarded entry, so the choice can be taken back.
    if (had_file) EXPECT_EQ(GitEngine::get_discarded(d.repo.str()).size(), discards + 1);
    // Finishing the merge proves that nothing unresolved was left behind for git to refuse.
    OpResult done = GitEngine::continue_operation(d.repo.str());
    EXPECT_TRUE(done.ok) << done.message;
  }
}

TEST(ConflictSides, ASubmoduleTakesTheChosenCommit) {
  Diverged d(cases()[5]);
  // Guards the fixed position: if the list of cases is reordered, the test fails here with a clear
  // cause.
  ASSERT_EQ(cases()[5].kind, "submodule");
  EXPECT_FALSE(GitEngine::merge_branch(d.repo.str(), "topic").ok);
  ASSERT_TRUE(GitEngine::resolve_conflict_with(d.repo.str(), "lib", "theirs").ok);
  EXPECT_TRUE(unmerged(d.repo).empty());
  EXPECT_EQ(d.repo.git({"ls-files", "-s", "lib"}).out, "160000 " + std::string(40, '3') + " 0\tlib\n");
}

TEST(ConflictSides, WholeFileChoicesRefuseWhatTheyCannotDo) {
  Diverged d(cases()[0]);
  EXPECT_FALSE(GitEngine::merge_branch(d.repo.str(), "topic").ok);
  EXPECT_FALSE(GitEngine::resolve_conflict_with(d.repo.str(), "notes.txt", "both").ok);
  // This file came in from topic without a conflict. Main has no such file, so accepting "ours"
  // could have meant removing it; the last line of the test checks that it is still there.
  EXPECT_FALSE(GitEngine::resolve_conflict_with(d.repo.str(), "topic-only.txt", "ours").ok);
  EXPECT_FALSE(GitEngine::resolve_conflict_with(d.repo.str(), "../outside.txt", "delete").ok);
  EXPECT_FALSE(GitEngine::resolve_conflict_with(d.repo.str(), "no-such.txt", "delete").ok);
  // After the four refusals the original conflict must still be open.
  EXPECT_EQ(unmerged(d.repo).size(), 1u);
  EXPECT_TRUE(fs::exists(d.repo.path() / "topic-only.txt"));
}

TEST(MergePreview, ACherryPickOfAChangeAlreadyThereStopsWithoutConflictsAsGitDoes) {
  Repo repo;
  repo.commit("base", {{"notes.txt", "base\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  const std::string same = repo.commit("same change", {{"notes.txt", "changed\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main makes it too", {{"notes.txt", "changed\n"}});
  Result<ReplayPreview> pick = preview_cherry_pick(repo.str(), {same});
  ASSERT_TRUE(pick) << pick.error();
  // A stop is not the same as a conflict. Picking a change that is already present leaves an empty
  // commit, at which git stops with no unmerged paths, so clean is false while the conflict list
  // is empty.
  EXPECT_FALSE(pick->clean);
  ASSERT_TRUE(pick->stops_at);
  EXPECT_EQ(pick->stops_at->sha, same);
  EXPECT_TRUE(pick->stops_at->conflicts.empty());
  EXPECT_FALSE(GitEngine::cherry_pick(repo.str(), {same}).ok);
  EXPECT_EQ(rev(repo, "CHERRY_PICK_HEAD"), same);
  EXPECT_TRUE(unmerged(repo).empty());

  // A rebase drops such a commit and goes on.
  repo.git({"cherry-pick", "--abort"});
  repo.git({"checkout", "-q", "topic"});
  Result<ReplayPreview> rebase = preview_rebase(repo.str(), "main");
  ASSERT_TRUE(rebase);
  // The same commit that stopped the cherry-pick does not count against a rebase, so the two
  // previews must treat it differently.
  EXPECT_TRUE(rebase->clean);
  ASSERT_TRUE(GitEngine::rebase_branch(repo.str(), "main").ok);
}

TEST(MergePreview, ACancelledPredictionAnswersCancelled) {
  Repo repo;
  repo.commit("base", {{"notes.txt", "base\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic", {{"topic.txt", "t\n"}});
  repo.git({"checkout", "-q", "main"});
  // The branches diverge without conflict, so an uncancelled preview would succeed and the error
  // below can be put down to the cancellation.
  repo.commit("main", {{"main.txt", "m\n"}});
  auto operation = std::make_shared<Operation>(1, nullptr, nullptr);
  operation->cancel();
  // The preview functions take no operation as an argument; they learn of it through this scope,
  // which must therefore be open before the calls and last until the end of the test.
  OperationScope scope(operation);
  EXPECT_EQ(preview_merge(repo.str(), "topic").error(), kCancelledMessage);
  EXPECT_EQ(preview_rebase(repo.str(), "topic").error(), kCancelledMessage);
  EXPECT_EQ(preview_cherry_pick(repo.str(), {"topic"}).error(), kCancelledMessage);
}
