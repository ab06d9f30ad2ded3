// Results the page must tell apart (conflicts, unmerged branch, nothing to commit, no upstream,
// rejected push, held lock), what is stopped half-way, and continuing or aborting it: decided
// from the repository's state and git's exit codes, so the same in English and in German.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "git_engine.hpp"
#include "repo_fixture.hpp"
#include "repository_state.hpp"
#include "scoped_env.hpp"

using fixture::Repo;
using fixture::ScopedEnv;

namespace {

std::string rev(const Repo& repo, const std::string& what) {
  RunResult r = repo.git({"rev-parse", "--verify", "-q", what}, false);
  return r.success ? trim(r.out) : "";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// git speaks the language under test: C (English), or German through LANGUAGE, which gettext
// honours only under a locale other than C.
class Language {
 public:
  explicit Language(const std::string& name) {
    if (name == "de") {
      all_ = std::make_unique<ScopedEnv>("LC_ALL", "C.UTF-8");
      language_ = std::make_unique<ScopedEnv>("LANGUAGE", "de");
    }
  }

 private:
  std::unique_ptr<ScopedEnv> all_, language_;
};

// main: base - ours; topic: base - theirs; both change the same line of file.txt.
struct Diverged {
  Repo repo;
  std::string base, ours, theirs;
  Diverged() {
    base = repo.commit("base", {{"file.txt", "base\n"}});
    repo.git({"checkout", "-q", "-b", "topic"});
    theirs = repo.commit("theirs", {{"file.txt", "theirs\n"}});
    repo.git({"checkout", "-q", "main"});
    ours = repo.commit("ours", {{"file.txt", "ours\n"}});
  }
};

struct Case {
  std::string name;
  std::function<OpResult(Diverged&)> act;
  std::string outcome;
  std::string operation;  // what get_repo_info reports afterwards ("" for null)
  int64_t conflicted = 0;
};

std::vector<Case> cases() {
  return {
      {"merge stops on conflicts", [](Diverged& d) { return GitEngine::merge_branch(d.repo.str(), "topic"); },
       outcome::kConflicts, "merge", 1},
      {"rebase stops on conflicts", [](Diverged& d) { return GitEngine::rebase_branch(d.repo.str(), "topic"); },
       outcome::kConflicts, "rebase", 1},
      {"interactive rebase stops on conflicts",
       [](Diverged& d) {
         return GitEngine::execute_interactive_rebase(d.repo.str(), "topic", {{"pick", d.ours}});
       },
       outcome::kConflicts, "rebase", 1},
      {"cherry-pick stopped by git itself",
       [](Diverged& d) {
         d.repo.git({"cherry-pick", "topic"}, false);
         return OpResult{true, ""};
       },
       "", "cherry-pick", 1},
      {"revert stopped by git itself",
       [](Diverged& d) {
         d.repo.commit("more", {{"file.txt", "more\n"}});
         d.repo.git({"revert", "--no-edit", d.ours}, false);
         return OpResult{true, ""};
       },
       "", "revert", 1},
      {"stash apply stops on conflicts",
       [](Diverged& d) {
         d.repo.write("file.txt", "stashed\n");
         d.repo.git({"stash", "push"});
         d.repo.commit("after", {{"file.txt", "after\n"}});
         return GitEngine::stash_apply(d.repo.str(), "stash@{0}");
       },
       outcome::kConflicts, "", 1},
      {"stash apply over staged work is refused",
       [](Diverged& d) {
         d.repo.write("file.txt", "stashed\n");
         d.repo.git({"stash", "push"});
         d.repo.write("staged.txt", "staged\n");
         d.repo.git({"add", "staged.txt"});
         return GitEngine::stash_apply(d.repo.str(), "stash@{0}");
       },
       outcome::kStagedChanges},
      {"delete of an unmerged branch",
       [](Diverged& d) { return GitEngine::delete_branch(d.repo.str(), "topic"); }, outcome::kNotFullyMerged},
      {"delete of the checked-out branch is no unmerged branch",
       [](Diverged& d) {
         d.repo.git({"checkout", "-q", "topic"});
         return GitEngine::delete_branch(d.repo.str(), "topic");
       },
       ""},
      {"delete of a missing branch", [](Diverged& d) { return GitEngine::delete_branch(d.repo.str(), "nope"); }, ""},
      {"commit with nothing staged",
       [](Diverged& d) { return GitEngine::commit(d.repo.str(), "empty"); }, outcome::kNothingToCommit},
      {"commit in a folder that is gone is no nothing-to-commit",
       [](Diverged& d) {
         std::filesystem::remove_all(d.repo.path());
         return GitEngine::commit(d.repo.str(), "gone");
       },
       ""},
      {"checkout stopped by a held index is no local-changes",
       [](Diverged& d) {
         d.repo.write("file.txt", "mine\n");
         fixture::write_file(d.repo.path() / ".git" / "index.lock", "");
         return GitEngine::checkout_branch(d.repo.str(), "topic");
       },
       outcome::kLocked},
      {"checkout stopped by local changes",
       [](Diverged& d) {
         d.repo.write("file.txt", "mine\n");
         return GitEngine::checkout_branch(d.repo.str(), "topic");
       },
       outcome::kLocalChanges},
      {"commit while another git holds the index",
       [](Diverged& d) {
         d.repo.write("new.txt", "new\n");
         d.repo.git({"add", "new.txt"});
         fixture::write_file(d.repo.path() / ".git" / "index.lock", "");
         return GitEngine::commit(d.repo.str(), "blocked");
       },
       outcome::kLocked},
      {"push without any remote", [](Diverged& d) { return GitEngine::push_repo(d.repo.str()); },
       outcome::kNoUpstream},
      {"pull without an upstream",
       [](Diverged& d) {
         d.repo.add_bare_origin();
         return GitEngine::pull_repo(d.repo.str());
       },
       outcome::kNoUpstream},
      {"first push publishes and sets the upstream",
       [](Diverged& d) {
         d.repo.add_bare_origin();
         return GitEngine::push_repo(d.repo.str());
       },
       outcome::kUpstreamSet},
      {"push behind the remote is rejected",
       [](Diverged& d) {
         d.repo.add_bare_origin();
         d.repo.git({"push", "-q", "-u", "origin", "main"});
         d.repo.git({"push", "-q", "-f", "origin", "topic:main"});
         return GitEngine::push_repo(d.repo.str());
       },
       outcome::kRemoteAhead},
  };
}

class Outcomes : public testing::TestWithParam<std::string> {};

}  // namespace

// Without this, the German runs would prove nothing.
TEST(OutcomesLanguage, GitReallySpeaksGermanUnderTheGermanSettings) {
  Diverged d;
  Language german("de");
  RunResult merge = d.repo.git({"merge", "topic"}, false);
  EXPECT_TRUE(contains(merge.out, "KONFLIKT")) << merge.out;
  EXPECT_FALSE(contains(merge.out, "CONFLICT")) << merge.out;
}

TEST_P(Outcomes, EachResultIsRecognisedFromStateInAnyLanguage) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Diverged d;
    Language language(GetParam());
    const OpResult r = c.act(d);
    EXPECT_EQ(r.outcome, c.outcome) << r.message;
    if (!c.outcome.empty() && c.outcome != outcome::kUpstreamSet) EXPECT_FALSE(r.ok);
    const RepoInfo info = GitEngine::get_repo_info(d.repo.str());
    EXPECT_EQ(info.operation, c.operation);
    EXPECT_EQ(info.conflicted_count, c.conflicted);
    EXPECT_EQ(to_json(info)["operation"], c.operation.empty() ? Json(nullptr) : Json(c.operation));
  }
}

// Continue finishes whatever stopped, with git's prepared message and never an editor (the
// configured one would fail); abort brings the branch back to where it was.
TEST_P(Outcomes, ContinueAndAbortActOnWhateverIsStopped) {
  struct Stop {
    std::string operation;
    std::function<void(Diverged&)> start;
    std::string message_part;  // of the commit continue makes
  };
  const std::vector<Stop> stops = {
      {"merge", [](Diverged& d) { d.repo.git({"merge", "topic"}, false); }, "topic"},
      {"rebase", [](Diverged& d) { d.repo.git({"rebase", "topic"}, false); }, "ours"},
      {"cherry-pick", [](Diverged& d) { d.repo.git({"cherry-pick", "topic"}, false); }, "theirs"},
      {"revert",
       [](Diverged& d) {
         d.repo.commit("more", {{"file.txt", "more\n"}});
         d.repo.git({"revert", "--no-edit", d.ours}, false);
       },
       "ours"},
  };
  for (const Stop& stop : stops) {
    for (const bool go_on : {true, false}) {
      SCOPED_TRACE(stop.operation + (go_on ? " continue" : " abort"));
      Diverged d;
      d.repo.git({"config", "core.editor", "false"});
      Language language(GetParam());
      stop.start(d);
      const std::string before = rev(d.repo, "HEAD");
      ASSERT_EQ(GitEngine::get_repo_info(d.repo.str()).operation, stop.operation);

      OpResult early = GitEngine::continue_operation(d.repo.str());
      EXPECT_FALSE(early.ok);
      EXPECT_EQ(early.outcome, outcome::kConflicts) << early.message;

      if (go_on) {
        d.repo.write("file.txt", "resolved\n");
        d.repo.git({"add", "file.txt"});
        OpResult r = GitEngine::continue_operation(d.repo.str());
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(d.repo.read("file.txt"), "resolved\n");
        EXPECT_TRUE(contains(d.repo.git({"log", "-1", "--format=%B"}).out, stop.message_part));
      } else {
        OpResult r = GitEngine::abort_operation(d.repo.str());
        ASSERT_TRUE(r.ok) << r.message;
        if (stop.operation != "rebase") EXPECT_EQ(rev(d.repo, "HEAD"), before);
        EXPECT_EQ(rev(d.repo, "main"), stop.operation == "revert" ? rev(d.repo, "HEAD") : d.ours);
      }
      const RepoInfo info = GitEngine::get_repo_info(d.repo.str());
      EXPECT_EQ(info.operation, "");
      EXPECT_EQ(info.conflicted_count, 0);
    }
  }
  Diverged clean;
  for (auto* op : {&GitEngine::continue_operation, &GitEngine::abort_operation}) {
    OpResult r = op(clean.repo.str());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(contains(r.message, "Nothing is stopped")) << r.message;
  }
}

// A colleague's commit reached origin; our fetch moved origin/main over it; a force push of a
// branch that never saw that commit must not drop it (the lease alone would let it pass).
TEST_P(Outcomes, ForcePushNeverDropsACommitOnlyFetched) {
  Repo mine;
  mine.commit("base", {{"file.txt", "base\n"}});
  const std::string origin = mine.add_bare_origin();
  mine.git({"push", "-q", "-u", "origin", "main"});
  Repo colleague;
  colleague.git({"pull", "-q", origin, "main"});
  const std::string theirs = colleague.commit("colleague", {{"theirs.txt", "x\n"}});
  colleague.git({"push", "-q", origin, "main"});

  mine.commit("mine", {{"mine.txt", "y\n"}});
  Language language(GetParam());
  ASSERT_TRUE(GitEngine::fetch_repo(mine.str()).ok);
  OpResult r = GitEngine::push_repo(mine.str(), true);
  EXPECT_FALSE(r.ok) << r.message;
  EXPECT_EQ(r.outcome, outcome::kPushRejected);
  EXPECT_EQ(trim(fixture::git(origin, {"rev-parse", "main"}).out), theirs);

  // Once the branch contains what was fetched, the force push goes through.
  mine.git({"merge", "-q", "--no-edit", "origin/main"});
  OpResult after = GitEngine::push_repo(mine.str(), true);
  EXPECT_TRUE(after.ok) << after.message;
  EXPECT_EQ(trim(fixture::git(origin, {"rev-parse", "main"}).out), rev(mine, "HEAD"));
}

INSTANTIATE_TEST_SUITE_P(Languages, Outcomes, testing::Values("C", "de"));
