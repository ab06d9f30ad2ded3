#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "git_engine.hpp"
#include "repo_fixture.hpp"
#include "scoped_env.hpp"

using fixture::Repo;
using fixture::TempDir;

namespace {

std::string trimmed_git(const Repo& repo, const std::vector<std::string>& args) {
  return trim(repo.git(args).out);
}

const CommitEntry* find_commit(const std::vector<CommitEntry>& commits, const std::string& sha) {
  for (const auto& c : commits)
    if (c.sha == sha) return &c;
  return nullptr;
}

}  // namespace

// No commits yet is an empty history; a folder git cannot read is an error, never an empty one.
TEST(History, RepositoryWithoutCommitsOrNotARepository) {
  Repo repo;
  EXPECT_TRUE(GitEngine::commit_graph_entries(repo.str())->empty());
  TempDir plain;
  for (const auto& read :
       {GitEngine::commit_graph_entries(plain.str()), GitEngine::get_commits_for_rebase(plain.str(), "a", "b")}) {
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find("git could not"), std::string::npos) << read.error();
    EXPECT_NE(read.error().find(plain.str()), std::string::npos) << read.error();
  }
}

TEST(History, GraphFieldsParentsAndOrder) {
  Repo repo;
  const std::string root = repo.commit("root", {{"a.txt", "1"}});
  repo.git({"checkout", "-q", "-b", "side"});
  const std::string side = repo.commit("side work", {{"b.txt", "2"}});
  repo.git({"checkout", "-q", "main"});
  const std::string mainline = repo.commit("main work", {{"c.txt", "3"}});
  repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  const std::string merge = repo.head();
  repo.git({"commit", "-q", "--allow-empty", "--allow-empty-message", "-m", ""});
  const std::string empty_subject = repo.head();

  auto commits = GitEngine::commit_graph_entries(repo.str()).value();
  ASSERT_EQ(commits.size(), 5u);
  EXPECT_EQ(commits[0].sha, empty_subject);
  EXPECT_EQ(commits[0].subject, "");
  EXPECT_EQ(commits[1].sha, merge);
  EXPECT_EQ(commits[1].parents, (std::vector<std::string>{mainline, side}));
  EXPECT_EQ(commits.back().sha, root);
  EXPECT_TRUE(commits.back().parents.empty());
  ASSERT_TRUE(commits.back().refs.has_value());
  EXPECT_TRUE(commits.back().refs->empty());

  const CommitEntry* c = find_commit(commits, side);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->short_sha, side.substr(0, 7));
  EXPECT_EQ(c->subject, "side work");
  EXPECT_EQ(c->author_name, "Test Author");
  EXPECT_EQ(c->author_email, "author@example.com");
  EXPECT_EQ(std::to_string(c->timestamp), trimmed_git(repo, {"log", "-1", "--format=%at", side}));

  // Topological: never a parent before its child.
  for (size_t i = 0; i < commits.size(); ++i)
    for (const auto& parent : commits[i].parents)
      for (size_t j = 0; j < i; ++j) EXPECT_NE(commits[j].sha, parent);

  EXPECT_EQ(GitEngine::commit_graph_entries(repo.str(), 2)->size(), 2u);
}

TEST(History, OddAuthorAndSubjectTextStaysInItsField) {
  Repo repo;
  repo.git({"commit", "-q", "--allow-empty", "--author",
            "Zoë, the dev <z@example.com>", "-m", "subject with , and -> and tag: words"});
  auto commits = GitEngine::commit_graph_entries(repo.str()).value();
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].author_name, "Zoë, the dev");
  EXPECT_EQ(commits[0].author_email, "z@example.com");
  EXPECT_EQ(commits[0].subject, "subject with , and -> and tag: words");
}

// Labels follow the ref's kind: a local branch with a slash is not a remote-tracking branch.
TEST(History, DecorationsAreLabelledByTheirKindInGitsOrder) {
  Repo repo;
  repo.commit("first", {{"a.txt", "1"}});
  repo.add_bare_origin();
  repo.git({"push", "-q", "origin", "main"});
  repo.git({"fetch", "-q", "origin"});
  repo.git({"tag", "v1.0"});
  repo.git({"tag", "-a", "-m", "annotated", "release/2"});
  repo.git({"branch", "feature/login"});
  repo.git({"branch", "fix,comma"});

  auto commits = GitEngine::commit_graph_entries(repo.str()).value();
  ASSERT_EQ(commits.size(), 1u);
  ASSERT_TRUE(commits[0].refs.has_value());
  std::map<std::string, std::string> type_of;
  std::vector<std::string> names;
  for (const auto& ref : *commits[0].refs) {
    type_of[ref.name] = ref.type;
    names.push_back(ref.name);
  }
  EXPECT_EQ(type_of, (std::map<std::string, std::string>{{"main", "head"},
                                                          {"origin/main", "remote"},
                                                          {"v1.0", "tag"},
                                                          {"release/2", "tag"},
                                                          {"feature/login", "local"},
                                                          {"fix,comma", "local"}}));

  // The order is git's own: the short decoration list names them the same way.
  std::vector<std::string> git_order;
  std::string shown = trimmed_git(repo, {"log", "-1", "--decorate=short", "--format=%D"});
  for (std::string_view item : split(shown, ", ")) {
    std::string_view name = item;
    if (name.starts_with("HEAD -> ")) name.remove_prefix(8);
    if (name.starts_with("tag: ")) name.remove_prefix(5);
    git_order.emplace_back(name);
  }
  EXPECT_EQ(names, git_order);
}

// The bridge's answer is written from git's text without records: it must be the records'
// JSON byte for byte, escapes, replaced bytes, labels and pages from the kept walk included.
TEST(History, GraphTextIsTheRecordsJsonByteForByte) {
  Repo repo;
  repo.commit("root", {{"a.txt", "1"}});
  repo.git({"checkout", "-q", "-b", "side"});
  repo.git({"commit", "-q", "--allow-empty", "--author", "Q \"uoted\" \\ name <q@example.com>", "-m",
            "tab\there, quote \" and backslash \\, \x01 control, bad \xff\xfe bytes, caf\xc3\xa9"});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main work", {{"c.txt", "3"}});
  repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  repo.add_bare_origin();
  repo.git({"push", "-q", "origin", "main"});
  repo.git({"tag", "-a", "-m", "annotated", "v1"});
  repo.git({"branch", "fix,comma", "side"});
  repo.write("a.txt", "stashed");
  repo.git({"stash", "-q"});
  repo.git({"checkout", "-q", "--detach", "HEAD~1"});

  struct Read {
    int64_t limit;
    GraphOrder order;
    int64_t skip;
  };
  for (const Read& read : {Read{300, GraphOrder::Topological, 0}, Read{2, GraphOrder::Topological, 0},
                           Read{2, GraphOrder::Topological, 2}, Read{-1, GraphOrder::Topological, 1},
                           Read{300, GraphOrder::Quick, 0}, Read{1, GraphOrder::Quick, 3}}) {
    SCOPED_TRACE(std::to_string(read.limit) + " from " + std::to_string(read.skip));
    const auto records = GitEngine::commit_graph_entries(repo.str(), read.limit, read.order, read.skip);
    const auto text = GitEngine::get_commit_graph(repo.str(), read.limit, read.order, read.skip);
    ASSERT_TRUE(records.ok() && text.ok());
    EXPECT_FALSE(records->empty());
    EXPECT_EQ(text.value(), to_json_text(records.value()));
  }
  TempDir plain;
  EXPECT_EQ(GitEngine::get_commit_graph(plain.str(), 300, GraphOrder::Topological, 0).error(),
            GitEngine::commit_graph_entries(plain.str()).error());
}

TEST(History, DetachedHeadLabel) {
  Repo repo;
  const std::string first = repo.commit("first");
  repo.commit("second");
  repo.git({"checkout", "-q", first});
  auto commits = GitEngine::commit_graph_entries(repo.str()).value();
  ASSERT_EQ(commits.size(), 2u);
  ASSERT_EQ(commits[1].sha, first);
  ASSERT_FALSE(commits[1].refs->empty());
  EXPECT_EQ(commits[1].refs->front().name, "HEAD");
  EXPECT_EQ(commits[1].refs->front().type, "head_detached");
  EXPECT_EQ(commits[0].refs->front().name, "main");
  EXPECT_EQ(commits[0].refs->front().type, "local");
}

// In a shallow clone git marks the boundary commit "grafted" among its decorations; labels
// come from references only, so that commit has none (and the JSON the page reads agrees).
TEST(History, ShallowBoundaryCarriesNoLabel) {
  Repo origin;
  origin.commit("one");
  origin.commit("two");
  origin.commit("three");
  TempDir clone_parent;
  const std::string clone = (clone_parent.path() / "shallow").string();
  fixture::git(clone_parent.str(), {"clone", "-q", "--depth", "2", "file://" + origin.str(), clone});
  auto commits = GitEngine::commit_graph_entries(clone).value();
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[1].subject, "two");
  EXPECT_TRUE(commits[1].refs->empty()) << to_json(commits[1]).dump();
  const Json page = Json::parse(GitEngine::get_commit_graph(clone, 300, GraphOrder::Topological, 0).value());
  EXPECT_EQ(page[1]["refs"], Json::array()) << page.dump();
  std::vector<std::string> labels;
  for (const auto& ref : *commits[0].refs) labels.push_back(ref.type + " " + ref.name);
  EXPECT_EQ(labels, (std::vector<std::string>{"head main", "remote origin/main", "remote origin/HEAD"}));
}

TEST(History, CommitsForRebase) {
  Repo repo;
  repo.commit("base", {{"a.txt", "1"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  const std::string t1 = repo.commit("topic one", {{"b.txt", "1"}});
  const std::string t2 = repo.commit("topic two", {{"b.txt", "2"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main moves on", {{"c.txt", "1"}});

  auto commits = GitEngine::get_commits_for_rebase(repo.str(), "topic", "main").value();
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[0].sha, t2);
  EXPECT_EQ(commits[1].sha, t1);
  EXPECT_FALSE(commits[0].refs.has_value());
  EXPECT_FALSE(to_json(commits[0]).contains("refs"));
  EXPECT_EQ(std::to_string(commits[0].timestamp), trimmed_git(repo, {"log", "-1", "--format=%ct", t2}));

  EXPECT_TRUE(GitEngine::get_commits_for_rebase(repo.str(), "main~1", "main")->empty());  // already contained
  // An unknown branch is a failure, not an empty plan that would look like "nothing to replay".
  const auto unknown = GitEngine::get_commits_for_rebase(repo.str(), "no-such-branch", "main");
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().find("no-such-branch"), std::string::npos) << unknown.error();
}

// A range from the page is never an option: "--output=<file>" would make git write a file.
TEST(History, RebaseRangeIsNeverReadAsAnOption) {
  Repo repo;
  repo.commit("base");
  TempDir elsewhere;
  const std::string target = "--output=" + elsewhere.str() + "/written";
  EXPECT_FALSE(GitEngine::get_commits_for_rebase(repo.str(), "main", target).ok());
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// The quick order is git's date order: the same commits, at once, and where commit dates are
// skewed (a child dated before its parent) a parent may come first; the exact order never does.
TEST(History, QuickOrderHasTheSameCommitsAndOnlyDateSkewChangesTheirOrder) {
  Repo repo;
  const std::string first = repo.commit("first", {{"a.txt", "1\n"}});
  repo.git({"checkout", "-q", "-b", "side"});
  const std::string side = repo.commit("side", {{"b.txt", "1\n"}});
  repo.git({"checkout", "-q", "main"});
  const std::string second = repo.commit("second", {{"a.txt", "2\n"}});

  auto shas = [](const std::vector<CommitEntry>& commits) {
    std::vector<std::string> out;
    for (const auto& c : commits) out.push_back(c.sha);
    return out;
  };
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto exact = GitEngine::commit_graph_entries(repo.str(), 300, GraphOrder::Topological).value();
  const auto quick = GitEngine::commit_graph_entries(repo.str(), 300, GraphOrder::Quick).value();
  EXPECT_EQ(sorted(shas(quick)), sorted(std::vector<std::string>{first, side, second}));
  EXPECT_EQ(sorted(shas(quick)), sorted(shas(exact)));

  // A child committed "in 1990", long before its parent.
  {
    fixture::ScopedEnv date("GIT_COMMITTER_DATE", "1990-01-01T00:00:00");
    repo.commit("child dated before its parent", {{"c.txt", "1\n"}});
  }
  const auto skewed_exact = GitEngine::commit_graph_entries(repo.str(), 300, GraphOrder::Topological).value();
  const auto skewed_quick = GitEngine::commit_graph_entries(repo.str(), 300, GraphOrder::Quick).value();
  EXPECT_EQ(sorted(shas(skewed_quick)), sorted(shas(skewed_exact)));
  // How many commits come before one of their own children.
  auto parents_first = [](const std::vector<CommitEntry>& commits) {
    std::map<std::string, size_t> row;
    for (size_t i = 0; i < commits.size(); ++i) row[commits[i].sha] = i;
    int count = 0;
    for (const auto& c : commits)
      for (const auto& p : c.parents) count += row.at(p) < row.at(c.sha);
    return count;
  };
  EXPECT_EQ(parents_first(skewed_exact), 0);
  EXPECT_GT(parents_first(skewed_quick), 0) << "the date order puts the old-dated line's parent first";
}

namespace {
std::vector<std::string> graph_shas(const std::vector<CommitEntry>& commits) {
  std::vector<std::string> out;
  for (const auto& c : commits) out.push_back(c.sha);
  return out;
}

// The exact order read page by page, as the page scrolls.
std::vector<std::string> read_in_pages(const std::string& path, int64_t page) {
  std::vector<std::string> all;
  for (int64_t skip = 0;; skip += page) {
    const auto got = graph_shas(GitEngine::commit_graph_entries(path, page, GraphOrder::Topological, skip).value());
    all.insert(all.end(), got.begin(), got.end());
    if (static_cast<int64_t>(got.size()) < page) return all;
  }
}
}  // namespace

// Later pages come from one kept walk; once a reference moves they must come from the history
// as it is now, not as it was when the walk was read.
TEST(History, PagesJoinIntoTheWholeGraphAndFollowReferencesThatMove) {
  Repo repo;
  repo.commit("base", {{"a.txt", "0\n"}});
  repo.git({"checkout", "-q", "-b", "side"});
  for (int i = 0; i < 3; ++i) repo.commit("side " + std::to_string(i), {{"s.txt", std::to_string(i)}});
  repo.git({"checkout", "-q", "main"});
  for (int i = 0; i < 3; ++i) repo.commit("main " + std::to_string(i), {{"a.txt", std::to_string(i)}});
  repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});

  const auto whole = graph_shas(GitEngine::commit_graph_entries(repo.str(), -1).value());
  ASSERT_EQ(whole.size(), 8u);
  for (int64_t page : {1, 3, 8, 100}) EXPECT_EQ(read_in_pages(repo.str(), page), whole) << "pages of " << page;
  // A page past the end is empty, and a page's entries carry their labels like the first page's.
  EXPECT_TRUE(GitEngine::commit_graph_entries(repo.str(), 5, GraphOrder::Topological, 50)->empty());
  const auto last = GitEngine::commit_graph_entries(repo.str(), 1, GraphOrder::Topological, 7).value();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].subject, "base");

  // Each kind of move: a new commit, a branch reset elsewhere, and HEAD on another branch at
  // the same commit (only the labels change).
  const auto move_and_compare = [&](const std::string& what) {
    const auto now = graph_shas(GitEngine::commit_graph_entries(repo.str(), -1).value());
    EXPECT_EQ(read_in_pages(repo.str(), 3), now) << what;
  };
  repo.commit("after the walk", {{"a.txt", "late\n"}});
  move_and_compare("a new commit");
  repo.git({"branch", "-f", "side", "main~2"});
  move_and_compare("a branch moved");
  repo.git({"checkout", "-q", "-b", "other"});
  move_and_compare("HEAD on another branch");
  // The labels come from the walk as well: HEAD now names the other branch.
  const auto direct = GitEngine::commit_graph_entries(repo.str(), 2)->at(1).refs.value();
  const auto from_walk = GitEngine::commit_graph_entries(repo.str(), 1, GraphOrder::Topological, 1)->at(0).refs.value();
  ASSERT_EQ(direct.size(), from_walk.size());
  for (size_t i = 0; i < direct.size(); ++i) EXPECT_EQ(from_walk[i].name + from_walk[i].type, direct[i].name + direct[i].type);
  const auto top = GitEngine::commit_graph_entries(repo.str(), 1)->at(0).refs.value();
  EXPECT_TRUE(std::any_of(top.begin(), top.end(), [](const RefLabel& r) { return r.type == "head" && r.name == "other"; }));
}

// The stamp a refresh compares: it moves with every reference and with HEAD, and stays when
// only the work tree changes. Without counts the info runs no status but is otherwise the same.
TEST(History, ReferencesStampMovesWithReferencesOnly) {
  Repo repo;
  repo.commit("first", {{"a.txt", "1\n"}});
  const auto stamp = [&] { return GitEngine::get_repo_info(repo.str(), false).refs_stamp; };
  std::string last = stamp();
  ASSERT_FALSE(last.empty());
  repo.write("a.txt", "edited\n");
  repo.write("new.txt", "untracked\n");
  EXPECT_EQ(stamp(), last) << "a work tree change is no reference";

  TempDir elsewhere;
  const std::string other = elsewhere.str() + "/other";
  const std::vector<std::pair<std::string, std::vector<std::string>>> moves = {
      {"a commit", {"commit", "-q", "-am", "second"}},
      {"a new branch", {"branch", "topic"}},
      {"HEAD on another branch at the same commit", {"checkout", "-q", "topic"}},
      {"a tag", {"tag", "v1"}},
      {"a stash", {"stash", "push", "-q", "--include-untracked"}},
      {"a branch deleted", {"branch", "-D", "main"}},
      {"a branch moved", {"update-ref", "refs/heads/topic", "HEAD~1"}},
      {"HEAD detached", {"checkout", "-q", "--detach", "v1"}},
      {"another worktree", {"worktree", "add", "-q", "--detach", other, "topic"}},
      {"another worktree's HEAD moved", {"-C", other, "checkout", "-q", "--detach", "v1"}},
  };
  for (const auto& [what, args] : moves) {
    repo.git(args);
    const std::string now = stamp();
    EXPECT_NE(now, last) << what;
    last = now;
  }
  // Deleting a packed reference rewrites packed-refs only.
  repo.git({"pack-refs", "--all"});
  last = stamp();
  repo.git({"tag", "-d", "v1"});
  EXPECT_NE(stamp(), last) << "a packed tag deleted";

  repo.write("a.txt", "for a second stash\n");
  repo.git({"stash", "push", "-q"});
  last = stamp();
  repo.git({"stash", "drop", "-q", "stash@{1}"});
  EXPECT_NE(stamp(), last) << "an older stash entry dropped";

  repo.write("a.txt", "dirty again\n");
  const RepoInfo with = GitEngine::get_repo_info(repo.str());
  const RepoInfo without = GitEngine::get_repo_info(repo.str(), false);
  EXPECT_EQ(with.unstaged_count, 1);
  EXPECT_EQ(without.unstaged_count, 0);
  EXPECT_EQ(without.current_branch, with.current_branch);
  EXPECT_EQ(without.refs_stamp, with.refs_stamp);
}

// git ends a message's lines at LF only: a lone CR is a character of its subject or body line,
// in every read that shows it, exactly as git prints the fields.
TEST(History, ALoneCrStaysACharacterOfItsSubjectAndBody) {
  Repo repo;
  repo.commit("base");
  // --cleanup=verbatim keeps the message as given, as a commit made by another tool may be.
  repo.git({"commit", "-q", "--allow-empty", "--cleanup=verbatim", "-m", "first\rsecond half\n\nbody\rmore\n"});
  const std::string sha = repo.head();
  const std::string subject = run_git_bytes({"log", "-1", "--format=%s", sha}, repo.str()).out;
  ASSERT_EQ(subject, "first\rsecond half\n");
  const std::string expected = subject.substr(0, subject.size() - 1);

  const std::vector<CommitEntry> quick = GitEngine::commit_graph_entries(repo.str(), 10, GraphOrder::Quick).value();
  const std::vector<CommitEntry> topo = GitEngine::commit_graph_entries(repo.str(), 10, GraphOrder::Topological).value();
  const std::vector<CommitEntry> found = GitEngine::search_commits(repo.str(), "second half", SearchField::Message).value();
  const std::vector<CommitEntry> plan = GitEngine::get_commits_for_rebase(repo.str(), sha, sha + "~1").value();
  for (const auto* list : {&quick, &topo, &found, &plan}) {
    ASSERT_FALSE(list->empty());
    EXPECT_EQ(list->front().subject, expected);
  }
  EXPECT_EQ(GitEngine::commit_graph_entries(repo.str(), 10, GraphOrder::Quick, 1)->size(), 1u);  // still two commits
  const CommitDetails details = GitEngine::get_commit_details(repo.str(), sha);
  EXPECT_EQ(details.subject, expected);
  EXPECT_EQ(details.body, "body\rmore");
}
