// The user's merge tool for one conflicted file, through git mergetool: it resolves the file
// with what the tool wrote; without merge.tool nothing runs; a repository's own tool command
// runs only once the repository is trusted.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "git_engine.hpp"
#include "repo_fixture.hpp"
#include "scoped_env.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using fixture::ScopedEnv;
using fixture::TempDir;

namespace {

// notes.txt conflicts after merging topic into main.
void conflicted(const Repo& repo) {
  repo.commit("base", {{"notes.txt", "a\nb\nc\n"}});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic", {{"notes.txt", "a\ntopic\nc\n"}});
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", {{"notes.txt", "a\nmain\nc\n"}});
  EXPECT_FALSE(GitEngine::merge_branch(repo.str(), "topic").ok);
}

// The user's global configuration for the scope: the test home's own, then `extra`.
class UserConfig {
 public:
  explicit UserConfig(const std::string& extra) {
    const fs::path file = dir_.path() / "gitconfig";
    // GIT_CONFIG_GLOBAL replaces the home's .gitconfig instead of adding to it, so the include
    // brings those settings back; `extra` comes last and wins where both set a single value.
    fixture::write_file(file, "[include]\n\tpath = " + std::string(std::getenv("HOME")) + "/.gitconfig\n" + extra);
    env_ = std::make_unique<ScopedEnv>("GIT_CONFIG_GLOBAL", utf8_string(file));
  }

 private:
  // Declared before env_ and so destroyed after it: the variable's scope ends while the file it
  // names still exists.
  TempDir dir_{"quorvel-user-config"};
  std::unique_ptr<ScopedEnv> env_;
};

// The backslash is unescaped twice before printf sees it: C++ turns four into two, and git's
// config parser turns two into one, leaving \n. With trustExitCode git takes the command's exit
// status as the verdict on the merge.
const std::string kUsersTool =
    "[merge]\n\ttool = fake\n[mergetool \"fake\"]\n\tcmd = printf 'from the tool\\\\n' > \"$MERGED\"\n\ttrustExitCode = true\n";

// Lists the index's conflict stages; empty output means no path is left unmerged.
std::string unmerged(const Repo& repo) { return repo.git({"ls-files", "-u"}).out; }

}  // namespace

TEST(MergeTool, TheUsersToolResolvesTheFileWithWhatItWrote) {
  UserConfig config(kUsersTool);
  Repo repo;
  conflicted(repo);
  OpResult r = GitEngine::open_merge_tool(repo.str(), "notes.txt");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(repo.read("notes.txt"), "from the tool\n");
  EXPECT_EQ(unmerged(repo), "");
}

TEST(MergeTool, NothingRunsWithoutAToolOrAConflict) {
  Repo repo;
  conflicted(repo);
  // No user tool is configured yet, so the real conflict in notes.txt must stay as it is.
  EXPECT_FALSE(GitEngine::open_merge_tool(repo.str(), "notes.txt").ok);
  EXPECT_NE(unmerged(repo), "");
  // From here a tool exists, so the two refusals below depend on the path alone: one has no
  // conflict, the other points outside the repository.
  UserConfig config(kUsersTool);
  EXPECT_FALSE(GitEngine::open_merge_tool(repo.str(), "no-such.txt").ok);
  EXPECT_FALSE(GitEngine::open_merge_tool(repo.str(), "../outside.txt").ok);
}

TEST(MergeTool, ARepositorysOwnToolRunsOnlyOnceTrusted) {
  Repo repo;
  conflicted(repo);
  // The marker shows whether the command ran at all; a failed result alone could also come from a
  // tool that started and then failed.
  const fs::path marker = repo.path() / ".git" / "tool-ran";
  repo.git({"config", "merge.tool", "own"});
  repo.git({"config", "mergetool.own.cmd", "touch .git/tool-ran; printf 'own\\n' > \"$MERGED\""});
  repo.git({"config", "mergetool.own.trustExitCode", "true"});
  ASSERT_FALSE(GitEngine::get_repository_trust(repo.str()).trusted) << "the tool command is a reason to ask";

  EXPECT_FALSE(GitEngine::open_merge_tool(repo.str(), "notes.txt").ok);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_NE(unmerged(repo), "");

  // Trust is the only thing that changes between the refused call and this one.
  ASSERT_TRUE(GitEngine::set_repository_trust(repo.str(), true).ok);
  OpResult r = GitEngine::open_merge_tool(repo.str(), "notes.txt");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(repo.read("notes.txt"), "own\n");
}
