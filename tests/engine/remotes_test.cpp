// Remote operations against bare repositories in temporary folders (file paths, no network).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "git_engine.hpp"
#include "repo_fixture.hpp"
#include "repository_state.hpp"
#include "scoped_env.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using fixture::TempDir;

namespace {

// A plain substring search, case included.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Works for a bare repository as well as a work tree. The output ends in a newline, which is
// trimmed so that results compare equal to stored shas.
std::string rev(const std::string& dir, const std::string& what) {
  return trim(fixture::git(dir, {"rev-parse", what}).out);
}

// A second clone of the same origin, standing for a colleague who pushes too.
struct Colleague {
  // Must stay declared before work, since members are initialised in this order and work is built
  // from this folder's path.
  TempDir dir{"quorvel-colleague"};
  std::string work;
  explicit Colleague(const std::string& origin) : work(utf8_string(dir.path() / "work")) {
    fixture::git(dir.str(), {"clone", "-q", origin, work});
  }
  // Commits everything in the clone and pushes HEAD, which git sends to the branch of the same
  // name, so it follows whichever branch is checked out. Returns the new commit's sha, for
  // checking where the remote ended up.
  std::string push_commit(const std::string& file, const std::string& content) {
    fixture::write_file(utf8_path(work) / file, content);
    fixture::git(work, {"add", "-A"});
    fixture::git(work, {"commit", "-q", "-m", "colleague: " + file});
    fixture::git(work, {"push", "-q", "origin", "HEAD"});
    return rev(work, "HEAD");
  }
};

class Remotes : public ::testing::Test {
 protected:
  Repo repo;
  // Declared after repo because its initialiser calls it. It holds the path of the bare
  // repository, which the tests read directly to see what really arrived.
  std::string origin = repo.add_bare_origin();
};

}  // namespace

TEST_F(Remotes, FirstPushSetsTheUpstreamAndLaterPushesUseIt) {
  repo.commit("one", {{"a.txt", "1\n"}});
  OpResult first = GitEngine::push_repo(repo.str());
  ASSERT_TRUE(first.ok) << first.message;
  // Asks the bare repository itself, not our origin/main, so it shows what the push did on the
  // other side.
  EXPECT_EQ(rev(origin, "main"), repo.head());
  EXPECT_EQ(trim(repo.git({"rev-parse", "--abbrev-ref", "main@{upstream}"}).out), "origin/main");

  repo.commit("two", {{"a.txt", "2\n"}});
  OpResult second = GitEngine::push_repo(repo.str());
  ASSERT_TRUE(second.ok) << second.message;
  EXPECT_EQ(rev(origin, "main"), repo.head());
}

TEST_F(Remotes, ForcedPushReplacesAnAmendedCommitOnANewBranch) {
  repo.commit("one", {{"a.txt", "1\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic", {{"b.txt", "1\n"}});
  ASSERT_TRUE(GitEngine::push_repo(repo.str(), true).ok);  // no upstream yet: the lease form sets it
  // The amended commit replaces the pushed one instead of following it, so the plain push below is
  // no fast-forward and must fail.
  repo.git({"commit", "-q", "--amend", "-m", "topic, amended"});
  EXPECT_FALSE(GitEngine::push_repo(repo.str()).ok);
  // The lease holds because nobody else has pushed to topic since our last push.
  OpResult forced = GitEngine::push_repo(repo.str(), true);
  ASSERT_TRUE(forced.ok) << forced.message;
  EXPECT_EQ(rev(origin, "topic"), repo.head());
}

TEST_F(Remotes, RejectedPushIsReportedWithGitsTextAndNotRetried) {
  repo.commit("one", {{"a.txt", "1\n"}});
  ASSERT_TRUE(GitEngine::push_repo(repo.str()).ok);
  Colleague colleague(origin);
  // Pushed after our own push and not fetched by us, so the next commit is built on an outdated
  // main.
  const std::string theirs = colleague.push_commit("b.txt", "theirs\n");
  repo.commit("mine", {{"c.txt", "mine\n"}});

  OpResult r = GitEngine::push_repo(repo.str());
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(contains(r.message, "rejected")) << r.message;
  // The colleague's commit is still the tip, so the rejected push was not repeated in a forced
  // form.
  EXPECT_EQ(rev(origin, "main"), theirs);
}

// A received repository's push settings would have a plain Push delete or overwrite other
// people's branches (and answer success). Push sends the current branch to its upstream or, the
// first time, to its own name, whatever the remote's configuration says; the other branches on
// the bare remote stay as they were.
TEST_F(Remotes, PushSendsOnlyTheBranchWhateverTheRemotesPushSettingsSay) {
  struct Case {
    std::string what;
    std::vector<std::vector<std::string>> config;  // `git config` arguments in the pushing repository
  } cases[] = {
      {"a refspec that deletes a colleague's branch", {{"remote.origin.push", ":refs/heads/colleague"}}},
      {"a forced refspec over a colleague's branch", {{"remote.origin.push", "+refs/heads/main:refs/heads/colleague"}}},
      {"a forced refspec for every branch", {{"remote.origin.push", "+refs/heads/*:refs/heads/*"}}},
      {"a mirror remote", {{"remote.origin.mirror", "true"}}},
      {"matching branches", {{"push.default", "matching"}}},
  };
  // The settings are ignored whether or not the user trusts the repository: they name no
  // program, and a plain Push is not the user choosing them.
  for (const Case& c : cases)
  for (const bool trusted : {false, true}) {
    SCOPED_TRACE(c.what + (trusted ? ", trusted" : ", not trusted"));
    Repo mine;
    const std::string bare = mine.add_bare_origin();
    ASSERT_TRUE(GitEngine::set_repository_trust(mine.str(), trusted).ok);
    mine.commit("one", {{"a.txt", "1\n"}});
    // A branch the remote also gets. Both sides move it on separately below, so a push that
    // touches more than the current branch would show.
    mine.git({"branch", "stale"});
    mine.git({"push", "-q", "origin", "main", "stale"});
    Colleague colleague(bare);
    colleague.push_commit("c.txt", "c\n");  // main moves on: theirs
    fixture::git(colleague.work, {"checkout", "-q", "-b", "colleague"});
    const std::string theirs = colleague.push_commit("d.txt", "d\n");
    fixture::git(colleague.work, {"push", "-q", "origin", "HEAD:stale"});  // stale moves on too
    // Lists each ref of the bare remote with its commit. Taken before and after the pushes, it
    // shows any ref that was added, moved or removed.
    const auto remote_refs = [&] { return fixture::git(bare, {"for-each-ref", "--format=%(refname) %(objectname)"}).out; };

    // First push of a new branch, then a later one to its upstream.
    mine.git({"checkout", "-q", "-b", "topic"});
    mine.commit("topic", {{"t.txt", "t\n"}});
    mine.git({"branch", "-f", "stale", "topic"});  // a local branch that differs from the remote's
    // Set only now, because the pushes made with plain git above would be affected by these
    // settings; a mirror remote, for one, does not go together with named refspecs.
    for (const auto& args : c.config) mine.git({"config", args[0], args[1]});
    const std::string before = remote_refs();
    OpResult first = GitEngine::push_repo(mine.str());
    ASSERT_TRUE(first.ok) << first.message;
    // The outcome tells a first push, which also records the upstream, from a later one.
    EXPECT_EQ(first.outcome, outcome::kUpstreamSet);
    mine.commit("topic 2", {{"t.txt", "t2\n"}});
    OpResult later = GitEngine::push_repo(mine.str());
    ASSERT_TRUE(later.ok) << later.message;
    EXPECT_EQ(trim(mine.git({"rev-parse", "--abbrev-ref", "topic@{upstream}"}).out), "origin/topic");

    // Exactly one ref changed on the remote: topic, now at our commit.
    std::string expected = before + "refs/heads/topic " + mine.head() + "\n";
    // The pieces are views, so the texts they point into need to outlive them. That is why the
    // second listing is kept in a named string and not split from a temporary.
    std::vector<std::string_view> want = split_lines(expected), got_lines;
    const std::string after = remote_refs();
    got_lines = split_lines(after);
    // Git lists refs by name, while the topic line was simply added at the end of the expected
    // text, so both lists are sorted before they are compared.
    std::sort(want.begin(), want.end());
    std::sort(got_lines.begin(), got_lines.end());
    EXPECT_EQ(got_lines, want) << after;
    EXPECT_EQ(rev(bare, "colleague"), theirs);
    // A forced push would have moved it, a mirror push removed it.
    EXPECT_EQ(rev(bare, "stale"), trim(fixture::git(colleague.work, {"rev-parse", "HEAD"}).out));
  }
}

// A branch that tracks a remote branch of another name (created from origin/main) is not pushed
// onto that branch unless the user's push.default says so, as with git itself.
TEST_F(Remotes, PushToAnUpstreamOfAnotherNameOnlyWhenPushDefaultSaysUpstream) {
  repo.commit("one", {{"a.txt", "1\n"}});
  ASSERT_TRUE(GitEngine::push_repo(repo.str()).ok);
  const std::string main_there = rev(origin, "main");
  // The new branch is called feature but its upstream is origin/main, the case in which a plain
  // push could land on main.
  repo.git({"checkout", "-q", "-b", "feature", "--track", "origin/main"});
  repo.commit("feature", {{"f.txt", "f\n"}});
  OpResult refused = GitEngine::push_repo(repo.str());
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(contains(refused.message, "origin/main")) << refused.message;
  EXPECT_EQ(rev(origin, "main"), main_there);
  // The refusal must not fall back to creating feature on the remote either. The false lets this
  // git command fail without failing the fixture.
  EXPECT_FALSE(fixture::git(origin, {"rev-parse", "--verify", "-q", "feature"}, false).success);

  // With this setting the user has asked for pushes to go to the upstream, whatever its name.
  repo.git({"config", "push.default", "upstream"});
  OpResult pushed = GitEngine::push_repo(repo.str());
  ASSERT_TRUE(pushed.ok) << pushed.message;
  EXPECT_EQ(rev(origin, "main"), repo.head());

  // Now the branch goes to its own name. The last check shows that main stayed where the push
  // before had put it.
  repo.git({"config", "push.default", "current"});
  repo.commit("feature 2", {{"f.txt", "f2\n"}});
  ASSERT_TRUE(GitEngine::push_repo(repo.str()).ok);
  EXPECT_EQ(rev(origin, "feature"), repo.head());
  EXPECT_NE(rev(origin, "main"), repo.head());
}

TEST_F(Remotes, PushOnADetachedHeadSaysThereIsNoBranch) {
  repo.commit("one", {{"a.txt", "1\n"}});
  // HEAD now names a commit and no branch, so there is no name to push to.
  repo.git({"checkout", "-q", "--detach"});
  OpResult r = GitEngine::push_repo(repo.str());
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(contains(r.message, "not on a branch")) << r.message;
  // Nothing was pushed before, so an empty list means that the refused push created no ref at all.
  EXPECT_EQ(trim(fixture::git(origin, {"for-each-ref"}).out), "");
}

TEST_F(Remotes, FetchAndPullBringTheColleaguesCommit) {
  repo.commit("one", {{"a.txt", "1\n"}});
  ASSERT_TRUE(GitEngine::push_repo(repo.str()).ok);
  Colleague colleague(origin);
  // Our repository has no commits of its own beyond the shared one, so the pull below can simply
  // move forward to this commit.
  const std::string theirs = colleague.push_commit("b.txt", "theirs\n");

  OpResult fetched = GitEngine::fetch_repo(repo.str());
  ASSERT_TRUE(fetched.ok) << fetched.message;
  // A fetch updates only the remote-tracking branch; our own branch stays until the pull.
  EXPECT_EQ(rev(repo.str(), "origin/main"), theirs);
  EXPECT_NE(repo.head(), theirs);

  OpResult pulled = GitEngine::pull_repo(repo.str());
  ASSERT_TRUE(pulled.ok) << pulled.message;
  EXPECT_EQ(repo.head(), theirs);
  EXPECT_EQ(repo.read("b.txt"), "theirs\n");
}

TEST_F(Remotes, PullWithoutUpstreamFailsWithGitsText) {
  repo.commit("one", {{"a.txt", "1\n"}});
  // A remote exists, but nothing was pushed, so main has no upstream to pull from.
  OpResult r = GitEngine::pull_repo(repo.str());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(trim(r.message), "");
}

TEST_F(Remotes, CloneCreatesAMissingParentFolder) {
  repo.commit("one", {{"a.txt", "1\n"}});
  ASSERT_TRUE(GitEngine::push_repo(repo.str()).ok);
  TempDir base;
  // Two levels are missing, so creating only the last folder would not be enough.
  const fs::path parent = base.path() / "not" / "there";
  CloneResult r = GitEngine::clone_repo(origin, utf8_string(parent), "copy");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.cloned_path, utf8_string(parent / "copy"));
  // The file's content shows that the work tree was checked out, not just that the folder exists.
  EXPECT_EQ(fixture::read_file(parent / "copy" / "a.txt"), "1\n");
}

// A clone that fails takes away the folders it made for itself, and only those: a folder that
// was there before, with whatever it holds, stays.
TEST_F(Remotes, AFailedCloneRemovesTheParentFoldersItMadeAndNothingElse) {
  // Each case gives what stood under the base folder first and which folders must be left after
  // the failed clone. For the parent a/b/c with only a there before, b and c have to go and a has
  // to stay.
  struct Case {
    std::string what;
    std::string parent;                // under the base folder
    std::vector<std::string> before;   // files there before, under the base folder
    std::vector<std::string> remain;   // folders under the base folder afterwards
  } cases[] = {
      {"three new levels", "a/b/c", {}, {}},
      {"one level was there, empty", "a/b/c", {}, {"a"}},
      {"one level was there, with a file", "a/b/c", {"a/keep.txt"}, {"a"}},
      {"the parent itself was there", "a/b", {"a/b/keep.txt"}, {"a", "a/b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir base;
    for (const auto& file : c.before) fixture::write_file(base.path() / file, "x\n");
    // The before list names files only, and a folder without any has to be made by hand. It checks
    // that a folder is kept because it was there, not because it holds something.
    if (c.what == "one level was there, empty") fs::create_directory(base.path() / "a");
    // The source does not exist, so the clone fails after its parent folders were needed.
    CloneResult r = GitEngine::clone_repo(utf8_string(base.path() / "no-such-origin"), utf8_string(base.path() / c.parent),
                                          "copy");
    EXPECT_FALSE(r.ok);
    std::vector<std::string> folders;
    // Collects paths relative to the base folder, at any depth. They are sorted because directory
    // iteration has no fixed order.
    for (const auto& entry : fs::recursive_directory_iterator(base.path()))
      if (entry.is_directory()) folders.push_back(utf8_string(entry.path().lexically_relative(base.path())));
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, c.remain);
    // The files that were there must keep their content as well.
    for (const auto& file : c.before) EXPECT_EQ(fixture::read_file(base.path() / file), "x\n");
  }
}

TEST_F(Remotes, CloneReportsAParentFolderThatCannotBeMade) {
  TempDir base;
  // A plain file stands where a folder is needed, so "sub" cannot be created below it.
  fixture::write_file(base.path() / "file", "x");
  CloneResult r = GitEngine::clone_repo(origin, utf8_string(base.path() / "file" / "sub"), "copy");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(starts_with(r.message, "Could not create parent directory: ")) << r.message;
  // With no parent folder there is no destination to report, so the path stays empty.
  EXPECT_EQ(r.cloned_path, "");
}

TEST_F(Remotes, ConnectionTestReachableAndNot) {
  repo.commit("one");
  ASSERT_TRUE(GitEngine::push_repo(repo.str()).ok);
  OpResult ok = GitEngine::test_connection(origin);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.message, "Connection successful");

  TempDir base;
  OpResult missing = GitEngine::test_connection(utf8_string(base.path() / "no-such-repo"));
  EXPECT_FALSE(missing.ok);
  // The message names the address that was tried, so a user can see what was wrong with it.
  EXPECT_TRUE(contains(missing.message, "no-such-repo")) << missing.message;
}

TEST_F(Remotes, AnAddressThatLooksLikeAnOptionIsOnlyEverAnAddress) {
  TempDir base;
  const fs::path marker = base.path() / "marker";
  // If git took this for an option, it would run touch as the program on the other side and the
  // marker file would appear. Its absence at the end is the real check here.
  const std::string address = "--upload-pack=touch " + utf8_string(marker);

  OpResult tested = GitEngine::test_connection(address);
  EXPECT_FALSE(tested.ok);
  CloneResult cloned = GitEngine::clone_repo(address, base.str(), "copy");
  EXPECT_FALSE(cloned.ok);
  // The intended destination is reported even though this clone failed, unlike when the parent
  // folder cannot be made.
  EXPECT_EQ(cloned.cloned_path, utf8_string(base.path() / "copy"));
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(Remotes, GitNeverPromptsOnATerminalForCredentials) {
  repo.commit("one");
  ASSERT_TRUE(GitEngine::push_repo(repo.str()).ok);
  // Removes the variable from the test's own environment for this scope, so the value seen below
  // can only have been set by the engine.
  fixture::ScopedEnv prompt("GIT_TERMINAL_PROMPT", std::nullopt);
  // The program git starts on the other side shows what the environment of our run held.
  TempDir base;
  const fs::path seen = base.path() / "seen";
  // The wrapper writes down the variable and then becomes the real git-upload-pack, so the fetch
  // still works.
  repo.git({"config", "remote.origin.uploadpack",
            "echo \"$GIT_TERMINAL_PROMPT\" >'" + utf8_string(seen) + "'; exec git-upload-pack"});
  // The repository's own upload-pack program runs only once the user trusts the repository.
  ASSERT_TRUE(GitEngine::set_repository_trust(repo.str(), true).ok);
  OpResult r = GitEngine::fetch_repo(repo.str());
  ASSERT_TRUE(r.ok) << r.message;
  // A value of 0 tells git to fail instead of asking for a name or password on the terminal.
  EXPECT_EQ(fixture::read_file(seen), "0\n");
}

TEST_F(Remotes, CloneIntoARelativeParentLandsThere) {
  repo.commit("one", {{"a.txt", "1\n"}});
  ASSERT_TRUE(GitEngine::push_repo(repo.str()).ok);
  TempDir base;
  // The working directory belongs to the whole process. It is put back before the first assertion,
  // as a failing ASSERT leaves the function at once and later tests would run in the wrong folder.
  const fs::path previous = fs::current_path();
  fs::current_path(base.path());
  CloneResult r = GitEngine::clone_repo(origin, "parent", "copy");
  fs::current_path(previous);
  ASSERT_TRUE(r.ok) << r.message;
  // The path comes back relative, just as the parent was given.
  EXPECT_EQ(r.cloned_path, utf8_string(fs::path("parent") / "copy"));
  EXPECT_TRUE(fs::exists(base.path() / "parent" / "copy" / "a.txt"));
}

namespace {

// main pushed once, then three commits of ours and one of a colleague's: 3 ahead, 1 behind.
struct Diverged : Remotes {
  std::string theirs;
  // The order matters: base must be on the remote before the colleague clones it, and our three
  // commits must come after that. A fatal failure here keeps the test body from running.
  void SetUp() override {
    repo.commit("base", {{"a.txt", "1\n"}});
    ASSERT_TRUE(GitEngine::push_repo(repo.str()).ok);
    Colleague colleague(origin);
    theirs = colleague.push_commit("theirs.txt", "theirs\n");
    for (const char* name : {"m1.txt", "m2.txt", "m3.txt"}) repo.commit(name, {{name, "mine\n"}});
    // Ahead and behind are counted against origin/main as last fetched, so without this fetch the
    // colleague's commit would not be counted.
    ASSERT_TRUE(GitEngine::fetch_repo(repo.str()).ok);
  }
  // Git answers through the exit status, hence the call that may fail.
  bool is_ancestor(const std::string& commit, const std::string& of) {
    return repo.git({"merge-base", "--is-ancestor", commit, of}, false).success;
  }
};

}  // namespace

TEST_F(Diverged, RepoInfoAndSidePanelShowAheadAndBehind) {
  RepoInfo info = GitEngine::get_repo_info(repo.str());
  EXPECT_EQ(info.upstream, std::optional<std::string>("origin/main"));
  EXPECT_EQ(info.ahead, 3);
  EXPECT_EQ(info.behind, 1);
  const Json json = to_json(info);
  // The JSON form must carry the same three values as the struct.
  EXPECT_EQ(json["upstream"], "origin/main");
  EXPECT_EQ(json["ahead"], 3);
  EXPECT_EQ(json["behind"], 1);

  repo.git({"branch", "local-only"});
  SidebarData data = GitEngine::get_sidebar_data(repo.str()).value();
  ASSERT_EQ(data.branches.size(), 2u);
  // Picks the entries by name, so the test does not depend on the order in which branches are
  // listed.
  const BranchEntry& local = data.branches[0].name == "local-only" ? data.branches[0] : data.branches[1];
  const BranchEntry& main = data.branches[0].name == "main" ? data.branches[0] : data.branches[1];
  EXPECT_EQ(main.upstream, std::optional<std::string>("origin/main"));
  EXPECT_EQ(main.ahead, 3);
  EXPECT_EQ(main.behind, 1);
  EXPECT_TRUE(main.is_current);
  // A branch that tracks nothing has no upstream at all, rather than an empty name.
  EXPECT_EQ(local.upstream, std::nullopt);
  EXPECT_EQ(local.ahead, 0);
  // Uses the same test for the index as above, since the JSON array keeps the order of the
  // struct's list.
  const Json entry = to_json(data)["branches"][data.branches[0].name == "main" ? 0 : 1];
  EXPECT_EQ(entry.dump(), R"({"name":"main","is_current":true,"upstream":"origin/main","ahead":3,"behind":1})");
}

TEST(RepoInfoUpstream, NoUpstreamMeansNullAndZeroCounts) {
  Repo repo;
  repo.commit("one");
  RepoInfo info = GitEngine::get_repo_info(repo.str());
  EXPECT_EQ(info.upstream, std::nullopt);
  EXPECT_EQ(info.ahead, 0);
  EXPECT_EQ(info.behind, 0);
  // The key is present with null, so a reader can tell that there is no upstream.
  EXPECT_TRUE(to_json(info)["upstream"].is_null());
}

TEST_F(Diverged, EachPullModeOnADivergedBranch) {
  const std::string mine = repo.head();
  {
    // Both sides have commits of their own, so a fast-forward is impossible and the branch must
    // not move.
    OpResult r = GitEngine::pull_with(repo.str(), PullMode::FastForwardOnly);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(repo.head(), mine);
  }
  {
    OpResult r = GitEngine::pull_with(repo.str(), PullMode::Merge);
    ASSERT_TRUE(r.ok) << r.message;
    // The line holds the commit and its parents, each 40 hex digits and one space or newline. With
    // two parents that makes 3 * 41 = 123 characters; an ordinary commit would give 82.
    EXPECT_EQ(repo.git({"rev-list", "--parents", "-n1", "HEAD"}).out.size(), 3 * 41u);  // a merge commit
    EXPECT_TRUE(is_ancestor(theirs, "HEAD"));
    EXPECT_EQ(rev(repo.str(), "backup/main"), mine);
  }
  // Undoes the merge, so that the rebase starts from the same diverged state.
  repo.git({"reset", "-q", "--hard", mine});
  {
    OpResult r = GitEngine::pull_with(repo.str(), PullMode::Rebase);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(rev(repo.str(), "HEAD~3"), theirs);  // ours replayed on top of theirs, no merge
    EXPECT_EQ(rev(repo.str(), "backup/main"), mine);
    // The three replayed commits are still not on the remote, while the colleague's commit is now
    // part of our history: 3 ahead, 0 behind.
    EXPECT_EQ(GitEngine::get_repo_info(repo.str()).ahead, 3);
    EXPECT_EQ(GitEngine::get_repo_info(repo.str()).behind, 0);
  }
}

// A way to pull is one of PullMode's values: text such as "--upload-pack=x" cannot reach git.
static_assert(!std::is_invocable_v<decltype(&GitEngine::pull_with), const std::string&, std::string, bool>);

TEST_F(Diverged, MergeModeWinsOverAConfiguredFastForwardOnly) {
  // On its own this setting makes git refuse to pull a diverged branch. The mode chosen for one
  // pull has to override it.
  repo.git({"config", "pull.ff", "only"});
  EXPECT_EQ(GitEngine::get_pull_default(repo.str()), std::optional<std::string>("ff-only"));
  OpResult r = GitEngine::pull_with(repo.str(), PullMode::Merge);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(is_ancestor(theirs, "HEAD"));
}

TEST_F(Diverged, RejectedPushSaysTheRemoteHasCommitsThisBranchLacks) {
  OpResult r = GitEngine::push_repo(repo.str());
  EXPECT_FALSE(r.ok);
  // The reason is given as a fixed outcome with its own sentence, so callers need not search git's
  // text for it.
  EXPECT_EQ(r.outcome, outcome::kRemoteAhead) << r.message;
  EXPECT_EQ(r.sentence, kRemoteAheadMessage) << r.message;
  EXPECT_EQ(rev(origin, "main"), theirs);
}

TEST(PullDefault, FromTheUsersConfiguration) {
  Repo repo;
  repo.commit("one");
  EXPECT_EQ(GitEngine::get_pull_default(repo.str()), std::nullopt);
  // Each case pairs the settings to write with the expected answer. In the last one both keys are
  // set, and the rebase wins over fast-forward only, as it does in git.
  const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>> cases = {
      {{{"pull.rebase", "true"}}, "rebase"},
      {{{"pull.rebase", "merges"}}, "rebase"},
      {{{"pull.rebase", "false"}}, "merge"},
      {{{"pull.ff", "only"}}, "ff-only"},
      {{{"pull.ff", "false"}}, "merge"},
      {{{"pull.ff", "only"}, {"pull.rebase", "true"}}, "rebase"},
  };
  for (const auto& [settings, expected] : cases) {
    // Clears what the case before left behind. Unsetting a key that is not there makes git fail,
    // so failure is allowed.
    repo.git({"config", "--unset-all", "pull.rebase"}, false);
    repo.git({"config", "--unset-all", "pull.ff"}, false);
    for (const auto& [key, value] : settings) repo.git({"config", key, value});
    EXPECT_EQ(GitEngine::get_pull_default(repo.str()), std::optional<std::string>(expected)) << expected;
  }
}

TEST(NoRemote, FetchAndPullSaySo) {
  Repo repo;
  repo.commit("one");
  // A fetch and both kinds of pull must give the same plain reason when the repository has no
  // remote.
  for (const OpResult& r : {GitEngine::fetch_repo(repo.str()), GitEngine::pull_repo(repo.str()),
                            GitEngine::pull_with(repo.str(), PullMode::Rebase)}) {
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(contains(r.message, "no remote")) << r.message;
  }
}

TEST_F(Remotes, AddRenameRemoveARemoteAndSetAnUpstream) {
  repo.commit("one", {{"a.txt", "1\n"}});
  ASSERT_TRUE(GitEngine::push_repo(repo.str()).ok);
  TempDir other;
  // An empty bare repository, which serves as the second remote.
  fixture::git(other.str(), {"init", "-q", "--bare"});

  ASSERT_TRUE(GitEngine::add_remote(repo.str(), "mirror", other.str()).ok);
  EXPECT_EQ(trim(repo.git({"remote", "get-url", "mirror"}).out), other.str());
  // The upstream is still origin/main, so adding a second remote does not change where a push
  // goes.
  ASSERT_TRUE(GitEngine::push_repo(repo.str()).ok);
  repo.git({"push", "-q", "mirror", "main"});
  // Makes sure that mirror/main is known here as a remote-tracking branch before it is chosen as
  // the upstream.
  repo.git({"fetch", "-q", "mirror"});
  ASSERT_TRUE(GitEngine::set_upstream(repo.str(), "main", "mirror/main").ok);
  EXPECT_EQ(GitEngine::get_repo_info(repo.str()).upstream, std::optional<std::string>("mirror/main"));

  ASSERT_TRUE(GitEngine::rename_remote(repo.str(), "mirror", "backup-site").ok);
  // Renaming a remote carries along the branches that track it, so main is not left with an
  // upstream that no longer exists.
  EXPECT_EQ(GitEngine::get_repo_info(repo.str()).upstream, std::optional<std::string>("backup-site/main"));
  // An empty upstream means to remove the setting, not to look for a branch without a name.
  ASSERT_TRUE(GitEngine::set_upstream(repo.str(), "main", "").ok);
  EXPECT_EQ(GitEngine::get_repo_info(repo.str()).upstream, std::nullopt);
  ASSERT_TRUE(GitEngine::remove_remote(repo.str(), "backup-site").ok);
  EXPECT_FALSE(repo.git({"remote", "get-url", "backup-site"}, false).success);

  EXPECT_FALSE(GitEngine::remove_remote(repo.str(), "no-such").ok);
  EXPECT_FALSE(GitEngine::add_remote(repo.str(), "origin", other.str()).ok);  // exists already
}

TEST_F(Remotes, RemoteNamesAndAddressesAreNeverOptions) {
  repo.commit("one");
  TempDir base;
  const fs::path marker = base.path() / "marker";
  // A name that git would read as an option is refused, and the list of remotes stays as it was.
  EXPECT_FALSE(GitEngine::add_remote(repo.str(), "--mirror=fetch", "x").ok);
  EXPECT_EQ(trim(repo.git({"remote"}).out), "origin");
  // An address that looks like an option is stored as the address it is, and never run.
  ASSERT_TRUE(GitEngine::add_remote(repo.str(), "odd", "--upload-pack=touch " + utf8_string(marker)).ok);
  EXPECT_EQ(trim(repo.git({"remote", "get-url", "odd"}).out), "--upload-pack=touch " + utf8_string(marker));
  EXPECT_FALSE(GitEngine::rename_remote(repo.str(), "--verbose", "x").ok);
  // Taken as an option, this text would remove the upstream instead of setting one.
  EXPECT_FALSE(GitEngine::set_upstream(repo.str(), "main", "--unset-upstream").ok);
  EXPECT_FALSE(GitEngine::set_upstream(repo.str(), "--all", "origin/main").ok);
  // Storing the odd address above must not have started the command written in it.
  EXPECT_FALSE(fs::exists(marker));
}
