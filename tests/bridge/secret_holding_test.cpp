// The processes that hold a sign-in answer on its way to git (quorvel-askpass, and the bridge
// or window while a question is answered or a password from an address is kept) write no core
// dump while they hold it, so the answer cannot end up in a file on the disk.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "askpass_channel.hpp"
#include "operation.hpp"
#include "repo_fixture.hpp"
#include "scoped_env.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Starts argv in `folder` with core dumps allowed (the kernel writes them there as "core*" when
// the system's pattern is a plain name); returns its process id.
pid_t start_allowing_core(const fs::path& folder, const std::vector<std::string>& argv,
                          const std::vector<std::string>& extra_env = {}) {
  std::vector<std::string> command = {"/bin/sh", "-c", "cd \"$0\" && ulimit -c unlimited && exec \"$@\"",
                                      utf8_string(folder)};
  command.insert(command.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (auto& a : command) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env_text = extra_env;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, args.data(), env.data()) != 0) return 0;
  return pid;
}

// Ends the process with SIGABRT, whose default is to dump core; true when it did.
bool dumped_core_on_abort(pid_t pid) {
  ::kill(pid, SIGABRT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WCOREDUMP(status);
}

bool holds_core_file(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("core")) return true;
  return false;
}

// Whether this machine writes a core dump of an ordinary program killed by SIGABRT; the tests
// below prove nothing where it does not (a pattern that pipes dumps away, a limit we cannot lift).
bool machine_dumps_cores(const fs::path& folder) {
  const pid_t pid = start_allowing_core(folder, {"sleep", "30"});
  if (pid <= 0) return false;
  // sh has become sleep once its command line shows it.
  for (int i = 0; i < 500; ++i) {
    const std::string cmdline = fixture::read_file(fs::path("/proc") / std::to_string(pid) / "cmdline");
    if (cmdline.starts_with("sleep")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool dumped = dumped_core_on_abort(pid);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove(entry.path(), ec);
  return dumped;
}

}  // namespace

TEST(SecretHolding, TheAskpassProgramWritesNoCoreDumpWhileItWaitsForTheAnswer) {
  fixture::TempDir folder("quorvel-cores");
  if (!machine_dumps_cores(folder.path())) GTEST_SKIP() << "this machine writes no core dumps to compare with";
  // A channel standing for the operation's: it takes the question and never answers.
  fixture::TempDir channel_dir("quorvel-channel");
  const std::string socket_path = utf8_string(channel_dir.path() / "channel");
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  const pid_t pid = start_allowing_core(folder.path(), {QUORVEL_ASKPASS_PATH, "Password for 'https://alice@host': "},
                                        {"QUORVEL_ASKPASS_SOCKET=" + socket_path, "QUORVEL_ASKPASS_TOKEN=token"});
  ASSERT_GT(pid, 0);
  // Its question has arrived: it now waits for the answer.
  const int client = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(client, 0);
  std::string question;
  char buffer[256];
  for (ssize_t n; (n = ::read(client, buffer, sizeof buffer)) > 0;) question.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(question, "token\nPassword for 'https://alice@host': ");
  EXPECT_FALSE(dumped_core_on_abort(pid));
  EXPECT_FALSE(holds_core_file(folder.path()));
  ::close(client);
  ::close(listener);
}

// In the process that serves the channel: not dumpable from the question until the answer has
// gone, dumpable again afterwards; the same while a password taken from an address is kept.
TEST(SecretHolding, TheServingProcessIsNotDumpableWhileItHoldsAnAnswer) {
  ASSERT_EQ(::prctl(PR_GET_DUMPABLE), 1);
  std::atomic<int> dumpable_while_asked{-1};
  std::shared_ptr<Operation> op;
  op = std::make_shared<Operation>(7, nullptr, [&](const PromptRequest&) {
    dumpable_while_asked = ::prctl(PR_GET_DUMPABLE);
    std::thread([&op] { op->answer_prompt(std::string("typed")); }).detach();
  });
  OperationScope scope(op);
  fixture::ScopedEnv program("QUORVEL_ASKPASS_PROGRAM", QUORVEL_ASKPASS_PATH);
  std::vector<EnvOverride> env = askpass_environment(*op);
  ASSERT_FALSE(env.empty());
  ProcessOutput asked = run_process({QUORVEL_ASKPASS_PATH, "Password: "}, std::nullopt, std::string(), env);
  EXPECT_EQ(asked.out, "typed\n");
  EXPECT_EQ(dumpable_while_asked, 0);
  EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 1);

  op->supply_secret("https://alice@host", "from-the-address");
  EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
  ProcessOutput supplied =
      run_process({QUORVEL_ASKPASS_PATH, "Password for 'https://alice@host': "}, std::nullopt, std::string(), env);
  EXPECT_EQ(supplied.out, "from-the-address\n");
  op->forget_supplied_secret();
  EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 1);
}
