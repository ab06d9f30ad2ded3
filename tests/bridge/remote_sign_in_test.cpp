// Sign-in, progress and cancel through `quorvel-bridge --events`, against real servers on
// 127.0.0.1 that each test starts and stops: git's http-backend behind Basic authentication
// (tests/servers/git_http_server.py) and an OpenSSH server with its own configuration.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "child_process.hpp"
#include "git_engine.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;
using fixture::Repo;
using fixture::TempDir;

namespace {

const std::string kUser = "alice";
const std::string kPassword = "s3cret";

// A bare repository holding `files` files of random (incompressible) bytes, `size` each.
std::string make_served_repository(const fs::path& root, int files, size_t size) {
  Repo work("quorvel-served");
  std::mt19937 random(7);
  for (int i = 0; i < files; ++i) {
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(random() & 0xFF);
    work.write("data/" + std::to_string(i) + ".bin", content);
  }
  work.write("README", "served\n");
  work.git({"add", "-A"});
  work.git({"commit", "-q", "-m", "content"});
  const fs::path bare = root / "project.git";
  fixture::git(utf8_string(root), {"clone", "-q", "--bare", work.str(), utf8_string(bare)});
  return utf8_string(bare);
}

class HttpServer {
 public:
  HttpServer(const fs::path& root, int slow_bytes_per_second = 0)
      : process_({"python3", std::string(QUORVEL_TEST_SERVERS) + "/git_http_server.py", utf8_string(root), "--user",
                  kUser, "--password", kPassword, "--slow-bytes-per-second", std::to_string(slow_bytes_per_second)}) {
    std::optional<std::string> line = process_.read_line(30);
    port_ = line ? std::stoi(*line) : 0;
  }
  std::string url(const std::string& repo = "project.git") const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + repo;
  }
  bool running() const { return port_ > 0; }

 private:
  ChildProcess process_;
  int port_ = 0;
};

// What one request saw before its answer.
struct Exchange {
  Json result;
  std::vector<Json> prompts;
  std::vector<Json> progress;
};

using PromptAnswerer = std::function<Json(const Json& prompt)>;  // a string, or null to cancel

class EventBridge {
 public:
  explicit EventBridge(const std::vector<EnvOverride>& env = {}) : process_({QUORVEL_BRIDGE_PATH, "--events"}, env) {}

  void send(const Json& message) { process_.write_line(message.dump()); }
  std::optional<Json> next(double timeout_seconds) {
    std::optional<std::string> line = process_.read_line(timeout_seconds);
    return line ? std::optional<Json>(Json::parse(*line)) : std::nullopt;
  }

  // Sends the request and plays the user until its answer arrives. `on_progress` may act (cancel).
  Exchange run(int64_t id, const std::string& op, const Json& args, const PromptAnswerer& answer,
               const std::function<void(const Json&)>& on_progress = {}) {
    send(Json{{"id", id}, {"op", op}, {"args", args}});
    return wait_for(id, answer, on_progress);
  }

  Exchange wait_for(int64_t id, const PromptAnswerer& answer, const std::function<void(const Json&)>& on_progress = {}) {
    Exchange seen;
    for (int lines = 0; lines < 100000; ++lines) {
      std::optional<std::string> line = process_.read_line(90);
      if (!line) {
        ADD_FAILURE() << "no answer to request " << id;
        return seen;
      }
      Json message = Json::parse(*line);
      if (message.contains("result") || message.contains("error")) {
        if (message["id"] == id) {
          seen.result = message.contains("result") ? message["result"] : message;
          return seen;
        }
        others_.push_back(message);
      } else if (message.contains("prompt")) {
        EXPECT_EQ(message["id"], id);
        seen.prompts.push_back(message["prompt"]);
        send(Json{{"id", id}, {"answer", answer(message["prompt"])}});
      } else if (message.contains("progress")) {
        seen.progress.push_back(message["progress"]);
        if (on_progress) on_progress(message["progress"]);
      }
    }
    return seen;
  }
  // Answers of other requests that arrived meanwhile.
  std::vector<Json> others_;

 private:
  ChildProcess process_;
};

PromptAnswerer user_and_password(const std::string& password) {
  return [password](const Json& prompt) {
    return prompt["kind"] == "text" ? Json(kUser) : Json(password);
  };
}

PromptAnswerer never_asked() {
  return [](const Json& prompt) {
    ADD_FAILURE() << "unexpected question: " << prompt.dump();
    return Json(nullptr);
  };
}

bool any_lock_file(const fs::path& folder) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".lock") return true;
  return false;
}

class HttpSignIn : public ::testing::Test {
 protected:
  void SetUp() override { fixture::isolate_git_environment(); }
  TempDir served{"quorvel-served-root"};
  TempDir target{"quorvel-clones"};
};

}  // namespace

TEST_F(HttpSignIn, RightPasswordClonesAfterAskingForUserAndPassword) {
  make_served_repository(served.path(), 2, 100);
  HttpServer server(served.path());
  ASSERT_TRUE(server.running());
  EventBridge bridge;
  Exchange e = bridge.run(1, "clone_repo", {server.url(), target.str(), "copy"}, user_and_password(kPassword));
  ASSERT_TRUE(e.result[0].get<bool>()) << e.result.dump();
  ASSERT_EQ(e.prompts.size(), 2u);
  EXPECT_EQ(e.prompts[0]["kind"], "text");
  EXPECT_NE(e.prompts[0]["text"].get<std::string>().find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(e.prompts[1]["kind"], "secret");
  EXPECT_TRUE(fs::exists(target.path() / "copy" / "README"));
  // The password was only ever passed on: nothing of ours wrote it into the clone.
  EXPECT_EQ(fixture::read_file(target.path() / "copy" / ".git" / "config").find(kPassword), std::string::npos);
}

// A password pasted into the address signs in without a question, yet reaches no command line
// (git's own trace lists every program it starts, with its arguments) and is not stored in the
// clone; the address is kept with the user name only. With and without --events.
TEST_F(HttpSignIn, APasswordInTheAddressSignsInWithoutBeingShownOrStored) {
  make_served_repository(served.path(), 2, 100);
  HttpServer server(served.path());
  ASSERT_TRUE(server.running());
  const std::string plain_url = server.url();
  const std::string with_password = "http://" + kUser + ":" + kPassword + "@" + plain_url.substr(7);
  const std::string stored = "http://" + kUser + "@" + plain_url.substr(7);
  for (const bool events : {true, false}) {
    SCOPED_TRACE(events ? "with --events" : "plain");
    TempDir traces("quorvel-trace");
    const std::string trace = utf8_string(traces.path() / "trace");
    const std::vector<EnvOverride> env = {{"GIT_TRACE", trace}};
    const std::string copy = events ? "copy-events" : "copy-plain";
    Json cloned, tested;
    if (events) {
      EventBridge bridge(env);
      cloned = bridge.run(1, "clone_repo", {with_password, target.str(), copy}, never_asked()).result;
      tested = bridge.run(2, "test_connection", {with_password}, never_asked()).result;
    } else {
      ChildProcess plain({QUORVEL_BRIDGE_PATH}, env);
      plain.write_line(Json{{"id", 1}, {"op", "clone_repo"}, {"args", {with_password, target.str(), copy}}}.dump());
      plain.write_line(Json{{"id", 2}, {"op", "test_connection"}, {"args", {with_password}}}.dump());
      for (Json* answer : {&cloned, &tested}) {
        std::optional<std::string> line = plain.read_line(60);
        ASSERT_TRUE(line);
        *answer = Json::parse(*line)["result"];
      }
    }
    ASSERT_TRUE(cloned[0].get<bool>()) << cloned.dump();
    EXPECT_EQ(tested, Json::array({true, "Connection successful"}));
    EXPECT_TRUE(fs::exists(target.path() / copy / "README"));
    EXPECT_EQ(trim(fixture::git(utf8_string(target.path() / copy), {"remote", "get-url", "origin"}).out), stored);
    EXPECT_EQ(fixture::read_file(target.path() / copy / ".git" / "config").find(kPassword), std::string::npos);
    const std::string traced = fixture::read_file(trace);
    EXPECT_NE(traced.find("clone"), std::string::npos);
    EXPECT_NE(traced.find(stored), std::string::npos);
    EXPECT_EQ(traced.find(kPassword), std::string::npos) << traced;
  }
  // A wrong password in the address fails as a wrong typed one does, and asks nothing more.
  EventBridge bridge;
  const std::string wrong = "http://" + kUser + ":guess@" + plain_url.substr(7);
  Exchange e = bridge.run(3, "clone_repo", {wrong, target.str(), "copy-wrong"}, never_asked());
  EXPECT_FALSE(e.result[0].get<bool>());
  EXPECT_NE(e.result[1], "Cancelled");
  EXPECT_FALSE(fs::exists(target.path() / "copy-wrong"));
}

TEST_F(HttpSignIn, WrongPasswordFailsCleanlyAndTheRightOneThenWorks) {
  make_served_repository(served.path(), 2, 100);
  HttpServer server(served.path());
  EventBridge bridge;
  Exchange wrong = bridge.run(1, "clone_repo", {server.url(), target.str(), "copy"}, user_and_password("guess"));
  EXPECT_FALSE(wrong.result[0].get<bool>());
  EXPECT_NE(wrong.result[1], "Cancelled");
  EXPECT_FALSE(fs::exists(target.path() / "copy"));
  Exchange right = bridge.run(2, "clone_repo", {server.url(), target.str(), "copy"}, user_and_password(kPassword));
  ASSERT_TRUE(right.result[0].get<bool>()) << right.result.dump();
}

TEST_F(HttpSignIn, CancelAtThePromptAnswersCancelledAndLeavesNothing) {
  make_served_repository(served.path(), 2, 100);
  HttpServer server(served.path());
  EventBridge bridge;
  Exchange e = bridge.run(1, "clone_repo", {server.url(), target.str(), "copy"},
                          [](const Json&) { return Json(nullptr); });
  EXPECT_EQ(e.result, Json::array({false, "Cancelled", utf8_string(target.path() / "copy")}));
  EXPECT_EQ(e.prompts.size(), 1u);
  EXPECT_FALSE(fs::exists(target.path() / "copy"));
}

TEST_F(HttpSignIn, ACredentialHelperThatAnswersMeansNoQuestion) {
  make_served_repository(served.path(), 2, 100);
  HttpServer server(served.path());
  EventBridge bridge({{"GIT_CONFIG_COUNT", "1"},
                      {"GIT_CONFIG_KEY_0", "credential.helper"},
                      {"GIT_CONFIG_VALUE_0", "!f() { echo username=" + kUser + "; echo password=" + kPassword + "; }; f"}});
  Exchange e = bridge.run(1, "clone_repo", {server.url(), target.str(), "copy"}, never_asked());
  ASSERT_TRUE(e.result[0].get<bool>()) << e.result.dump();
  EXPECT_TRUE(e.prompts.empty());
}

TEST_F(HttpSignIn, PushThroughTheDialogAsksAndPublishes) {
  const std::string bare = make_served_repository(served.path(), 1, 10);
  fixture::git(bare, {"config", "http.receivepack", "true"});
  HttpServer server(served.path());
  EventBridge bridge;
  ASSERT_TRUE(bridge.run(1, "clone_repo", {server.url(), target.str(), "copy"}, user_and_password(kPassword)).result[0]);
  const std::string work = utf8_string(target.path() / "copy");
  fixture::write_file(target.path() / "copy" / "new.txt", "new\n");
  fixture::git(work, {"add", "new.txt"});
  fixture::git(work, {"commit", "-q", "-m", "new"});
  Exchange pushed = bridge.run(2, "push", {work}, user_and_password(kPassword));
  ASSERT_TRUE(pushed.result[0].get<bool>()) << pushed.result.dump();
  EXPECT_EQ(pushed.prompts.size(), 2u);
  EXPECT_EQ(trim(fixture::git(bare, {"rev-parse", "main"}).out), trim(fixture::git(work, {"rev-parse", "HEAD"}).out));
}

TEST_F(HttpSignIn, WithoutEventsThereIsNoQuestionAndAClearFailure) {
  make_served_repository(served.path(), 1, 10);
  HttpServer server(served.path());
  ChildProcess plain({QUORVEL_BRIDGE_PATH});
  plain.write_line(Json{{"id", 1}, {"op", "test_connection"}, {"args", {server.url()}}}.dump());
  std::optional<std::string> line = plain.read_line(60);
  ASSERT_TRUE(line);
  Json answer = Json::parse(*line);
  EXPECT_FALSE(answer["result"][0].get<bool>());
  EXPECT_NE(answer["result"][1].get<std::string>(), "");
}

TEST_F(HttpSignIn, CloneReportsProgressWithPhasesAndPercentages) {
  make_served_repository(served.path(), 200, 16 * 1024);
  HttpServer server(served.path());
  EventBridge bridge;
  Exchange e = bridge.run(1, "clone_repo", {server.url(), target.str(), "copy"}, user_and_password(kPassword));
  ASSERT_TRUE(e.result[0].get<bool>()) << e.result.dump();
  bool receiving_with_percent = false;
  for (const Json& p : e.progress) {
    EXPECT_FALSE(p["phase"].get<std::string>().empty());
    if (p["percent"].is_number()) {
      EXPECT_LE(p["percent"].get<int>(), 100);
      receiving_with_percent = true;
    }
  }
  EXPECT_TRUE(receiving_with_percent) << e.progress.size() << " progress lines";
  // Progress lines are reported, not repeated in the answer's message.
  EXPECT_EQ(e.result[1].get<std::string>().find("objects: "), std::string::npos) << e.result[1];
}

TEST_F(HttpSignIn, CancelDuringASlowCloneLeavesNoPartialClone) {
  make_served_repository(served.path(), 100, 32 * 1024);  // about 3 MiB at 200 KiB/s: 15 s
  HttpServer server(served.path(), 200 * 1024);
  EventBridge bridge;
  bool cancel_sent = false;
  const auto start = std::chrono::steady_clock::now();
  Exchange e = bridge.run(1, "clone_repo", {server.url(), target.str(), "copy"}, user_and_password(kPassword),
                          [&](const Json& progress) {
                            if (cancel_sent || !progress["percent"].is_number()) return;
                            bridge.send(Json{{"id", 2}, {"op", "cancel_operation"}, {"args", {1}}});
                            cancel_sent = true;
                          });
  ASSERT_TRUE(cancel_sent);
  EXPECT_EQ(e.result, Json::array({false, "Cancelled", utf8_string(target.path() / "copy")}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
  EXPECT_FALSE(fs::exists(target.path() / "copy"));
  EXPECT_TRUE(fs::is_empty(target.path()));
  ASSERT_FALSE(bridge.others_.empty());
  EXPECT_EQ(bridge.others_[0]["result"], Json::array({true, "Cancelling"}));
}

TEST_F(HttpSignIn, CancelDuringASlowFetchLeavesNoLocks) {
  const std::string bare = make_served_repository(served.path(), 1, 10);
  // A clone from the file, its origin then pointed at the slow server, which gains a big commit.
  const std::string work = utf8_string(target.path() / "work");
  fixture::git(target.str(), {"clone", "-q", bare, work});
  {
    Repo extra("quorvel-extra");
    fixture::git(extra.str(), {"pull", "-q", bare, "main"});
    std::mt19937 random(11);
    std::string content(3 << 20, '\0');
    for (char& c : content) c = static_cast<char>(random() & 0xFF);
    extra.commit("big", {{"big.bin", content}});
    extra.git({"push", "-q", bare, "HEAD:main"});
  }
  HttpServer server(served.path(), 200 * 1024);
  fixture::git(work, {"remote", "set-url", "origin", server.url()});
  const std::string before = trim(fixture::git(work, {"rev-parse", "origin/main"}).out);
  EventBridge bridge;
  bool cancel_sent = false;
  Exchange e = bridge.run(1, "fetch", {work}, user_and_password(kPassword), [&](const Json& progress) {
    if (cancel_sent || !progress["percent"].is_number()) return;
    bridge.send(Json{{"id", 2}, {"op", "cancel_operation"}, {"args", {1}}});
    cancel_sent = true;
  });
  ASSERT_TRUE(cancel_sent);
  EXPECT_EQ(e.result, Json::array({false, "Cancelled"}));
  EXPECT_FALSE(any_lock_file(fs::path(work) / ".git"));
  EXPECT_EQ(trim(fixture::git(work, {"rev-parse", "origin/main"}).out), before);
}

TEST_F(HttpSignIn, RequestsRunSideBySideAndAnswerByIdWhileOneWaitsForTheUser) {
  make_served_repository(served.path(), 1, 10);
  HttpServer server(served.path());
  Repo repo;
  repo.commit("one");
  EventBridge bridge;
  bridge.send(Json{{"id", 1}, {"op", "test_connection"}, {"args", {server.url()}}});
  // Request 1 now waits for a user name; request 2 is answered meanwhile.
  bridge.send(Json{{"id", 2}, {"op", "get_repo_info"}, {"args", {repo.str()}}});
  // Request 1 holds its question unanswered until request 2 has answered.
  bool asked = false, answered_2 = false;
  for (int i = 0; i < 100 && !(asked && answered_2); ++i) {
    std::optional<Json> line = bridge.next(60);
    ASSERT_TRUE(line);
    if (line->contains("prompt") && (*line)["id"] == 1) asked = true;
    if (line->contains("result") && (*line)["id"] == 2) {
      answered_2 = true;
      EXPECT_EQ((*line)["result"]["valid"], true);
    }
  }
  ASSERT_TRUE(asked && answered_2);
  bridge.send(Json{{"id", 1}, {"answer", kUser}});
  Exchange e = bridge.wait_for(1, user_and_password(kPassword));
  EXPECT_EQ(e.result, Json::array({true, "Connection successful"}));
  EXPECT_EQ(e.prompts.size(), 1u);  // the password
}

namespace {

int free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool accepts_connections(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

const std::string kPassphrase = "open sesame";

// An OpenSSH server on a loopback port with its own host key, letting the current user in with a
// passphrase-protected key; the client side is an ssh configuration file of the user's (passed
// as GIT_SSH_COMMAND="ssh -F ..."), with a known-hosts file that starts empty.
class SshServer {
 public:
  SshServer() : port_(free_loopback_port()) {
    const fs::path d = dir_.path();
    keygen({"-t", "ed25519", "-N", "", "-f", utf8_string(d / "host_key")});
    keygen({"-t", "ed25519", "-N", kPassphrase, "-f", utf8_string(d / "user_key")});
    fs::copy_file(d / "user_key.pub", d / "authorized_keys");
    const std::string user = ::getpwuid(::getuid())->pw_name;
    fixture::write_file(d / "sshd_config",
                        "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " +
                            utf8_string(d / "host_key") + "\nPidFile " + utf8_string(d / "sshd.pid") +
                            "\nAuthorizedKeysFile " + utf8_string(d / "authorized_keys") +
                            "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                            "StrictModes no\nPermitRootLogin prohibit-password\nAllowUsers " + user + "\n");
    fixture::write_file(d / "ssh_config",
                        "Host quorvel-sshd\n  HostName 127.0.0.1\n  Port " + std::to_string(port_) + "\n  User " + user +
                            "\n  IdentityFile " + utf8_string(d / "user_key") +
                            "\n  IdentitiesOnly yes\n  UserKnownHostsFile " + utf8_string(d / "known_hosts") +
                            "\n  GlobalKnownHostsFile /dev/null\n  PreferredAuthentications publickey\n  BatchMode no\n");
    fixture::write_file(d / "known_hosts", "");
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", utf8_string(d / "sshd_config")});
    for (int i = 0; i < 100 && !accepts_connections(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  bool running() const { return accepts_connections(port_); }
  void know_host_key() {
    fixture::write_file(dir_.path() / "known_hosts", "[127.0.0.1]:" + std::to_string(port_) + " " +
                                                         fixture::read_file(dir_.path() / "host_key.pub"));
  }
  std::string known_hosts() const { return fixture::read_file(dir_.path() / "known_hosts"); }
  std::vector<EnvOverride> client_env() const {
    return {{"GIT_SSH_COMMAND", "ssh -F '" + utf8_string(dir_.path() / "ssh_config") + "'"},
            {"SSH_AUTH_SOCK", std::nullopt}};
  }
  std::string url(const std::string& bare) const { return "quorvel-sshd:" + bare; }

 private:
  static void keygen(std::vector<std::string> args) {
    args.insert(args.begin(), {"ssh-keygen", "-q"});
    ProcessOutput p = run_process(args, std::nullopt, std::string());
    ASSERT_EQ(p.exit_code, 0) << p.err;
  }
  TempDir dir_{"quorvel-sshd"};
  int port_;
  std::unique_ptr<ChildProcess> server_;
};

class SshSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::isolate_git_environment();
    ASSERT_TRUE(fs::is_directory("/run/sshd")) << "scripts/setup prepares the OpenSSH server";
    ASSERT_TRUE(server.running());
    bare = make_served_repository(served.path(), 1, 10);
  }
  SshServer server;
  TempDir served{"quorvel-served-root"};
  TempDir target{"quorvel-clones"};
  std::string bare;
};

}  // namespace

TEST_F(SshSignIn, KeyPassphraseIsAskedAsASecret) {
  server.know_host_key();
  EventBridge bridge(server.client_env());
  Exchange e = bridge.run(1, "clone_repo", {server.url(bare), target.str(), "copy"},
                          [](const Json&) { return Json(kPassphrase); });
  ASSERT_TRUE(e.result[0].get<bool>()) << e.result.dump();
  ASSERT_EQ(e.prompts.size(), 1u);
  EXPECT_EQ(e.prompts[0]["kind"], "secret");
  EXPECT_TRUE(fs::exists(target.path() / "copy" / "README"));
}

TEST_F(SshSignIn, UnknownHostKeyAcceptedIsRemembered) {
  EventBridge bridge(server.client_env());
  Exchange e = bridge.run(1, "clone_repo", {server.url(bare), target.str(), "copy"}, [](const Json& prompt) {
    return prompt["kind"] == "confirm" ? Json("yes") : Json(kPassphrase);
  });
  ASSERT_TRUE(e.result[0].get<bool>()) << e.result.dump();
  ASSERT_EQ(e.prompts.size(), 2u);
  EXPECT_EQ(e.prompts[0]["kind"], "confirm");
  EXPECT_NE(e.prompts[0]["text"].get<std::string>().find("SHA256:"), std::string::npos) << e.prompts[0];
  EXPECT_EQ(e.prompts[1]["kind"], "secret");
  EXPECT_NE(server.known_hosts().find("ssh-ed25519"), std::string::npos);
}

TEST_F(SshSignIn, UnknownHostKeyRefusedFailsWithoutConnecting) {
  EventBridge bridge(server.client_env());
  Exchange e = bridge.run(1, "clone_repo", {server.url(bare), target.str(), "copy"}, [](const Json& prompt) {
    EXPECT_EQ(prompt["kind"], "confirm");
    return Json("no");
  });
  EXPECT_FALSE(e.result[0].get<bool>());
  EXPECT_NE(e.result[1], "Cancelled");
  EXPECT_EQ(e.prompts.size(), 1u);
  EXPECT_EQ(server.known_hosts(), "");
  EXPECT_FALSE(fs::exists(target.path() / "copy"));
}
