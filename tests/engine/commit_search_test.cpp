#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "git_engine.hpp"
#include "repo_fixture.hpp"
#include "scoped_env.hpp"

using fixture::Repo;
using fixture::ScopedEnv;
using fixture::TempDir;

namespace {

constexpr int64_t kEpoch = 1'600'000'000;

// A commit `when` seconds after a fixed time, so that "newest first" has one answer.
std::string commit_at(const Repo& repo, int64_t when, const std::string& message,
                      std::initializer_list<std::pair<std::string, std::string>> files,
                      const std::vector<std::string>& extra = {}) {
  const std::string date = std::to_string(kEpoch + when) + " +0000";
  ScopedEnv author_date("GIT_AUTHOR_DATE", date);
  ScopedEnv committer_date("GIT_COMMITTER_DATE", date);
  for (const auto& [name, content] : files) repo.write(name, content);
  repo.git({"add", "-A"});
  std::vector<std::string> args = {"commit", "-q", "--allow-empty", "-m", message};
  args.insert(args.end(), extra.begin(), extra.end());
  repo.git(args);
  return repo.head();
}

}  // namespace

TEST(CommitSearch, EveryFieldTakesTheQueryAsLiteralText) {
  Repo repo;
  const std::string c1 = commit_at(repo, 1000, "Fix [parser] (v1.2)*", {{"dir/[x].txt", "alpha a.b*c\n"}});
  const std::string c2 = commit_at(repo, 2000, "--all the things", {{"dir/x.txt", "beta\n"}});
  const std::string c3 = commit_at(repo, 3000, "plain words", {{"-dash.txt", "--all\n"}},
                                   {"--author=Zoë Ümlaut <zoe@example.org>"});
  const std::string c4 = commit_at(repo, 4000, "drop it", {{"dir/[x].txt", "alpha\n"}});
  repo.git({"tag", "v1.0", c2});
  // Work on another branch only: the search covers every reference.
  repo.git({"checkout", "-q", "-b", "side", c1});
  const std::string side = commit_at(repo, 5000, "side [parser] note", {{"side.txt", "a.b*c\n"}});
  repo.git({"checkout", "-q", "main"});

  struct Case {
    std::string field;
    std::string query;
    std::vector<std::string> expected;  // newest first
  } cases[] = {
      {"message", "[parser]", {side, c1}},
      {"message", "(v1.2)*", {c1}},
      {"message", "fix [PARSER]", {c1}},  // letter case does not matter
      {"message", "--all", {c2}},
      {"message", ".*", {}},
      {"message", "a\nb", {}},
      {"author", "zoe@example", {c3}},
      {"author", "Zoë Ümlaut", {c3}},
      {"author", ".*", {}},
      {"author", "--all", {}},
      {"content", "a.b*c", {side, c4, c1}},
      {"content", "a?b", {}},
      {"content", "--all", {c3}},
      {"path", "dir/[x].txt", {c4, c1}},
      {"path", "-dash.txt", {c3}},
      {"path", "dir", {c4, c2, c1}},
      {"path", "*.txt", {}},
      {"path", ":(glob)**", {}},
      {"sha", c2, {c2}},
      {"sha", c3.substr(0, 7), {c3}},
      {"sha", "v1.0", {c2}},
      {"sha", "side", {side}},
      {"sha", "main~1", {c3}},
      {"sha", ":/plain", {}},
      {"sha", "main^{/plain}", {}},
      {"sha", "--all", {}},
      {"sha", "no-such-name", {}},
      {"message", "", {}},
      {"no such field", "plain", {}},
  };
  for (const auto& c : cases) {
    const std::optional<SearchField> field = mode_named<SearchField>(c.field);
    // A field with no name among the modes cannot reach the engine at all.
    if (!field) {
      EXPECT_TRUE(c.expected.empty()) << c.field;
      continue;
    }
    std::vector<std::string> found;
    for (const auto& e : GitEngine::search_commits(repo.str(), c.query, *field).value()) found.push_back(e.sha);
    EXPECT_EQ(found, c.expected) << c.field << " \"" << c.query << "\"";
  }
  EXPECT_EQ(GitEngine::search_commits(repo.str(), "a", SearchField::Message, 1)->size(), 1u);
}

TEST(CommitSearch, EntriesAreGraphEntriesWithRefs) {
  Repo repo;
  const std::string c1 = commit_at(repo, 1000, "tagged one", {{"a.txt", "1\n"}});
  repo.git({"tag", "v2"});
  auto found = GitEngine::search_commits(repo.str(), "tagged", SearchField::Message).value();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].sha, c1);
  EXPECT_EQ(found[0].subject, "tagged one");
  EXPECT_EQ(found[0].timestamp, kEpoch + 1000);
  ASSERT_TRUE(found[0].refs.has_value());
  std::set<std::string> refs;
  for (const auto& r : *found[0].refs) refs.insert(r.type + ":" + r.name);
  EXPECT_EQ(refs, (std::set<std::string>{"head:main", "tag:v2"}));
}

TEST(CommitSearch, HashPrefixSharedByTwoCommitsFindsBoth) {
  // Among 2,000 commits some two share their first four hex digits.
  Repo repo;
  std::string stream;
  for (int i = 1; i <= 2000; ++i) {
    stream += "commit refs/heads/main\nmark :" + std::to_string(i) + "\ncommitter T <t@example.com> " +
              std::to_string(kEpoch + i) + " +0000\ndata 2\nc\n";
    if (i > 1) stream += "from :" + std::to_string(i - 1) + "\n";
    stream += "\n";
  }
  ASSERT_TRUE(run_git({"fast-import", "--quiet"}, repo.str(), stream).success);
  std::map<std::string, std::string> by_prefix;
  std::vector<std::string> pair;
  const std::string listed = repo.git({"rev-list", "main"}).out;
  for (std::string_view sha : split_lines(listed)) {
    auto [it, added] = by_prefix.try_emplace(std::string(sha.substr(0, 4)), std::string(sha));
    if (!added) {
      pair = {it->second, std::string(sha)};
      break;
    }
  }
  ASSERT_EQ(pair.size(), 2u);
  std::set<std::string> found;
  for (const auto& e : GitEngine::search_commits(repo.str(), pair[0].substr(0, 4), SearchField::Sha).value()) found.insert(e.sha);
  EXPECT_EQ(found, (std::set<std::string>{pair[0], pair[1]}));
}

// Outside a repository every field fails and says so; a repository without commits finds nothing.
TEST(CommitSearch, FailsOutsideARepositoryAndFindsNothingWithoutCommits) {
  TempDir plain;
  Repo empty;
  for (const auto& [field, name] : Modes<SearchField>::names) {
    const auto failed = GitEngine::search_commits(plain.str(), "abcd", field);
    ASSERT_FALSE(failed.ok()) << name;
    EXPECT_NE(failed.error().find("git could not search the history in " + plain.str()), std::string::npos)
        << failed.error();
    const auto none = GitEngine::search_commits(empty.str(), "abcd", field);
    ASSERT_TRUE(none.ok()) << name << ": " << none.error();
    EXPECT_TRUE(none->empty()) << name;
  }
}

// Text that only a merge's conflict resolution brought in is the merge's own change (against
// its first parent), so the content search finds the merge, as git's pickaxe does over it.
TEST(CommitSearch, ContentFoundInAConflictResolution) {
  Repo repo;
  repo.commit("base", {{"f.txt", "line\n"}});
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side", {{"f.txt", "side\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", {{"f.txt", "main\n"}});
  repo.git({"merge", "-q", "--no-edit", "side"}, false);
  repo.write("f.txt", "only the resolution says this\n");
  repo.git({"commit", "-q", "-a", "-m", "merged"});
  const std::string merge = repo.head();

  auto found = GitEngine::search_commits(repo.str(), "only the resolution", SearchField::Content, 300);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().sha, merge);
  // "side" went away in the merge: removed against the first parent ("main"), not there at all.
  auto side = GitEngine::search_commits(repo.str(), "side", SearchField::Content, 300);
  ASSERT_TRUE(side.ok());
  std::set<std::string> subjects;
  for (const auto& c : side.value()) subjects.insert(c.subject);
  EXPECT_EQ(subjects, (std::set<std::string>{"side"}));
}

// Every search looks at what the graph shows: every reference but the backups. A commit no
// reference reaches (the one an amend replaced) or only a backup keeps is not offered, by hash
// or otherwise; one a detached HEAD or any reference reaches is.
TEST(CommitSearch, OffersOnlyCommitsTheGraphShows) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  repo.commit("amended away", {{"a.txt", "b\n"}});
  const std::string replaced = repo.head();
  repo.git({"commit", "-q", "--amend", "-m", "amended in"});
  const std::string amended = repo.head();
  repo.commit("kept by a backup only", {{"a.txt", "backup\n"}});
  const std::string backed_up = repo.head();
  repo.git({"update-ref", "refs/quorvel/backups/main/1", backed_up});
  repo.git({"reset", "-q", "--hard", "HEAD~1"});
  repo.git({"checkout", "-q", "--detach"});
  repo.commit("on a detached HEAD", {{"a.txt", "d\n"}});
  const std::string detached = repo.head();
  repo.git({"update-ref", "refs/pull/7/head", repo.git({"commit-tree", "-m", "pull request", "HEAD^{tree}"}).out.substr(0, 40)});
  const std::string pull = trim(repo.git({"rev-parse", "refs/pull/7/head"}).out);

  struct Case {
    std::string query;
    std::string field;
    std::vector<std::string> expected;
  } cases[] = {
      {replaced, "sha", {}},
      {replaced.substr(0, 10), "sha", {}},
      {backed_up, "sha", {}},
      {backed_up.substr(0, 8), "sha", {}},
      {amended.substr(0, 8), "sha", {amended}},
      {detached, "sha", {detached}},
      {pull.substr(0, 9), "sha", {pull}},
      {"kept by a backup", "message", {}},
      {"amended away", "message", {}},
      {"backup", "content", {}},
      {"detached", "message", {detached}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field + " " + c.query);
    auto found = GitEngine::search_commits(repo.str(), c.query, *mode_named<SearchField>(c.field), 300);
    ASSERT_TRUE(found.ok()) << found.error();
    std::vector<std::string> shas;
    for (const auto& commit : found.value()) shas.push_back(commit.sha);
    EXPECT_EQ(shas, c.expected);
  }
}
