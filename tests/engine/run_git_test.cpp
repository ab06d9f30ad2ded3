#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

using fixture::Repo;
using fixture::TempDir;

namespace {

// Restores an environment variable when the test ends.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> old;
  ScopedEnv(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
    if (const char* v = std::getenv(name.c_str())) old = v;
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  ~ScopedEnv() {
    if (old) ::setenv(name.c_str(), old->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

// The scheduling policy (the 41st field of /proc/PID/stat) a file written by a child holds, or
// -1 when the file did not come within the time given.
int policy_in_stat_file(const std::filesystem::path& file) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(file);
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));  // from the third field on
  std::string field;
  for (int i = 3; i <= 41 && fields >> field; ++i)
    if (i == 41) return std::stoi(field);
  return -1;
}

}  // namespace

#ifdef __linux__
// A cache write started in the background must leave the processor to the window and to the
// git runs a user waits for; a program the user opens (a terminal, an editor) must not inherit
// that, or everything started from it would crawl.
TEST(RunGit, BackgroundWorkRunsInTheIdleClassAndWhatTheUserOpensDoesNot) {
  TempDir dir;
  // The shell's child reads its own stat; it inherits the class the shell was started in.
  const std::string record = "cat /proc/self/stat > \"$1.part\" && mv \"$1.part\" \"$1\"";
  const std::vector<std::pair<DetachedPriority, int>> cases = {
      {DetachedPriority::Normal, SCHED_OTHER},
      {DetachedPriority::Background, SCHED_IDLE},
  };
  int n = 0;
  for (const auto& [priority, policy] : cases) {
    const auto file = dir.path() / ("stat" + std::to_string(n++));
    std::string error;
    ASSERT_TRUE(spawn_detached({"sh", "-c", record, "sh", file.string()}, dir.str(), &error, priority)) << error;
    EXPECT_EQ(policy_in_stat_file(file), policy) << "case " << n;
  }

  // The engine's detached git runs are such background work: here git runs a shell alias.
  Repo repo;
  const auto file = dir.path() / "git-stat";
  std::string error;
  ASSERT_TRUE(start_git_detached({"-c", "alias.record=!f() { " + record + "; }; f", "record", file.string()}, repo.str(), &error))
      << error;
  EXPECT_EQ(policy_in_stat_file(file), SCHED_IDLE);
}
#endif

// The suites run once in English and once with git speaking German (ctest label "german");
// this proves each run really got the language it asked for.
TEST(RunGit, GitSpeaksTheLanguageOfTheRun) {
  TempDir dir;
  RunResult r = run_git({"rev-parse", "--git-dir"}, dir.str());
  ASSERT_FALSE(r.success);
  const char* language = std::getenv("QUORVEL_GIT_LANGUAGE");
  if (language && std::string(language).rfind("de", 0) == 0)
    EXPECT_NE(r.err.find("Kein Git-Repository"), std::string::npos) << "git did not speak German: " << r.err;
  else
    EXPECT_NE(r.err.find("not a git repository"), std::string::npos) << r.err;
}

TEST(RunGit, MissingFolderIsAFailedRunNotAnException) {
  RunResult r = run_git({"--version"}, "/no/such/folder/anywhere");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "");
}

TEST(RunGit, MissingGitIsAFailedRun) {
  TempDir empty;
  ScopedEnv path("PATH", empty.str());
  RunResult r = run_git({"--version"});
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("git"), std::string::npos);
}

TEST(RunGit, NonZeroExitKeepsBothOutputs) {
  TempDir dir;
  RunResult r = run_git({"rev-parse", "--is-inside-work-tree"}, dir.str());
  EXPECT_FALSE(r.success);
  // git's own words, in whatever language the run has (GitSpeaksTheLanguageOfTheRun).
  ProcessOutput direct = run_process({"git", "rev-parse", "--is-inside-work-tree"}, dir.str(), std::nullopt);
  EXPECT_NE(r.err, "");
  EXPECT_EQ(r.err, direct.err);
}

TEST(RunGit, InvalidUtf8BecomesReplacementAndLineEndsBecomeLf) {
  Repo repo;
  // Content comes back through `cat-file` untouched by git, so the decoding is ours.
  repo.write("bytes.txt", std::string("caf\xC3\xA9 ok\r\nbad \xFF\xFE end\rlast\r\n"));
  RunResult hash = repo.git({"hash-object", "-w", "bytes.txt"});
  RunResult r = run_git({"cat-file", "-p", trim(hash.out)}, repo.str());
  ASSERT_TRUE(r.success);
  EXPECT_EQ(r.out, "caf\xC3\xA9 ok\nbad \xEF\xBF\xBD\xEF\xBF\xBD end\nlast\n");
}

// File contents and names that go back to git byte for byte: output untouched, errors as text.
TEST(RunGit, BytesRunKeepsOutputExactlyAndExplainsFailures) {
  Repo repo;
  const std::string bytes("caf\xC3\xA9 ok\r\nbad \xFF\xFE end\rlast\r\n");
  repo.write("bytes.txt", bytes);
  const std::string hash = trim(repo.git({"hash-object", "-w", "bytes.txt"}).out);
  RunResult r = run_git_bytes({"cat-file", "-p", hash}, repo.str());
  ASSERT_TRUE(r.success) << r.err;
  EXPECT_EQ(r.out, bytes);
  EXPECT_EQ(r.exit_code, 0);

  RunResult missing = run_git_bytes({"cat-file", "-p", "no-such-object"}, repo.str());
  EXPECT_FALSE(missing.success);
  EXPECT_GT(missing.exit_code, 0);
  EXPECT_NE(missing.err.find("no-such-object"), std::string::npos) << missing.err;
}

// However git is started, a cancelled request gets the one answer the page knows.
TEST(RunGit, EveryWayOfStartingGitAnswersACancelledRequestAlike) {
  Repo repo;
  auto operation = std::make_shared<Operation>(1, nullptr, nullptr);
  OperationScope scope(operation);
  operation->cancel();
  const std::vector<std::pair<const char*, std::function<RunResult()>>> runs = {
      {"run_git", [&] { return run_git({"status"}, repo.str()); }},
      {"run_git_with_env", [&] { return run_git_with_env({"status"}, repo.str(), std::nullopt, {}); }},
      {"run_git_bytes", [&] { return run_git_bytes({"status", "-z"}, repo.str()); }},
  };
  for (const auto& [name, run] : runs) {
    RunResult r = run();
    EXPECT_FALSE(r.success) << name;
    EXPECT_EQ(r.err, kCancelledMessage) << name;
  }
}

TEST(RunGit, ArgumentsReachGitUnsplitAndUninterpreted) {
  Repo repo;
  const std::string message = "it's \"quoted\" $HOME `id` ; | & > x * ?\nsecond line";
  repo.git({"commit", "-q", "--allow-empty", "-m", message});
  RunResult r = run_git({"log", "-1", "--format=%B"}, repo.str());
  ASSERT_TRUE(r.success);
  EXPECT_EQ(trim(r.out), message);
}

TEST(RunGit, InputTextReachesStandardInput) {
  Repo repo;
  RunResult r = run_git({"hash-object", "--stdin"}, repo.str(), std::string("hello\n"));
  ASSERT_TRUE(r.success);
  EXPECT_EQ(trim(r.out), "ce013625030ba8dba906f756967f9e9ca394464a");
}

TEST(RunGit, AChildWithoutInputNeverWaitsOnOurStandardInput) {
  // Our standard input becomes a pipe that nobody writes to or closes, as under a launcher.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(fds[0], STDIN_FILENO);
  ProcessOutput p = run_process({"timeout", "10", "cat"}, std::nullopt, std::nullopt);
  ::dup2(saved, STDIN_FILENO);
  for (int fd : {saved, fds[0], fds[1]}) ::close(fd);
  ASSERT_TRUE(p.started) << p.error;
  EXPECT_EQ(p.exit_code, 0) << "cat waited on the inherited pipe (124: stopped by timeout)";
  EXPECT_EQ(p.out, "");
}

TEST(RunGit, LargeOutputOnBothStreamsDoesNotDeadlock) {
  Repo repo;
  // Several megabytes on standard output while git also writes to standard error.
  std::string big(8 * 1024 * 1024, 'x');
  for (size_t i = 100; i < big.size(); i += 101) big[i] = '\n';
  repo.write("big.txt", big);
  RunResult hash = repo.git({"hash-object", "-w", "big.txt"});
  RunResult r = run_git({"cat-file", "-p", trim(hash.out)}, repo.str());
  ASSERT_TRUE(r.success);
  EXPECT_EQ(r.out.size(), big.size());
  RunResult both = run_git({"cat-file", "--batch"}, repo.str(), trim(hash.out) + "\n0000000000000000000000000000000000000001\n");
  EXPECT_GT(both.out.size(), big.size());
}

// Output over the limit is not taken in, only measured; at the limit it is read whole. The
// exit code and standard error come back either way.
TEST(RunGit, OutputOverTheLimitIsOnlyMeasured) {
  Repo repo;
  const std::string text = std::string(5000, 'y') + "\n";
  repo.write("f.txt", text);
  const std::string blob = trim(repo.git({"hash-object", "-w", "f.txt"}).out);
  struct Case {
    uint64_t limit;
    bool read;
  };
  for (const Case& c : {Case{text.size() - 1, false}, Case{text.size(), true}, Case{UINT64_MAX, true}}) {
    RunResult r = run_git_within({"cat-file", "-p", blob}, repo.str(), c.limit);
    EXPECT_TRUE(r.success) << c.limit;
    EXPECT_EQ(r.out, c.read ? text : "") << c.limit;
    EXPECT_EQ(r.unread_out_size, c.read ? 0u : text.size()) << c.limit;
  }
  RunResult failed = run_git_within({"cat-file", "-p", "0000000000000000000000000000000000000001"}, repo.str(), 1);
  EXPECT_FALSE(failed.success);
  EXPECT_GT(failed.exit_code, 0);
  EXPECT_FALSE(trim(failed.err).empty());
  EXPECT_EQ(failed.unread_out_size, 0u);
}

TEST(RunGit, EnvironmentOverridesApplyToOneRunOnly) {
  Repo repo;
  RunResult r = run_git_with_env({"var", "GIT_EDITOR"}, repo.str(), std::nullopt, {{"GIT_EDITOR", "my-editor"}});
  EXPECT_EQ(trim(r.out), "my-editor");
  RunResult removed = run_git_with_env({"config", "--get", "user.name"}, repo.str(), std::nullopt, {{"HOME", std::nullopt}});
  EXPECT_FALSE(removed.success);
}

TEST(Text, DecodeReplacesEachInvalidSequence) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD"},          // truncated three-byte sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\x80z", "a\xEF\xBF\xBDz"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8(c.in), c.out) << c.in;
}

TEST(Text, TrimKeepsSeparators) {
  EXPECT_EQ(trim(" \t\x1f" "a\x1e\n "), "\x1f" "a\x1e");
  EXPECT_EQ(last_component("a/b/c.txt"), "c.txt");
  EXPECT_EQ(last_component("a/b/"), "");
}
