// Commit signatures as git verifies them, with an SSH key made here (gpg.format=ssh and an
// allowed-signers file): a good one, one whose commit was altered after signing, none; and
// commits made signed when commit.gpgsign asks for it, or refused when signing fails.

#include <gtest/gtest.h>

#include <filesystem>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;
using fixture::TempDir;

namespace {

struct SigningRepo {
  Repo repo;
  TempDir keys;
  std::string key;
  SigningRepo() {
    key = (keys.path() / "id").string();
    ProcessOutput made =
        run_process_unguarded({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "tester", "-f", key}, keys.str(), std::nullopt);
    EXPECT_EQ(made.exit_code, 0) << made.err << made.error;
    const std::string pub = trim(fixture::read_file(key + ".pub"));
    const std::string allowed = (keys.path() / "allowed").string();
    fixture::write_file(allowed, "signer@example.com namespaces=\"git\" " + pub + "\n");
    repo.git({"config", "gpg.format", "ssh"});
    repo.git({"config", "user.signingKey", key + ".pub"});
    repo.git({"config", "gpg.ssh.allowedSignersFile", allowed});
    repo.commit("base", {{"a.txt", "a\n"}});
  }
  std::string status_letter(const std::string& sha) const {
    return trim(repo.git({"log", "-1", "--format=%G?", sha}).out);
  }
};

}  // namespace

TEST(Signatures, GoodTamperedAndUnsignedAreToldApartAsGitVerifiesThem) {
  SigningRepo s;
  const std::string unsigned_sha = s.repo.head();
  s.repo.write("a.txt", "signed\n");
  s.repo.git({"commit", "-q", "-S", "-am", "Signed change"});
  const std::string signed_sha = s.repo.head();
  // The same commit with its message changed after signing: the signature no longer fits.
  std::string object = s.repo.git({"cat-file", "commit", signed_sha}).out;
  object.replace(object.find("Signed change"), 13, "Altered change");
  const std::string object_file = (s.keys.path() / "altered").string();
  fixture::write_file(object_file, object);
  const std::string altered = trim(s.repo.git({"hash-object", "-t", "commit", "-w", object_file}).out);

  struct Case {
    std::string sha, status, letter;
  };
  for (const Case& c : {Case{signed_sha, "good", "G"}, Case{altered, "bad", "B"}, Case{unsigned_sha, "none", "N"}}) {
    const CommitDetails d = GitEngine::get_commit_details(s.repo.str(), c.sha);
    ASSERT_TRUE(d.found);
    EXPECT_EQ(s.status_letter(c.sha), c.letter);
    EXPECT_EQ(d.signature.status, c.status) << c.sha;
    if (c.status == "good") {
      EXPECT_EQ(d.signature.signer, "signer@example.com");
      EXPECT_EQ(d.signature.key, trim(s.repo.git({"log", "-1", "--format=%GK", c.sha}).out));
      EXPECT_FALSE(d.signature.key.empty());
    }
    if (c.status == "none") EXPECT_TRUE(d.signature.signer.empty() && d.signature.key.empty());
  }
  // After the members the details had before.
  const Json json = to_json(GitEngine::get_commit_details(s.repo.str(), signed_sha));
  std::vector<std::string> keys;
  for (const auto& [k, v] : json.items()) keys.push_back(k);
  EXPECT_EQ(keys.back(), "signature");
  EXPECT_EQ(keys[keys.size() - 2], "files");
}

TEST(Signatures, CommitGpgSignMakesASignedCommitAndAFailedSigningCommitsNothing) {
  SigningRepo s;
  s.repo.git({"config", "commit.gpgsign", "true"});
  s.repo.write("a.txt", "one\n");
  s.repo.git({"add", "a.txt"});
  OpResult made = GitEngine::commit(s.repo.str(), "Signed by configuration");
  ASSERT_TRUE(made.ok) << made.message;
  EXPECT_EQ(s.status_letter("HEAD"), "G");
  EXPECT_EQ(GitEngine::get_commit_details(s.repo.str(), s.repo.head()).signature.status, "good");

  const std::string before = s.repo.head();
  s.repo.git({"config", "user.signingKey", (s.keys.path() / "no-such-key.pub").string()});
  s.repo.write("a.txt", "two\n");
  s.repo.git({"add", "a.txt"});
  OpResult failed = GitEngine::commit(s.repo.str(), "Cannot be signed");
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.message.empty());
  EXPECT_EQ(s.repo.head(), before);  // never an unsigned commit in its place
}
