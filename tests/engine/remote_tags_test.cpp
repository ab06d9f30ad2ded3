// The tags a remote has, asked of the remote: pushed ones are listed, local-only ones are not,
// and a remote that cannot be asked is answered as unknown rather than as having no tags.

#include <gtest/gtest.h>

#include <algorithm>

#include "git_engine.hpp"
#include "remote_tags.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;

namespace {

std::vector<std::string> names(const Json& answer) {
  std::vector<std::string> out;
  for (const auto& t : answer["tags"]) out.push_back(t.get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(RemoteTags, PushedTagsAreListedAndLocalOnesAreNot) {
  Repo repo;
  repo.commit("A", {{"a.txt", "a\n"}});
  repo.add_bare_origin();
  ASSERT_TRUE(GitEngine::create_tag(repo.str(), "v1", "HEAD").ok);
  ASSERT_TRUE(GitEngine::create_tag(repo.str(), "v1-annotated", "HEAD", "Release one").ok);
  ASSERT_TRUE(GitEngine::create_tag(repo.str(), "local-only", "HEAD").ok);
  ASSERT_TRUE(GitEngine::push_tag(repo.str(), "origin", "v1").ok);
  ASSERT_TRUE(GitEngine::push_tag(repo.str(), "origin", "v1-annotated").ok);

  Json answer = list_remote_tags(repo.str(), "origin");
  EXPECT_TRUE(answer["known"].get<bool>()) << answer.dump();
  EXPECT_EQ(names(answer), (std::vector<std::string>{"v1", "v1-annotated"}));

  ASSERT_TRUE(GitEngine::delete_remote_tag(repo.str(), "origin", "v1").ok);
  EXPECT_EQ(names(list_remote_tags(repo.str(), "origin")), (std::vector<std::string>{"v1-annotated"}));
}

TEST(RemoteTags, ARemoteThatCannotBeAskedIsUnknown) {
  Repo repo;
  repo.commit("A", {{"a.txt", "a\n"}});
  for (const std::string remote : {"nowhere", "--upload-pack=touch owned", ""}) {
    Json answer = list_remote_tags(repo.str(), remote);
    EXPECT_FALSE(answer["known"].get<bool>()) << remote;
    EXPECT_TRUE(answer["tags"].empty()) << remote;
    EXPECT_NE(answer.value("error", ""), "") << remote;
  }
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "owned"));
}
