#include <gtest/gtest.h>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using fixture::TempDir;

namespace {

std::vector<std::string> entries(const std::vector<FileEntry>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.status + " " + f.path + " | " + f.name);
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(CommitInspection, DetailsOfARootCommit) {
  Repo repo;
  const std::string sha = repo.commit("only a subject", {{"dir/a.txt", "a\n"}, {"b.txt", "b\n"}});
  CommitDetails d = GitEngine::get_commit_details(repo.str(), sha);
  ASSERT_TRUE(d.found);
  EXPECT_EQ(d.sha, sha);
  EXPECT_EQ(d.short_sha, sha.substr(0, 7));
  EXPECT_TRUE(d.parents.empty());
  EXPECT_EQ(d.author_name, "Test Author");
  EXPECT_EQ(d.author_email, "author@example.com");
  EXPECT_EQ(d.committer_name, "Test Committer");
  EXPECT_EQ(d.committer_email, "committer@example.com");
  EXPECT_EQ(std::to_string(d.timestamp), trim(repo.git({"log", "-1", "--format=%at"}).out));
  EXPECT_EQ(d.subject, "only a subject");
  EXPECT_EQ(d.body, "");
  EXPECT_EQ(entries(d.files), (Lines{"A b.txt | b.txt", "A dir/a.txt | a.txt"}));
}

TEST(CommitInspection, BodyChangesAndRenames) {
  Repo repo;
  repo.commit("first", {{"keep.txt", "k\n"}, {"old.txt", "same content\nfor rename\n"}, {"del.txt", "d\n"},
                        {"sub/x.txt", "x"}});
  repo.write("keep.txt", "changed\n");
  fs::remove(repo.path() / "del.txt");
  repo.git({"mv", "old.txt", "sub/new name.txt"});
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "subject line\n\n  body line one\nbody line two\n\n"});
  CommitDetails d = GitEngine::get_commit_details(repo.str(), "HEAD");
  ASSERT_TRUE(d.found);
  EXPECT_EQ(d.subject, "subject line");
  EXPECT_EQ(d.body, "body line one\nbody line two");
  EXPECT_EQ(d.parents.size(), 1u);
  EXPECT_EQ(entries(d.files), (Lines{"D del.txt | del.txt", "M keep.txt | keep.txt",
                                     "R old.txt\tsub/new name.txt | new name.txt"}));
}

TEST(CommitInspection, MergeCommitListsBothParents) {
  Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  repo.git({"checkout", "-q", "-b", "side"});
  const std::string side = repo.commit("side", {{"b.txt", "b\n"}});
  repo.git({"checkout", "-q", "main"});
  const std::string mine = repo.commit("mine", {{"c.txt", "c\n"}});
  repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
  CommitDetails d = GitEngine::get_commit_details(repo.str(), repo.head());
  EXPECT_EQ(d.parents, (std::vector<std::string>{mine, side}));
}

// Details of an unknown commit are an empty record; its file tree is a failure with git's text.
TEST(CommitInspection, UnknownHashGivesEmptyDetailsAndAFailedTree) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a"}});
  EXPECT_FALSE(GitEngine::get_commit_details(repo.str(), "0123456789abcdef0123456789abcdef01234567").found);
  EXPECT_EQ(to_json(GitEngine::get_commit_details(repo.str(), "nope")).dump(), "{}");
  const auto tree = GitEngine::commit_file_tree_entries(repo.str(), "nope");
  ASSERT_FALSE(tree.ok());
  EXPECT_EQ(GitEngine::get_commit_file_tree(repo.str(), "nope").error(), tree.error());
  EXPECT_NE(tree.error().find("git could not list the files of nope"), std::string::npos) << tree.error();
  EXPECT_NE(tree.error().find("nope"), tree.error().rfind("nope")) << "git's own text names it too: " << tree.error();
  TempDir plain;
  EXPECT_FALSE(GitEngine::get_commit_details(plain.str(), "HEAD").found);
}

// Names git would quote come back as they are, in the changed files and in the tree.
TEST(CommitInspection, UnusualNamesInFilesAndTree) {
  Repo repo;
  repo.commit("first", {{"plain.txt", "p"}, {"dir/tab\there.txt", "t"}, {"quote\".txt", "q"},
                        {"line\nfeed.txt", "l"}, {"car\rriage.txt", "r"}, {"ünï.txt", "u"}, {"a -> b.txt", "x"}});
  CommitDetails d = GitEngine::get_commit_details(repo.str(), "HEAD");
  std::vector<std::string> paths;
  for (const auto& f : d.files) paths.push_back(f.path);
  const Lines expected = {"a -> b.txt", "car\rriage.txt", "dir/tab\there.txt", "line\nfeed.txt",
                          "plain.txt", "quote\".txt", "ünï.txt"};
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(GitEngine::commit_file_tree_entries(repo.str(), "HEAD").value(), expected);
  // The answer's text, written from git's list directly, is that of the list.
  EXPECT_EQ(GitEngine::get_commit_file_tree(repo.str(), "HEAD").value(), to_json_text(expected));

  repo.git({"mv", "quote\".txt", "new\nname.txt"});
  repo.git({"commit", "-q", "-m", "rename"});
  EXPECT_EQ(entries(GitEngine::get_commit_details(repo.str(), "HEAD").files),
            (Lines{"R quote\".txt\tnew\nname.txt | quote\".txt\tnew\nname.txt"}));
}

TEST(CommitInspection, FileTreeListsEveryFileOfTheCommit) {
  Repo repo;
  const std::string first = repo.commit("first", {{"a.txt", "a"}, {"d/e/f.txt", "f"}});
  repo.commit("second", {{"b.txt", "b"}});
  EXPECT_EQ(GitEngine::commit_file_tree_entries(repo.str(), first).value(), (Lines{"a.txt", "d/e/f.txt"}));
  EXPECT_EQ(GitEngine::commit_file_tree_entries(repo.str(), "HEAD").value(), (Lines{"a.txt", "b.txt", "d/e/f.txt"}));
  EXPECT_EQ(GitEngine::get_commit_file_tree(repo.str(), "HEAD").value(), R"(["a.txt","b.txt","d/e/f.txt"])");
}

// A hash from the page is never an option: "--output=<file>" would make git write a file.
TEST(CommitInspection, HashIsNeverReadAsAnOption) {
  Repo repo;
  repo.commit("first", {{"a.txt", "a"}});
  TempDir elsewhere;
  const std::string sha = "--output=" + elsewhere.str() + "/written";
  EXPECT_FALSE(GitEngine::get_commit_details(repo.str(), sha).found);
  EXPECT_FALSE(GitEngine::commit_file_tree_entries(repo.str(), sha).ok());
  EXPECT_FALSE(GitEngine::extract_files(repo.str(), sha, {"a.txt"}, elsewhere.str()).ok);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST(CommitInspection, ExtractWritesExactBytesIntoFolders) {
  Repo repo;
  const std::string binary("\x00\x01\xff\xfe\r\n\r\x80 end", 12);
  const std::string sha = repo.commit("first", {{"a/b/c.txt", "text\r\nline\n"}, {"bin.dat", binary}});
  repo.commit("second", {{"a/b/c.txt", "later"}});
  TempDir target;
  fixture::write_file(target.path() / "bin.dat", "old content, replaced");
  OpResult r = GitEngine::extract_files(repo.str(), sha, {"a/b/c.txt", "bin.dat"}, target.str());
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(fixture::read_file(target.path() / "a" / "b" / "c.txt"), "text\r\nline\n");
  EXPECT_EQ(fixture::read_file(target.path() / "bin.dat"), binary);

  TempDir empty_target;
  EXPECT_TRUE(GitEngine::extract_files(repo.str(), sha, {}, empty_target.str()).ok);
  EXPECT_TRUE(fs::is_empty(empty_target.path()));
}

TEST(CommitInspection, ExtractFailures) {
  Repo repo;
  const std::string sha = repo.commit("first", {{"a.txt", "a"}});
  TempDir holder;
  const std::string missing = holder.str() + "/missing";
  OpResult no_target = GitEngine::extract_files(repo.str(), sha, {"a.txt"}, missing);
  EXPECT_FALSE(no_target.ok);
  EXPECT_EQ(no_target.message, "Target directory does not exist: " + missing);
  EXPECT_FALSE(fs::exists(missing));

  TempDir target;
  OpResult absent = GitEngine::extract_files(repo.str(), sha, {"a.txt", "nope.txt", "a.txt"}, target.str());
  EXPECT_FALSE(absent.ok);
  EXPECT_TRUE(absent.message.starts_with("Failed to extract nope.txt: ")) << absent.message;
  EXPECT_GT(absent.message.size(), std::string("Failed to extract nope.txt: ").size());
  EXPECT_TRUE(fs::exists(target.path() / "a.txt"));  // written before the failure, kept
}

// File names from the page cannot put anything outside the target folder. git resolves
// "<sha>:../a.txt" against the folder it runs in, so from a subfolder of the work tree it names
// a real file; only the check keeps it from being written beside the target.
TEST(CommitInspection, ExtractStaysInsideTheTarget) {
  Repo repo;
  const std::string sha = repo.commit("first", {{"a.txt", "a"}, {"sub/s.txt", "s"}});
  const std::string from_subfolder = utf8_string(repo.path() / "sub");
  TempDir holder;
  const fs::path target = holder.path() / "target";
  fs::create_directory(target);
  for (const std::string& bad : {std::string("../a.txt"), std::string("sub/../../a.txt"),
                                 utf8_string(holder.path() / "a.txt"), std::string()}) {
    OpResult r = GitEngine::extract_files(from_subfolder, sha, {"s.txt", bad}, utf8_string(target));
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_NE(r.message.find("outside the target directory"), std::string::npos) << r.message;
  }
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_FALSE(fs::exists(holder.path() / "a.txt"));
}

// A merge lists its changes against the first parent, or the parent asked for; a clean merge
// is not "no files".
TEST(CommitInspection, MergeListsItsChangesAgainstAParent) {
  Repo repo;
  repo.commit("base", {{"a.txt", "a\n"}});
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side", {{"b.txt", "b\n"}, {"a.txt", "a from side\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("mine", {{"c.txt", "c\n"}});
  repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
  const std::string merge = repo.head();
  struct Case {
    std::optional<int64_t> parent;
    Lines files;
  } cases[] = {
      {std::nullopt, {"M a.txt | a.txt", "A b.txt | b.txt"}},
      {1, {"M a.txt | a.txt", "A b.txt | b.txt"}},
      {2, {"A c.txt | c.txt"}},
      {3, {}},  // no such parent
      {0, {}},
  };
  for (const Case& c : cases) {
    CommitDetails d = GitEngine::get_commit_details(repo.str(), merge, c.parent);
    ASSERT_TRUE(d.found);
    EXPECT_EQ(entries(d.files), c.files) << "parent " << c.parent.value_or(-1);
  }
  // A commit with one parent is unchanged by it.
  EXPECT_EQ(entries(GitEngine::get_commit_details(repo.str(), "HEAD^2").files),
            (Lines{"M a.txt | a.txt", "A b.txt | b.txt"}));
}
