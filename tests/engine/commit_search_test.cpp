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
    std::vector<std::string> found;
    for (const auto& e : GitEngine::search_commits(repo.str(), c.query, c.field).value()) found.push_back(e.sha);
    EXPECT_EQ(found, c.expected) << c.field << " \"" << c.query << "\"";
  }
  EXPECT_EQ(GitEngine::search_commits(repo.str(), "a", "message", 1)->size(), 1u);
}

TEST(CommitSearch, EntriesAreGraphEntriesWithRefs) {
  Repo repo;
  const std::string c1 = commit_at(repo, 1000, "tagged one", {{"a.txt", "1\n"}});
  repo.git({"tag", "v2"});
  auto found = GitEngine::search_commits(repo.str(), "tagged", "message").value();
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
  for (const auto& e : GitEngine::search_commits(repo.str(), pair[0].substr(0, 4), "sha").value()) found.insert(e.sha);
  EXPECT_EQ(found, (std::set<std::string>{pair[0], pair[1]}));
}

// Outside a repository every field fails and says so; a repository without commits finds nothing.
TEST(CommitSearch, FailsOutsideARepositoryAndFindsNothingWithoutCommits) {
  TempDir plain;
  Repo empty;
  for (const char* field : {"message", "author", "sha", "content", "path"}) {
    const auto failed = GitEngine::search_commits(plain.str(), "abcd", field);
    ASSERT_FALSE(failed.ok()) << field;
    EXPECT_NE(failed.error().find("git could not search the history in " + plain.str()), std::string::npos)
        << failed.error();
    const auto none = GitEngine::search_commits(empty.str(), "abcd", field);
    ASSERT_TRUE(none.ok()) << field << ": " << none.error();
    EXPECT_TRUE(none->empty()) << field;
  }
}
