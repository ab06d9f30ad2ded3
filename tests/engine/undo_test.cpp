// The undo journal: each change recorded as the bridge records it, undone, and the repository
// compared with its state before (refs, HEAD, index, files, stash); and the refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "git_engine.hpp"
#include "repo_fixture.hpp"
#include "hmac_sha256.hpp"
#include "undo_journal.hpp"

using fixture::Repo;

namespace {

// Everything undo promises to bring back, as one comparable text. Backups are left out: they
// are the safety net of the changes undone and stay.
std::string repo_state(const Repo& repo) {
  std::string state;
  state += repo.git({"symbolic-ref", "-q", "HEAD"}, false).out;
  state += repo.git({"rev-parse", "-q", "--verify", "HEAD"}, false).out;
  const std::string refs = repo.git({"for-each-ref", "--format=%(objectname) %(refname)"}).out;
  // Backups (the backup branch and its dated history) are kept on purpose: undo leaves them.
  for (std::string_view line : split_lines(refs))
    if (line.find("refs/heads/backup/") == std::string_view::npos && line.find("refs/quorvel/backups/") == std::string_view::npos)
      state += std::string(line) + "\n";
  state += repo.git({"stash", "list", "--format=%H %gs"}).out;
  state += repo.git({"config", "--get-regexp", "^branch\\."}, false).out;
  state += repo.git({"status", "--porcelain=v1", "--untracked-files=all"}).out;
  state += repo.git({"diff", "--cached", "--binary"}).out;
  state += repo.git({"diff", "--binary"}).out;
  return state;
}

// Runs one operation as the bridge does: recorded before and after.
OpResult recorded(const Repo& repo, const std::string& action, const Json& args, const std::function<OpResult()>& run) {
  ChangeRecording recording = begin_change(repo.str(), action, args);
  OpResult r = run();
  finish_change(recording, r.ok);
  return r;
}

OpResult undo_newest(const Repo& repo) {
  auto history = GitEngine::get_undo_history(repo.str());
  for (const auto& e : history)
    if (e.undoable) return GitEngine::undo(repo.str(), e.id);
  return {false, "nothing undoable listed"};
}

struct UndoCase {
  std::string name;
  std::function<void(Repo&)> setup;
  std::string action;
  Json args;
  std::function<OpResult(const Repo&)> run;
  std::string description;
};

// main: base, second; topic (from base): feature.
void two_branches(Repo& repo) {
  repo.commit("base", {{"a.txt", "base\n"}, {"b.txt", "b\n"}});
  repo.git({"branch", "topic"});
  repo.commit("second", {{"a.txt", "second\n"}});
  repo.git({"checkout", "-q", "topic"});
  repo.commit("feature", {{"c.txt", "feature\n"}});
  repo.git({"checkout", "-q", "main"});
}

std::string sha_of(const std::string& dir, const std::string& rev) {
  return trim(fixture::git(dir, {"rev-parse", rev}).out);
}

std::vector<UndoCase> undo_cases() {
  return {
      {"Commit", [](Repo& r) { two_branches(r); r.write("a.txt", "fix\n"); r.git({"add", "a.txt"}); r.write("b.txt", "unstaged\n"); },
       "commit", {{"subject", "Fix login"}, {"amend", false}},
       [](const Repo& r) { return GitEngine::commit(r.str(), "Fix login"); }, "Commit 'Fix login' on main"},
      {"FirstCommit", [](Repo& r) { r.write("a.txt", "first\n"); r.git({"add", "a.txt"}); },
       "commit", {{"subject", "Start"}},
       [](const Repo& r) { return GitEngine::commit(r.str(), "Start"); }, "Commit 'Start' on main"},
      {"Amend", [](Repo& r) { two_branches(r); r.write("b.txt", "more\n"); r.git({"add", "b.txt"}); },
       "commit", {{"subject", "second, amended"}, {"amend", true}},
       [](const Repo& r) { return GitEngine::commit(r.str(), "second, amended", "", true); }, "Amend 'second, amended' on main"},
      {"Merge", two_branches, "merge_branch", {{"source_branch", "topic"}, {"option", "--no-ff"}},
       [](const Repo& r) { return GitEngine::merge_branch(r.str(), "topic", MergeOption::NoFastForward); }, "Merge topic into main"},
      {"ResetHard", two_branches, "reset_branch", {{"target_sha", "HEAD~1"}, {"reset_type", "--hard"}},
       [](const Repo& r) { return GitEngine::reset_branch(r.str(), "HEAD~1", ResetMode::Hard); }, ""},
      {"ResetMixed", two_branches, "reset_branch", {{"target_sha", "HEAD~1"}, {"reset_type", "--mixed"}},
       [](const Repo& r) { return GitEngine::reset_branch(r.str(), "HEAD~1", ResetMode::Mixed); }, ""},
      {"ResetSoft", two_branches, "reset_branch", {{"target_sha", "HEAD~1"}, {"reset_type", "--soft"}},
       [](const Repo& r) { return GitEngine::reset_branch(r.str(), "HEAD~1", ResetMode::Soft); }, ""},
      {"Rebase", [](Repo& r) { two_branches(r); r.git({"checkout", "-q", "topic"}); },
       "rebase_branch", {{"upstream", "main"}},
       [](const Repo& r) { return GitEngine::rebase_branch(r.str(), "main"); }, "Rebase topic onto main"},
      {"InteractiveRebase", [](Repo& r) { two_branches(r); r.commit("third", {{"d.txt", "d\n"}}); },
       "execute_interactive_rebase", {{"target", "HEAD~2"}},
       [](const Repo& r) {
         return GitEngine::execute_interactive_rebase(
             r.str(), sha_of(r.str(), "HEAD~2"),
             {{"drop", sha_of(r.str(), "HEAD~1")}, {"pick", sha_of(r.str(), "HEAD")}});
       }, "Edit the history of main"},
      {"CherryPick", two_branches, "cherry_pick", {{"shas", {"topic"}}},
       [](const Repo& r) { return GitEngine::cherry_pick(r.str(), {"topic"}); }, "Cherry-pick 1 commit onto main"},
      {"Revert", two_branches, "revert_commit", {{"sha", "HEAD"}},
       [](const Repo& r) { return GitEngine::revert_commit(r.str(), "HEAD"); }, ""},
      {"CreateBranch", two_branches, "create_branch", {{"branch_name", "new"}},
       [](const Repo& r) { return GitEngine::create_branch(r.str(), "new"); }, "Create branch new"},
      {"DeleteBranch", [](Repo& r) { two_branches(r); r.git({"branch", "--set-upstream-to=main", "topic"}); }, "delete_branch", {{"branch_name", "topic"}, {"force", true}},
       [](const Repo& r) { return GitEngine::delete_branch(r.str(), "topic", true); }, "Delete branch topic"},
      {"CheckoutBranch", [](Repo& r) { two_branches(r); r.write("b.txt", "local\n"); },
       "checkout_branch", {{"branch_name", "topic"}},
       [](const Repo& r) { return GitEngine::checkout_branch(r.str(), "topic"); }, "Check out topic"},
      {"CheckoutDetached", two_branches, "checkout_branch", {{"branch_name", "HEAD~1"}},
       [](const Repo& r) { return GitEngine::checkout_branch(r.str(), "HEAD~1"); }, ""},
      {"StashSave", [](Repo& r) { two_branches(r); r.git({"stash", "-q"}, false); r.write("a.txt", "one\n");
                                  r.write("b.txt", "two\n"); r.git({"add", "b.txt"}); },
       "stash", {{"message", "wip"}},
       [](const Repo& r) { return GitEngine::stash_save(r.str(), "wip"); }, "Stash 'wip'"},
      {"StashApply", [](Repo& r) { two_branches(r); r.write("a.txt", "one\n"); r.git({"stash", "-q"}); },
       "stash_apply", {{"ref", "stash@{0}"}, {"delete", false}},
       [](const Repo& r) { return GitEngine::stash_apply(r.str(), "stash@{0}"); }, "Apply stash@{0}"},
      {"StashPop", [](Repo& r) { two_branches(r); r.write("a.txt", "one\n"); r.git({"stash", "-q"});
                                 r.write("b.txt", "two\n"); r.git({"stash", "-q"}); },
       "stash_apply", {{"ref", "stash@{1}"}, {"delete", true}},
       [](const Repo& r) { return GitEngine::stash_apply(r.str(), "stash@{1}", true); }, "Pop stash@{1}"},
      {"StashDrop", [](Repo& r) { two_branches(r); r.write("a.txt", "one\n"); r.git({"stash", "-q"}); },
       "stash_drop", {{"ref", "stash@{0}"}},
       [](const Repo& r) { return GitEngine::stash_drop(r.str(), "stash@{0}"); }, "Drop stash@{0}"},
      {"CreateTag", two_branches, "create_tag", {{"name", "v1"}, {"sha", "HEAD"}, {"message", "one"}},
       [](const Repo& r) { return GitEngine::create_tag(r.str(), "v1", "HEAD", "one"); }, "Create tag v1 at HEAD"},
      {"DeleteTag", [](Repo& r) { two_branches(r); r.git({"tag", "-a", "-m", "release", "v1"}); },
       "delete_tag", {{"name", "v1"}},
       [](const Repo& r) { return GitEngine::delete_tag(r.str(), "v1"); }, "Delete tag v1"},
  };
}

}  // namespace

TEST(Undo, EachChangeIsUndoneToTheStateBefore) {
  for (const auto& c : undo_cases()) {
    SCOPED_TRACE(c.name);
    Repo repo;
    c.setup(repo);
    const std::string before = repo_state(repo);
    OpResult done = recorded(repo, c.action, c.args, [&] { return c.run(repo); });
    ASSERT_TRUE(done.ok) << done.message;
    ASSERT_NE(repo_state(repo), before) << "the operation changed nothing";

    auto history = GitEngine::get_undo_history(repo.str());
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history[0].action, c.action);
    EXPECT_TRUE(history[0].undoable);
    if (!c.description.empty()) EXPECT_EQ(history[0].description, c.description);

    OpResult undone = GitEngine::undo(repo.str(), history[0].id);
    ASSERT_TRUE(undone.ok) << undone.message;
    EXPECT_EQ(repo_state(repo), before);
    auto after = GitEngine::get_undo_history(repo.str());
    EXPECT_TRUE(after[0].undone);
    EXPECT_FALSE(after[0].undoable);
  }
}

TEST(Undo, IsAStackAndKeepsItsJournalAcrossCalls) {
  Repo repo;
  two_branches(repo);
  const std::string start = repo_state(repo);
  ASSERT_TRUE(recorded(repo, "create_branch", {{"branch_name", "x"}}, [&] { return GitEngine::create_branch(repo.str(), "x"); }).ok);
  const std::string with_branch = repo_state(repo);
  repo.write("a.txt", "changed\n");
  ASSERT_TRUE(recorded(repo, "stage_all", Json::object(), [&] { return GitEngine::stage_all(repo.str()); }).ok);
  ASSERT_TRUE(recorded(repo, "commit", {{"subject", "c"}}, [&] { return GitEngine::commit(repo.str(), "c"); }).ok);

  auto history = GitEngine::get_undo_history(repo.str());
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[1].action, "stage_all");
  EXPECT_FALSE(history[1].undoable) << "staging is listed, not undone";

  // Only the newest undoable entry may be undone.
  OpResult wrong = GitEngine::undo(repo.str(), history[2].id);
  EXPECT_FALSE(wrong.ok);
  ASSERT_TRUE(GitEngine::undo(repo.str(), history[0].id).ok);
  repo.git({"reset", "-q"});
  repo.git({"checkout", "-q", "--", "a.txt"});
  EXPECT_EQ(repo_state(repo), with_branch);
  ASSERT_TRUE(undo_newest(repo).ok);
  EXPECT_EQ(repo_state(repo), start);
  OpResult nothing = undo_newest(repo);
  EXPECT_FALSE(nothing.ok);
}

TEST(Undo, RefusesWhenTheRepositoryMovedSinceAndChangesNothing) {
  {
    SCOPED_TRACE("a commit made outside");
    Repo repo;
    two_branches(repo);
    repo.write("a.txt", "fix\n");
    repo.git({"add", "a.txt"});
    ASSERT_TRUE(recorded(repo, "commit", {{"subject", "fix"}}, [&] { return GitEngine::commit(repo.str(), "fix"); }).ok);
    repo.commit("outside", {{"z.txt", "z\n"}});
    const std::string moved = repo_state(repo);
    OpResult r = undo_newest(repo);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("main"), std::string::npos) << r.message;
    EXPECT_EQ(repo_state(repo), moved);
  }
  {
    SCOPED_TRACE("changes in the way of a merge's undo");
    Repo repo;
    two_branches(repo);
    ASSERT_TRUE(recorded(repo, "merge_branch", {{"source_branch", "topic"}},
                         [&] { return GitEngine::merge_branch(repo.str(), "topic"); }).ok);
    repo.write("c.txt", "my unsaved work\n");
    const std::string moved = repo_state(repo);
    EXPECT_FALSE(undo_newest(repo).ok);
    EXPECT_EQ(repo_state(repo), moved);
    EXPECT_EQ(repo.read("c.txt"), "my unsaved work\n");
  }
  {
    SCOPED_TRACE("files changed after a stash was applied");
    Repo repo;
    two_branches(repo);
    repo.write("a.txt", "stashed\n");
    repo.git({"stash", "-q"});
    ASSERT_TRUE(recorded(repo, "stash_apply", {{"ref", "stash@{0}"}},
                         [&] { return GitEngine::stash_apply(repo.str(), "stash@{0}"); }).ok);
    repo.write("b.txt", "typed since\n");
    const std::string moved = repo_state(repo);
    EXPECT_FALSE(undo_newest(repo).ok);
    EXPECT_EQ(repo_state(repo), moved);
  }
  {
    SCOPED_TRACE("a branch deleted and made again outside");
    Repo repo;
    two_branches(repo);
    ASSERT_TRUE(recorded(repo, "delete_branch", {{"branch_name", "topic"}, {"force", true}},
                         [&] { return GitEngine::delete_branch(repo.str(), "topic", true); }).ok);
    repo.git({"branch", "topic", "HEAD"});
    const std::string moved = repo_state(repo);
    EXPECT_FALSE(undo_newest(repo).ok);
    EXPECT_EQ(repo_state(repo), moved);
  }
}

// The references are read around every recorded change. While none moves they are not read
// again (staging line after line starts no git for the journal); one moved outside Quorvel
// between two changes is seen: undoing a commit made after an outside commit keeps that one.
TEST(Undo, ReferencesAreReadAgainOnlyWhenOneMoved) {
  Repo repo;
  repo.commit("base", {{"a.txt", "base\n"}});
  repo.write("a.txt", "staged\n");
  ASSERT_TRUE(recorded(repo, "stage_file", {{"file_path", "a.txt"}},
                       [&] { return GitEngine::stage_file(repo.str(), "a.txt"); }).ok);
  repo.write("b.txt", "b\n");
  const std::vector<std::string> started = fixture::git_commands_started([&] {
    EXPECT_TRUE(recorded(repo, "stage_file", {{"file_path", "b.txt"}},
                         [&] { return GitEngine::stage_file(repo.str(), "b.txt"); }).ok);
  });
  for (const char* reference_read : {"symbolic-ref", "for-each-ref", "show-ref"})
    EXPECT_EQ(std::count(started.begin(), started.end(), reference_read), 0) << reference_read;

  const std::string outside = repo.commit("outside", {{"c.txt", "c\n"}});
  repo.write("d.txt", "d\n");
  repo.git({"add", "d.txt"});
  ASSERT_TRUE(recorded(repo, "commit", {{"subject", "mine"}}, [&] { return GitEngine::commit(repo.str(), "mine"); }).ok);
  ASSERT_TRUE(undo_newest(repo).ok);
  EXPECT_EQ(repo.head(), outside);
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}).out, "d.txt\n");
}

TEST(Undo, ACherryPickFinishedAfterConflictsIsUndoneAsAWhole) {
  Repo repo;
  two_branches(repo);
  repo.git({"checkout", "-q", "topic"});
  const std::string conflicting = repo.commit("topic edit", {{"a.txt", "topic\n"}});
  repo.git({"checkout", "-q", "main"});
  const std::string before = repo_state(repo);
  EXPECT_FALSE(recorded(repo, "cherry_pick", {{"shas", {conflicting}}},
                        [&] { return GitEngine::cherry_pick(repo.str(), {conflicting}); }).ok);
  EXPECT_FALSE(GitEngine::get_undo_history(repo.str())[0].undoable) << "a stopped pick is aborted, not undone";
  repo.write("a.txt", "resolved\n");
  repo.git({"add", "a.txt"});
  ASSERT_TRUE(recorded(repo, "continue_rebase", Json::object(), [&] {
    RunResult r = fixture::git(repo.str(), {"-c", "core.editor=true", "cherry-pick", "--continue"});
    return OpResult{r.success, r.err};
  }).ok);
  auto history = GitEngine::get_undo_history(repo.str());
  EXPECT_EQ(history[0].action, "cherry_pick");
  ASSERT_TRUE(GitEngine::undo(repo.str(), history[0].id).ok);
  EXPECT_EQ(repo_state(repo), before);
}

namespace {

std::filesystem::path journal_path(const Repo& repo) { return repo.path() / ".git" / "quorvel" / "undo-journal.json"; }

std::vector<std::string> set_aside_files(const Repo& repo) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(journal_path(repo).parent_path()))
    if (item.path().filename().string().starts_with("undo-journal.damaged-")) names.push_back(item.path().filename().string());
  return names;
}

}  // namespace

// A journal is input from the repository like any other file: whatever stands there, the next
// change and the history read go on, the file is set aside under a name that says so, and the
// history says in a sentence what happened (never the JSON library's text).
TEST(Undo, ADamagedJournalIsSetAsideWithANoticeAndNeverStopsAChange) {
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> plant;
  };
  const std::vector<Case> cases = {
      {"100,000 nested arrays",
       [](const std::filesystem::path& f) { fixture::write_file(f, std::string(100000, '[') + std::string(100000, ']')); }},
      {"100,000 nested objects in an entry",
       [](const std::filesystem::path& f) {
         std::string deep;
         for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
         fixture::write_file(f, "[" + deep + "1" + std::string(100000, '}') + "]");
       }},
      {"not JSON", [](const std::filesystem::path& f) { fixture::write_file(f, "[{\"id\": \"x\", "); }},
      {"not a list", [](const std::filesystem::path& f) { fixture::write_file(f, "{\"entries\": []}"); }},
      {"members of the wrong type",
       [](const std::filesystem::path& f) {
         fixture::write_file(f, R"([{"id": 5, "timestamp": "now", "action": [], "kind": "soft", "undone": 0}])");
       }},
      {"refs that are not text",
       [](const std::filesystem::path& f) {
         fixture::write_file(f, R"([{"id": "a", "timestamp": 1, "action": "commit", "description": "d", "kind": "soft",
             "undone": false, "args": {}, "before": {"head_ref": "", "head": "", "stopped": "", "refs": {"refs/heads/main": 7}},
             "after": {"head_ref": "", "head": "", "stopped": "", "refs": {}}}])");
       }},
      {"larger than the limit",
       [](const std::filesystem::path& f) { fixture::write_file(f, "[" + std::string(9 << 20, ' ') + "]"); }},
      {"a folder", [](const std::filesystem::path& f) { std::filesystem::create_directories(f / "inside"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Repo repo;
    repo.commit("base", {{"a.txt", "a\n"}});
    std::filesystem::create_directories(journal_path(repo).parent_path());
    c.plant(journal_path(repo));

    ChangeRecording recording = begin_change(repo.str(), "create_branch", {{"branch_name", "topic"}});
    ASSERT_TRUE(GitEngine::create_branch(repo.str(), "topic").ok);
    const std::string note = finish_change(recording, true);
    EXPECT_NE(note.find("The undo history of this repository could not be read ("), std::string::npos) << note;
    EXPECT_EQ(note.find("json.exception"), std::string::npos) << note;
    EXPECT_EQ(note.find("parse_error"), std::string::npos) << note;

    const auto history = GitEngine::get_undo_history(repo.str());
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].action, "create_branch");
    EXPECT_TRUE(history[0].undoable);
    EXPECT_EQ(history[1].action, "journal_set_aside");
    EXPECT_FALSE(history[1].undoable);
    EXPECT_EQ(history[1].description, note);
    const auto aside = set_aside_files(repo);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(note.find(aside[0]), std::string::npos) << note;

    ASSERT_TRUE(GitEngine::undo(repo.str(), history[0].id).ok);
    EXPECT_FALSE(repo.git({"rev-parse", "-q", "--verify", "refs/heads/topic"}, false).success);
  }
}

// The history read meets the damaged file first: it is set aside there, and the notice is the
// history's one entry; an undo asked for meanwhile changes nothing.
TEST(Undo, ADamagedJournalFoundByTheHistoryReadIsListedAsANotice) {
  Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  std::filesystem::create_directories(journal_path(repo).parent_path());
  fixture::write_file(journal_path(repo), R"([{"id": "x"}])");
  const std::string before = repo_state(repo);
  OpResult undone = GitEngine::undo(repo.str(), "x");
  EXPECT_FALSE(undone.ok);
  EXPECT_NE(undone.message.find("could not be read"), std::string::npos) << undone.message;
  EXPECT_EQ(repo_state(repo), before);
  const auto history = GitEngine::get_undo_history(repo.str());
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].action, "journal_set_aside");
  EXPECT_NE(history[0].description.find("set aside as undo-journal.damaged-"), std::string::npos);
  EXPECT_EQ(GitEngine::get_undo_history(repo.str()).size(), 1u) << "said once, not again at every read";
}

// Entries Quorvel did not write for this user (another user's, or written into a repository
// that was then handed over) are listed but never undone, whatever they claim.
TEST(Undo, AnEntryNotSignedForThisUserIsNeverActedOn) {
  Repo repo;
  two_branches(repo);
  ASSERT_TRUE(recorded(repo, "delete_branch", {{"branch_name", "topic"}, {"force", true}},
                       [&] { return GitEngine::delete_branch(repo.str(), "topic", true); }).ok);
  // The same entry, as another user's Quorvel would have signed it, and as one written by hand.
  Json journal = Json::parse(fixture::read_file(journal_path(repo)));
  ASSERT_EQ(journal.size(), 1u);
  ASSERT_TRUE(journal[0].contains("mac"));
  for (const Json& mac : {Json(std::string(64, 'a')), Json(nullptr)}) {
    SCOPED_TRACE(mac.dump());
    Json forged = journal;
    if (mac.is_null()) forged[0].erase("mac");
    else forged[0]["mac"] = mac;
    fixture::write_file(journal_path(repo), forged.dump());
    const std::string before = repo_state(repo);
    const auto history = GitEngine::get_undo_history(repo.str());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].received);
    EXPECT_FALSE(history[0].undoable);
    OpResult r = GitEngine::undo(repo.str(), history[0].id);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("came with the repository"), std::string::npos) << r.message;
    EXPECT_EQ(repo_state(repo), before);
  }
  // Signed as this user's again, it is undone: the refusal was the signature's.
  fixture::write_file(journal_path(repo), journal.dump());
  ASSERT_TRUE(undo_newest(repo).ok);
  EXPECT_TRUE(repo.git({"rev-parse", "-q", "--verify", "refs/heads/topic"}, false).success);
}

// The journal keeps the newest 200 changes, and a change's long lists (a discard of thousands of
// files) only in part, so it stays small whatever is done.
TEST(Undo, TheJournalIsCapped) {
  Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  std::vector<std::string> many;
  for (int i = 0; i < 5000; ++i) many.push_back("folder/a file with a long name number " + std::to_string(i) + ".txt");
  for (int i = 0; i < 205; ++i) {
    ChangeRecording recording = begin_change(repo.str(), "discard_files", {{"files", many}});
    EXPECT_EQ(finish_change(recording, true), "");
  }
  EXPECT_EQ(GitEngine::get_undo_history(repo.str()).size(), 200u);
  EXPECT_LT(std::filesystem::file_size(journal_path(repo)), 4u << 20);
  const Json journal = Json::parse(fixture::read_file(journal_path(repo)));
  EXPECT_EQ(journal.back()["args"]["files_count"], 5000);
}

// The signature's digest against the published test vectors (FIPS 180-4, RFC 4231), including
// a message longer than one block and a key longer than one.
TEST(Undo, SignaturesAreHmacSha256) {
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hmac_sha256_hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hmac_sha256_hex(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// A change that changed nothing answers so and is not listed: Undo then takes back the change
// before it, and never acts on what came before (a stash with nothing to stash used to be
// listed, and its undo popped the user's older entry).
TEST(Undo, AChangeThatChangedNothingIsNotListed) {
  struct Case {
    std::string name, action;
    Json args;
    std::function<OpResult(const Repo&)> run;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"stash with nothing to stash", "stash", {{"message", "wip"}},
       [](const Repo& r) { return GitEngine::stash_save(r.str(), "wip"); }, "nothing_to_stash"},
      {"stash of a file without changes", "stash", {{"files", {"b.txt"}}},
       [](const Repo& r) { return GitEngine::stash_save(r.str(), "", std::vector<std::string>{"b.txt"}); },
       "nothing_to_stash"},
      {"checkout of the current branch", "checkout_branch", {{"branch_name", "main"}},
       [](const Repo& r) { return GitEngine::checkout_branch(r.str(), "main"); }, ""},
      {"mixed reset to where the branch is", "reset_branch", {{"target_sha", "HEAD"}, {"reset_type", "--mixed"}},
       [](const Repo& r) { return GitEngine::reset_branch(r.str(), "HEAD", ResetMode::Mixed); }, ""},
      {"soft reset to where the branch is", "reset_branch", {{"target_sha", "HEAD"}, {"reset_type", "--soft"}},
       [](const Repo& r) { return GitEngine::reset_branch(r.str(), "HEAD", ResetMode::Soft); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Repo repo;
    two_branches(repo);
    repo.write("a.txt", "older stash\n");
    repo.git({"stash", "-q"});  // the user's own entry, made before
    ASSERT_TRUE(recorded(repo, "create_tag", {{"name", "v1"}, {"sha", "HEAD"}},
                         [&] { return GitEngine::create_tag(repo.str(), "v1", "HEAD", ""); }).ok);
    const size_t listed = GitEngine::get_undo_history(repo.str()).size();
    const std::string stash = repo.git({"stash", "list", "--format=%H"}).out;

    OpResult r = recorded(repo, c.action, c.args, [&] { return c.run(repo); });
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.outcome, c.outcome) << r.message;
    EXPECT_EQ(GitEngine::get_undo_history(repo.str()).size(), listed);

    ASSERT_TRUE(undo_newest(repo).ok);
    EXPECT_FALSE(repo.git({"rev-parse", "-q", "--verify", "refs/tags/v1"}, false).success) << "the tag was undone";
    EXPECT_EQ(repo.git({"stash", "list", "--format=%H"}).out, stash);
    EXPECT_EQ(repo.read("a.txt"), "second\n");
  }
}

// Undo first checks the repository still holds what the change made, and otherwise refuses and
// changes nothing; work staged after a reset is never taken out of the index.
TEST(Undo, RefusesWhenWhatTheChangeMadeIsGoneOrWorkWasStagedSince) {
  struct Case {
    std::string name;
    std::function<void(Repo&)> setup;
    std::string action;
    Json args;
    std::function<OpResult(const Repo&)> run;
    std::function<void(Repo&)> since;
  };
  const std::vector<Case> cases = {
      {"the stash entry popped and another stashed outside",
       [](Repo& r) { two_branches(r); r.write("a.txt", "mine\n"); },
       "stash", {{"message", "wip"}}, [](const Repo& r) { return GitEngine::stash_save(r.str(), "wip"); },
       [](Repo& r) { r.git({"stash", "pop", "-q"}); r.git({"stash", "-q"}); }},
      {"a dropped entry stored again outside",
       [](Repo& r) { two_branches(r); r.write("a.txt", "mine\n"); r.git({"stash", "-q"}); r.git({"tag", "kept", "stash@{0}"}); },
       "stash_drop", {{"ref", "stash@{0}"}}, [](const Repo& r) { return GitEngine::stash_drop(r.str(), "stash@{0}"); },
       [](Repo& r) { r.git({"stash", "store", "-m", "again", trim(r.git({"rev-parse", "kept"}).out)}); }},
      {"work staged after a mixed reset", two_branches,
       "reset_branch", {{"target_sha", "HEAD~1"}, {"reset_type", "--mixed"}},
       [](const Repo& r) { return GitEngine::reset_branch(r.str(), "HEAD~1", ResetMode::Mixed); },
       [](Repo& r) { r.write("b.txt", "staged version\n"); r.git({"add", "b.txt"}); r.write("b.txt", "later edit\n"); }},
      {"work staged after a merge", two_branches,
       "merge_branch", {{"source_branch", "topic"}, {"option", "--no-ff"}},
       [](const Repo& r) { return GitEngine::merge_branch(r.str(), "topic", MergeOption::NoFastForward); },
       [](Repo& r) { r.write("b.txt", "staged version\n"); r.git({"add", "b.txt"}); r.write("b.txt", "later edit\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Repo repo;
    c.setup(repo);
    ASSERT_TRUE(recorded(repo, c.action, c.args, [&] { return c.run(repo); }).ok);
    c.since(repo);
    const std::string now = repo_state(repo);
    OpResult r = undo_newest(repo);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("Nothing was undone."), std::string::npos) << r.message;
    EXPECT_EQ(repo_state(repo), now);
  }
}

// Once the staged work is out of the way, the reset is undone and the files keep every edit.
TEST(Undo, AMixedResetIsUndoneOnceNothingIsStagedAndKeepsTheFiles) {
  Repo repo;
  two_branches(repo);
  const std::string tip = repo.head();
  ASSERT_TRUE(recorded(repo, "reset_branch", {{"target_sha", "HEAD~1"}, {"reset_type", "--mixed"}},
                       [&] { return GitEngine::reset_branch(repo.str(), "HEAD~1", ResetMode::Mixed); }).ok);
  repo.write("b.txt", "staged\n");
  repo.git({"add", "b.txt"});
  EXPECT_FALSE(undo_newest(repo).ok);
  repo.git({"reset", "-q"});
  repo.write("b.txt", "edited after\n");
  ASSERT_TRUE(undo_newest(repo).ok);
  EXPECT_EQ(repo.head(), tip);
  EXPECT_EQ(repo.read("b.txt"), "edited after\n");
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}).out, "");
}
