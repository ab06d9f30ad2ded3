// Users keep all sorts of settings in their git configuration; none of them may change what a
// read operation returns.

#include <gtest/gtest.h>

#include <cstdlib>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using fixture::TempDir;

namespace {

// Points HOME at a folder of its own for the test's lifetime, with a .gitconfig that holds the
// test process's usual settings plus `extra`.
class ScopedHomeConfig {
 public:
  // The copy of HOME is taken before setenv replaces it, and old_home_ is declared ahead of home_,
  // so it is filled first.
  explicit ScopedHomeConfig(const std::string& extra) : old_home_(std::getenv("HOME")) {
    // git now looks for its user settings in the new folder only, so the old file's text is
    // carried over; otherwise the two sets of reads would differ by more than `extra`. `extra`
    // comes last because git lets the later of two values win for a single-valued key.
    const std::string base = fixture::read_file(utf8_path(old_home_) / ".gitconfig");
    fixture::write_file(home_.path() / ".gitconfig", base + extra);
    ::setenv("HOME", home_.str().c_str(), 1);
  }
  // The body runs before the members are destroyed, so HOME points back to the old folder before
  // home_ goes away.
  ~ScopedHomeConfig() { ::setenv("HOME", old_home_.c_str(), 1); }
  ScopedHomeConfig(const ScopedHomeConfig&) = delete;
  ScopedHomeConfig& operator=(const ScopedHomeConfig&) = delete;

 private:
  std::string old_home_;
  TempDir home_{"quorvel-user-home"};
};

// Results are kept as JSON so that two snapshots can be compared field by field with a readable
// difference on failure.
struct Snapshot {
  Json graph, rebase, status, details, merge_details, tree, sidebar;
  Json unstaged_diff, staged_diff, commit_diff, untracked_diff;
  std::string extracted;
};

// Depends on the HOME in force at the call, and on the state the test has built: branches topic
// and main, a staged staged.txt, an untracked new/u.txt, and a change of sub/f.txt in
// changed_commit.
Snapshot read_everything(const Repo& repo, const std::string& changed_commit, const std::string& merge) {
  Snapshot s;
  s.graph = to_json(GitEngine::commit_graph_entries(repo.str()).value());
  s.rebase = to_json(GitEngine::get_commits_for_rebase(repo.str(), "topic", "main").value());
  s.status = to_json(GitEngine::get_status_files(repo.str()).value());
  s.details = to_json(GitEngine::get_commit_details(repo.str(), changed_commit));
  s.merge_details = to_json(GitEngine::get_commit_details(repo.str(), merge));
  s.tree = to_json(GitEngine::commit_file_tree_entries(repo.str(), changed_commit).value());
  s.sidebar = to_json(GitEngine::get_sidebar_data(repo.str()).value());
  s.unstaged_diff = to_json(GitEngine::get_file_diff(repo.str(), "sub/f.txt").value());
  s.staged_diff = to_json(GitEngine::get_file_diff(repo.str(), "staged.txt", true).value());
  s.commit_diff = to_json(GitEngine::get_file_diff(repo.str(), "sub/f.txt", false, changed_commit).value());
  s.untracked_diff = to_json(GitEngine::get_file_diff(repo.str(), "new/u.txt").value());
  TempDir target;
  OpResult r = GitEngine::extract_files(repo.str(), changed_commit, {"sub/f.txt"}, target.str());
  // A failure becomes part of the string, so an extraction that fails under one configuration only
  // shows up as a difference, with its reason.
  s.extracted = r.ok ? fixture::read_file(target.path() / "sub" / "f.txt") : "failed: " + r.message;
  return s;
}

}  // namespace

TEST(UserConfig, HostileSettingsChangeNoResult) {
  TempDir tools;
  const fs::path noise = tools.path() / "noise.sh";
  fixture::write_file(noise, "#!/bin/sh\necho 'noise from a user tool'\n");
  // git can run the script only if it is executable.
  fs::permissions(noise, fs::perms::owner_all);

  Repo repo;
  repo.commit("first", {{"sub/f.txt", "1\n2\n3\n"}, {"staged.txt", "s\n"}, {"old name.txt", "rename\nme\n"},
                        {"tab\tname.txt", "t\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic work", {{"topic.txt", "t\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.write("sub/f.txt", "1\ntwo\n3\n");
  repo.git({"mv", "old name.txt", "sub/new name.txt"});
  // The non-ASCII subject gives i18n.logOutputEncoding something to change: ü is the bytes C3 BC
  // in UTF-8 but the single byte FC in ISO-8859-1.
  const std::string changed = repo.commit("change and rename: ünïcödé");
  repo.git({"merge", "-q", "--no-ff", "-m", "merge topic", "topic"});
  // Taken right after the merge, because the signed commit below moves HEAD on.
  const std::string merge = repo.head();
  repo.add_bare_origin();
  repo.git({"push", "-q", "origin", "main"});
  repo.git({"branch", "feature/login"});
  repo.git({"branch", "second"});
  repo.git({"tag", "v1"});
  // Column output shows only with several names to list, hence more than one branch and more than
  // one tag: v1 and v2 would share a line.
  repo.git({"tag", "v2"});
  repo.write("staged.txt", "stash me\n");
  // Stashing also puts staged.txt back to its committed text, which leaves the tracked files
  // unchanged for the steps below.
  repo.git({"stash", "push", "-q", "-m", "kept"});

  // A signed commit makes log.showSignature print its verdict into the log output.
  const fs::path key = tools.path() / "key";
  // If ssh-keygen exits with an error, the signed commit is left out and the test goes on with the
  // rest of the history. The signing settings are passed with -c, so they hold for that one
  // commit.
  if (run_process({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", utf8_string(key)}, std::nullopt,
                  std::string())
          .exit_code == 0)
    repo.git({"-c", "gpg.format=ssh", "-c", "user.signingkey=" + utf8_string(key), "commit", "-q", "-S",
              "--allow-empty", "-m", "signed"});

  repo.write("sub/f.txt", "1\ntwo\nthree\n");
  repo.write("staged.txt", "staged change\n");
  repo.git({"add", "staged.txt"});
  repo.write("new/u.txt", "untracked\n");
  repo.write("tab\tname.txt", "changed\n");

  const Snapshot plain = read_everything(repo, changed, merge);
  ASSERT_FALSE(plain.graph.empty());
  // The three are sub/f.txt, the file with a tab in its name, and the untracked new/u.txt.
  // staged.txt is not among them, since it was not touched after the add. With
  // status.showUntrackedFiles = no obeyed, the count would drop to two.
  ASSERT_EQ(plain.status["unstaged"].size(), 3u);

  ScopedHomeConfig config(
      "[color]\n\tui = always\n\tdiff = always\n\tstatus = always\n\tbranch = always\n"
      "[diff]\n\texternal = " + utf8_string(noise) + "\n\tnoprefix = true\n\tmnemonicPrefix = true\n"
      "\trelative = true\n"
      "[log]\n\tdecorate = full\n\tabbrevCommit = true\n\tshowSignature = true\n"
      "[status]\n\tbranch = true\n\tshort = true\n\tshowUntrackedFiles = no\n\trenames = false\n"
      "[core]\n\tpager = " + utf8_string(noise) + "\n"
      "[column]\n\tui = always\n"
      "[i18n]\n\tlogOutputEncoding = ISO-8859-1\n"
      "[format]\n\tpretty = oneline\n");
  // Proves that git really reads the new file; without this, the comparisons below could pass
  // because no setting was in force.
  ASSERT_EQ(trim(repo.git({"config", "diff.external"}).out), utf8_string(noise));

  // The repository is not changed between the two snapshots, so a difference points to the
  // settings.
  const Snapshot configured = read_everything(repo, changed, merge);
  EXPECT_EQ(configured.graph, plain.graph);
  EXPECT_EQ(configured.rebase, plain.rebase);
  EXPECT_EQ(configured.status, plain.status);
  EXPECT_EQ(configured.details, plain.details);
  EXPECT_EQ(configured.merge_details, plain.merge_details);
  EXPECT_EQ(configured.tree, plain.tree);
  EXPECT_EQ(configured.sidebar, plain.sidebar);
  EXPECT_EQ(configured.unstaged_diff, plain.unstaged_diff);
  EXPECT_EQ(configured.staged_diff, plain.staged_diff);
  EXPECT_EQ(configured.commit_diff, plain.commit_diff);
  EXPECT_EQ(configured.untracked_diff, plain.untracked_diff);
  EXPECT_EQ(configured.extracted, plain.extracted);
}

// Rename detection is each read's own choice: the user's diff.renames (off, or copies as well)
// and status.renames change no list of changed files, no comparison, no file history and no
// diff.
TEST(UserConfig, RenameSettingsChangeNoResult) {
  Repo repo;
  const std::string text = "one\ntwo\nthree\nfour\nfive\nsix\n";
  repo.commit("first", {{"a.txt", text}, {"old.txt", "alpha\nbeta\ngamma\ndelta\n"}});
  repo.git({"mv", "old.txt", "new.txt"});
  repo.write("a.txt", text + "seven\n");
  // With diff.renames = copies, git takes only files changed in the same commit as copy sources,
  // so a.txt has to change here too.
  repo.write("copy.txt", text);  // a copy of a.txt as it was, beside a change of a.txt
  repo.git({"add", "-A"});
  const std::string changed = repo.commit("rename and copy");
  repo.write("new.txt", "alpha\nbeta\ngamma\ndelta\nepsilon\n");
  // git mv moves the index entry with its committed text, so the rename is staged while the
  // epsilon line stays an unstaged change of newer.txt.
  repo.git({"mv", "new.txt", "newer.txt"});  // a staged rename in the status
  // Back to the text of changed~1, so the comparison with the work tree meets copy.txt beside an
  // unchanged a.txt.
  repo.write("a.txt", text);

  struct Reads {
    Json details, compare, compare_work, history, rename_diff, status;
  };
  // Captures by reference and runs git afresh on each call, so the same lambda serves the plain
  // reads and each setting.
  auto read = [&] {
    Reads r;
    r.details = to_json(GitEngine::get_commit_details(repo.str(), changed));
    r.compare = to_json(GitEngine::get_compare_files(repo.str(), changed + "~1", changed).value());
    r.compare_work = to_json(GitEngine::get_compare_files(repo.str(), changed + "~1", std::nullopt).value());
    r.history = to_json(GitEngine::get_file_history(repo.str(), "new.txt").value());
    r.rename_diff = to_json(GitEngine::get_file_diff(repo.str(), "new.txt", false, changed).value());
    r.status = to_json(GitEngine::get_status_files(repo.str()).value());
    return r;
  };
  const Reads plain = read();
  // The plain reads are git's default: the rename found, no copy.
  ASSERT_NE(plain.details.dump().find("old.txt"), std::string::npos) << plain.details;
  ASSERT_NE(plain.details.dump().find(R"("status":"R")"), std::string::npos) << plain.details;
  // A baseline without copies is what lets the loop notice `copies`: copy.txt would turn from an
  // added file into a C entry.
  ASSERT_EQ(plain.details.dump().find(R"("status":"C")"), std::string::npos) << plain.details;

  // status.renames falls back to diff.renames when unset, so the keys are tried alone and, in the
  // last case, with different values.
  for (const char* setting : {"[diff]\n\trenames = false\n", "[diff]\n\trenames = copies\n",
                              "[status]\n\trenames = false\n", "[status]\n\trenames = copies\n",
                              "[diff]\n\trenames = copies\n[status]\n\trenames = true\n"}) {
    SCOPED_TRACE(setting);
    // Destroyed at the end of each pass, so the next one starts from the original HOME and
    // settings never pile up.
    ScopedHomeConfig config(setting);
    const Reads configured = read();
    EXPECT_EQ(configured.details, plain.details);
    EXPECT_EQ(configured.compare, plain.compare);
    EXPECT_EQ(configured.compare_work, plain.compare_work);
    EXPECT_EQ(configured.history, plain.history);
    EXPECT_EQ(configured.rename_diff, plain.rename_diff);
    EXPECT_EQ(configured.status, plain.status);
  }
}
