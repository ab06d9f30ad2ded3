// Reading files of the work tree by page-supplied paths: links are shown as links, special
// files never block, nothing outside the repository is read, and size has a limit.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using fixture::TempDir;

namespace {

std::vector<std::string> contents(const FileDiff& diff) {
  std::vector<std::string> out;
  for (const auto& l : diff.lines) out.push_back(l.type + " " + l.content);
  return out;
}

void make_fifo(const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at; }

// A repository whose work tree holds every kind of file a page path may name, and a folder
// outside it with a secret.
struct Hostile {
  Repo repo;
  TempDir outside;
  Hostile() {
    repo.commit("first", {{"tracked.txt", "t\n"}});
    fixture::write_file(outside.path() / "secret.txt", "secret\n");
    make_fifo(outside.path() / "fifo");
    make_fifo(repo.path() / "fifo");
    fs::create_symlink("/dev/zero", repo.path() / "to-zero");
    fs::create_symlink(outside.path() / "fifo", repo.path() / "to-fifo");
    fs::create_symlink(outside.path() / "secret.txt", repo.path() / "to-secret");
    fs::create_directory_symlink(outside.path(), repo.path() / "linked-dir");
    repo.write("large.log", std::string(kMaxShownFileBytes + 1, 'x'));
  }
};

}  // namespace

TEST(WorkTreeReads, UntrackedDiffsOfLinksSpecialAndLargeFiles) {
  Hostile h;
  const std::string secret = utf8_string(h.outside.path() / "secret.txt");
  struct Case {
    std::string file;
    std::vector<std::string> lines;
  } cases[] = {
      {"to-zero", {"add /dev/zero"}},
      {"to-fifo", {"add " + utf8_string(h.outside.path() / "fifo")}},
      {"to-secret", {"add " + secret}},
      {"linked-dir/secret.txt", {}},  // through a link: not read at all
  };
  for (const Case& c : cases) {
    FileDiff d = GitEngine::get_file_diff(h.repo.str(), c.file).value();
    EXPECT_EQ(contents(d), c.lines) << c.file;
    EXPECT_FALSE(d.too_large || d.binary) << c.file;
  }

  const Result<FileDiff> fifo = GitEngine::get_file_diff(h.repo.str(), "fifo");
  ASSERT_FALSE(fifo.ok()) << "a FIFO gave a diff";
  EXPECT_NE(fifo.error().find("not a regular file"), std::string::npos) << fifo.error();

  FileDiff large = GitEngine::get_file_diff(h.repo.str(), "large.log").value();
  EXPECT_TRUE(large.too_large);
  EXPECT_EQ(large.size, kMaxShownFileBytes + 1);
  EXPECT_TRUE(large.lines.empty());
  EXPECT_EQ(to_json_text(large).substr(to_json_text(large).find("\"lines\"")),
            R"("lines":[],"too_large":true,"size":)" + std::to_string(kMaxShownFileBytes + 1) + "}");
}

// A tracked file's change larger than the limit is not shown either.
TEST(WorkTreeReads, ALargeTrackedChangeIsTooLarge) {
  Repo repo;
  repo.commit("first", {{"big.txt", "small\n"}});
  std::string big;
  while (big.size() <= kMaxShownFileBytes) big += "a line of a large file\n";
  repo.write("big.txt", big);
  FileDiff d = GitEngine::get_file_diff(repo.str(), "big.txt").value();
  EXPECT_TRUE(d.too_large);
  EXPECT_GT(d.size, kMaxShownFileBytes);
  EXPECT_TRUE(d.lines.empty());
}

TEST(WorkTreeReads, ConflictFileContentReadsOnlyRegularFilesInside) {
  Hostile h;
  struct Case {
    std::string file;
    std::string error_part;
  } cases[] = {
      {"fifo", "not a regular file"},
      {"to-zero", "outside the repository"},      // the link leads out
      {"to-secret", "outside the repository"},
      {"linked-dir/secret.txt", "outside the repository"},
      {"large.log", "too large"},
  };
  for (const Case& c : cases) {
    ConflictContent content = GitEngine::get_conflict_file_content(h.repo.str(), c.file);
    EXPECT_FALSE(content.content) << c.file;
    EXPECT_NE(content.error.value_or("").find(c.error_part), std::string::npos) << c.file << ": " << content.error.value_or("");
  }
  fs::create_symlink("tracked.txt", h.repo.path() / "to-inside");
  ConflictContent link = GitEngine::get_conflict_file_content(h.repo.str(), "to-inside");
  EXPECT_NE(link.error.value_or("").find("symbolic link"), std::string::npos) << link.error.value_or("");
}

// Saving a resolution never writes through a link or into a FIFO.
TEST(WorkTreeReads, ResolveWritesOnlyRegularFiles) {
  Hostile h;
  fs::create_symlink("tracked.txt", h.repo.path() / "to-inside");
  for (const char* file : {"fifo", "to-inside", "to-secret", "linked-dir/secret.txt"}) {
    OpResult r = GitEngine::resolve_conflict(h.repo.str(), file, "resolved\n");
    EXPECT_FALSE(r.ok) << file;
  }
  EXPECT_EQ(h.repo.read("tracked.txt"), "t\n");
  EXPECT_EQ(fixture::read_file(h.outside.path() / "secret.txt"), "secret\n");
}

// A link already in the target folder would carry the extracted file out of it.
TEST(WorkTreeReads, ExtractRefusesLinksOnTheWay) {
  Repo repo;
  const std::string sha = repo.commit("first", {{"keys/id", "key\n"}, {"plain.txt", "p\n"}});
  TempDir target, elsewhere;
  fs::create_directory_symlink(elsewhere.path(), target.path() / "keys");
  fs::create_symlink(elsewhere.path() / "plain.txt", target.path() / "plain.txt");
  for (const char* file : {"keys/id", "plain.txt"}) {
    OpResult r = GitEngine::extract_files(repo.str(), sha, {file}, target.str());
    EXPECT_FALSE(r.ok) << file;
    EXPECT_NE(r.message.find("symbolic link"), std::string::npos) << r.message;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}
