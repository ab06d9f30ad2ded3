// Tags: lightweight and annotated, deleted, pushed to and deleted from a bare remote; names that
// look like options or push targets stay names.

#include <gtest/gtest.h>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

namespace {

std::string object_type(const std::string& dir, const std::string& ref) {
  return trim(fixture::git(dir, {"cat-file", "-t", ref}).out);
}

bool has_ref(const std::string& dir, const std::string& ref) {
  return fixture::git(dir, {"rev-parse", "--verify", "--quiet", ref}, false).success;
}

}  // namespace

TEST(Tags, LightweightWithoutMessageAnnotatedWithOne) {
  Repo repo;
  const std::string first = repo.commit("first", {{"a.txt", "1\n"}});
  repo.commit("second", {{"a.txt", "2\n"}});

  OpResult light = GitEngine::create_tag(repo.str(), "v1", first);
  ASSERT_TRUE(light.ok) << light.message;
  EXPECT_EQ(object_type(repo.str(), "refs/tags/v1"), "commit");
  EXPECT_EQ(trim(repo.git({"rev-parse", "v1^{commit}"}).out), first);

  // A message line that begins with "#" and one that looks like an option are kept as text.
  const std::string message = "Release 2\n\n# not a comment\n--force\n";
  OpResult annotated = GitEngine::create_tag(repo.str(), "v2", "HEAD", message);
  ASSERT_TRUE(annotated.ok) << annotated.message;
  EXPECT_EQ(object_type(repo.str(), "refs/tags/v2"), "tag");
  EXPECT_EQ(repo.git({"for-each-ref", "--format=%(contents)", "refs/tags/v2"}).out, message + "\n");

  OpResult again = GitEngine::create_tag(repo.str(), "v1", "HEAD");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(trim(repo.git({"rev-parse", "v1"}).out), first) << "an existing tag is never moved";

  OpResult deleted = GitEngine::delete_tag(repo.str(), "v1");
  ASSERT_TRUE(deleted.ok) << deleted.message;
  EXPECT_FALSE(has_ref(repo.str(), "refs/tags/v1"));
  EXPECT_FALSE(GitEngine::delete_tag(repo.str(), "v1").ok);
}

TEST(Tags, NamesAndCommitsThatAreNotNamesAreRefused) {
  Repo repo;
  repo.commit("first", {{"a.txt", "1\n"}});
  const std::string refs_before = repo.git({"for-each-ref"}).out;
  for (const std::string name : {"", "-d", "--list", "a:b", "a*", "..", "with space"}) {
    OpResult r = GitEngine::create_tag(repo.str(), name, "HEAD");
    EXPECT_FALSE(r.ok) << name;
    EXPECT_FALSE(r.message.empty()) << name;
    EXPECT_FALSE(GitEngine::delete_tag(repo.str(), name).ok) << name;
  }
  for (const std::string sha : {"", "--all", "no-such-commit", "HEAD:a.txt"})
    EXPECT_FALSE(GitEngine::create_tag(repo.str(), "t", sha).ok) << sha;
  EXPECT_EQ(repo.git({"for-each-ref"}).out, refs_before);
}

TEST(Tags, PushAndDeleteOnABareRemote) {
  Repo repo;
  const std::string first = repo.commit("first", {{"a.txt", "1\n"}});
  const std::string origin = repo.add_bare_origin();
  // A branch with the tag's name must not be what is pushed or deleted.
  repo.git({"branch", "v1"});
  ASSERT_TRUE(GitEngine::create_tag(repo.str(), "v1", first, "first release").ok);

  OpResult pushed = GitEngine::push_tag(repo.str(), "origin", "v1");
  ASSERT_TRUE(pushed.ok) << pushed.message;
  EXPECT_EQ(object_type(origin, "refs/tags/v1"), "tag");
  EXPECT_FALSE(has_ref(origin, "refs/heads/v1"));

  OpResult removed = GitEngine::delete_remote_tag(repo.str(), "origin", "v1");
  ASSERT_TRUE(removed.ok) << removed.message;
  EXPECT_FALSE(has_ref(origin, "refs/tags/v1"));
  EXPECT_TRUE(has_ref(repo.str(), "refs/tags/v1")) << "the local tag stays";

  EXPECT_FALSE(GitEngine::push_tag(repo.str(), "origin", "missing").ok);
  EXPECT_FALSE(GitEngine::push_tag(repo.str(), "--mirror", "v1").ok);
  EXPECT_FALSE(GitEngine::push_tag(repo.str(), "no-such-remote", "v1").ok);
}
