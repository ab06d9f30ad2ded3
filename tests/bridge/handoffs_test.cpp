// Desktop hand-offs through the real quorvel-bridge, with fake openers and terminals (small
// shell scripts on a search path of their own) that record how they were started.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app.hpp"
#include "bridge_client.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;

namespace {

// A search path holding only the fake programs asked for. Each records its arguments (one a
// line), its working folder, and finally a "done" marker.
class FakeDesktop {
 public:
  void install(const std::string& name, const std::string& extra = "") const {
    const std::string record = utf8_string(records_.path() / name);
    const fs::path program = bin_.path() / name;
    fixture::write_file(program, "#!/bin/sh\n"
                                 "rec='" + record + "'\n"
                                 "pwd -P > \"$rec.cwd\"\n"
                                 ": > \"$rec.args\"\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$rec.args\"; done\n" +
                                 extra +
                                 ": > \"$rec.done\"\n");
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }
  std::string search_path() const { return bin_.str(); }
  std::vector<EnvOverride> env() const { return {{"PATH", search_path()}}; }

  // Waits a while for a program that should have run; the bridge normally outlives it anyway.
  bool started(const std::string& name, bool wait = true) const {
    const fs::path done = records_.path() / (name + ".done");
    for (int i = 0; i < (wait ? 100 : 1); ++i) {
      if (fs::exists(done)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::vector<std::string> args(const std::string& name) const {
    const std::string text = fixture::read_file(records_.path() / (name + ".args"));
    std::vector<std::string> out;
    for (auto line : split_lines(text)) out.emplace_back(line);
    return out;
  }
  std::string cwd(const std::string& name) const {
    return trim(fixture::read_file(records_.path() / (name + ".cwd")));
  }
  std::string record(const std::string& file) const { return fixture::read_file(records_.path() / file); }

 private:
  fixture::TempDir bin_{"quorvel-fake-bin"};
  fixture::TempDir records_{"quorvel-fake-records"};
};

struct BridgeRun {
  std::vector<Json> answers;
  std::string diagnostics;  // the bridge's standard error, where it sends diagnostic lines
};

BridgeRun run_bridge(const std::vector<Json>& requests, const std::vector<EnvOverride>& env,
                     const std::optional<std::string>& cwd = std::nullopt) {
  std::string input;
  int id = 0;
  for (const auto& r : requests) {
    Json request = r;
    request["id"] = ++id;
    input += request.dump() + "\n";
  }
  ProcessOutput p = run_process({QUORVEL_BRIDGE_PATH}, cwd, input, env);
  EXPECT_TRUE(p.started) << p.error;
  EXPECT_EQ(p.exit_code, 0) << p.err;
  BridgeRun run;
  for (std::string_view line : split_lines(p.out)) run.answers.push_back(Json::parse(line));
  run.diagnostics = p.err;
  return run;
}

Json request(const std::string& op, const Json& args) { return Json{{"op", op}, {"args", args}}; }

// A repository with a.txt, sub/b.txt, a committed file deleted from the work tree, and a
// committed folder removed from it.
class HandoffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.commit("first", {{"a.txt", "a\n"}, {"sub/b.txt", "b\n"}, {"gone.txt", "g\n"},
                           {"vanished/deeper/c.txt", "c\n"}});
    fs::remove(repo_.path() / "gone.txt");
    fs::remove_all(repo_.path() / "vanished");
  }
  std::string at(const std::string& relative) const { return utf8_string(repo_.path() / relative); }

  fixture::Repo repo_;
  FakeDesktop desktop_;
};

TEST_F(HandoffTest, OpenFileHandsTheNormalisedPathToXdgOpen) {
  desktop_.install("xdg-open");
  auto run = run_bridge({request("open_file", {repo_.str(), "sub/./../sub//b.txt"})}, desktop_.env());
  ASSERT_EQ(run.answers.size(), 1u);
  EXPECT_EQ(run.answers[0], (Json{{"id", 1}, {"result", nullptr}, {"outcome", nullptr}, {"sentence", ""}}));
  ASSERT_TRUE(desktop_.started("xdg-open"));
  EXPECT_EQ(desktop_.args("xdg-open"), std::vector<std::string>{at("sub/b.txt")});
}

TEST_F(HandoffTest, APathThatLooksLikeAnOptionReachesTheOpenerAsAPath) {
  desktop_.install("xdg-open");
  fixture::write_file(repo_.path() / "-n" / "a.txt", "a\n");
  auto run = run_bridge({request("open_file", {"-n", "a.txt"})}, desktop_.env(), repo_.str());
  EXPECT_EQ(run.answers.at(0)["result"], nullptr);
  ASSERT_TRUE(desktop_.started("xdg-open"));
  EXPECT_EQ(desktop_.args("xdg-open"), std::vector<std::string>{"./-n/a.txt"});
}

// The diagnostic lines are the handoffs' only log; the other tests look at what was opened.
TEST_F(HandoffTest, OpenFileForADeletedFileOpensNothing) {
  desktop_.install("xdg-open");
  auto run = run_bridge({request("open_file", {repo_.str(), "gone.txt"})}, desktop_.env());
  EXPECT_EQ(run.answers.at(0)["result"], nullptr);
  EXPECT_EQ(run.diagnostics, "open_file called with path: " + repo_.str() + ", filepath: gone.txt\n"
                             "full_path: " + at("gone.txt") + ", exists: False\n");
  EXPECT_FALSE(desktop_.started("xdg-open", false));
}

TEST_F(HandoffTest, ShowInExplorerOpensTheNearestExistingFolder) {
  struct Case {
    std::string filepath;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {"sub/b.txt", at("sub")},
      {"a.txt", repo_.str()},
      {"gone.txt", repo_.str()},
      {"vanished/deeper/c.txt", repo_.str()},  // the folder itself is gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filepath);
    FakeDesktop desktop;
    desktop.install("xdg-open");
    auto run = run_bridge({request("show_in_explorer", {repo_.str(), c.filepath})}, desktop.env());
    EXPECT_EQ(run.answers.at(0)["result"], nullptr);
    ASSERT_TRUE(desktop.started("xdg-open"));
    EXPECT_EQ(desktop.args("xdg-open"), std::vector<std::string>{c.folder});
  }
}

TEST_F(HandoffTest, PathsOutsideTheRepositoryAreRefused) {
  desktop_.install("xdg-open");
  fixture::write_file(repo_.path().parent_path() / "outside.txt", "x");
  const std::vector<Json> requests = {
      request("open_file", {repo_.str(), "../outside.txt"}),
      request("open_file", {repo_.str(), "sub/../../outside.txt"}),
      request("open_file", {repo_.str(), utf8_string(repo_.path().parent_path() / "outside.txt")}),
      request("show_in_explorer", {repo_.str(), "../../x.txt"}),
      request("open_file", {repo_.str(), std::string("a.txt\0/../../outside.txt", 24)}),
  };
  auto run = run_bridge(requests, desktop_.env());
  ASSERT_EQ(run.answers.size(), requests.size());
  for (const Json& answer : run.answers) {
    SCOPED_TRACE(answer.dump());
    ASSERT_TRUE(answer.contains("error"));
  }
  EXPECT_EQ(run.answers[0]["error"], "The file ../outside.txt is not inside the repository folder " + repo_.str() + ".");
  EXPECT_FALSE(desktop_.started("xdg-open", false));
  fs::remove(repo_.path().parent_path() / "outside.txt");
}

// A link tracked in the repository may point anywhere (`docs -> /etc`): what it leads to outside
// the repository is never handed to the desktop, by either hand-off; a link that stays inside is.
TEST_F(HandoffTest, LinksThatLeadOutsideTheRepositoryAreRefused) {
  fixture::TempDir elsewhere("quorvel-elsewhere");
  fixture::write_file(elsewhere.path() / "passwd", "x\n");
  fs::create_directory_symlink(elsewhere.path(), repo_.path() / "docs");
  fs::create_symlink(elsewhere.path() / "passwd", repo_.path() / "passwd-link");
  fs::create_symlink("sub/b.txt", repo_.path() / "inner-link");
  fs::create_directory_symlink("sub", repo_.path() / "inner-folder");
  repo_.git({"add", "docs", "passwd-link", "inner-link", "inner-folder"});
  repo_.git({"commit", "-q", "-m", "links"});
  struct Case {
    std::string op, filepath;
    std::optional<std::string> opened;  // nullopt: refused
  } cases[] = {
      {"open_file", "docs", std::nullopt},
      {"open_file", "docs/passwd", std::nullopt},
      {"open_file", "passwd-link", std::nullopt},
      {"show_in_explorer", "docs/passwd", std::nullopt},
      {"show_in_explorer", "docs/gone/deeper.txt", std::nullopt},
      {"show_in_explorer", "passwd-link", repo_.str()},  // the folder that holds the link
      {"open_file", "inner-link", at("inner-link")},
      {"open_file", "inner-folder/b.txt", at("inner-folder/b.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op + " " + c.filepath);
    FakeDesktop desktop;
    desktop.install("xdg-open");
    auto run = run_bridge({request(c.op, {repo_.str(), c.filepath})}, desktop.env());
    ASSERT_EQ(run.answers.size(), 1u);
    if (!c.opened) {
      ASSERT_TRUE(run.answers[0].contains("error")) << run.answers[0];
      EXPECT_NE(run.answers[0]["error"].get<std::string>().find("leads outside the repository"), std::string::npos)
          << run.answers[0];
      EXPECT_FALSE(desktop.started("xdg-open", false));
    } else {
      EXPECT_EQ(run.answers[0]["result"], nullptr) << run.answers[0];
      ASSERT_TRUE(desktop.started("xdg-open"));
      EXPECT_EQ(desktop.args("xdg-open"), std::vector<std::string>{*c.opened});
    }
  }
}

TEST_F(HandoffTest, AnOpenerThatCannotStartFailsTheCall) {
  // The search path holds no xdg-open at all.
  auto run = run_bridge({request("open_file", {repo_.str(), "a.txt"}), request("show_in_explorer", {repo_.str(), "a.txt"}),
                         request("open_file", {repo_.str(), "gone.txt"})},
                        desktop_.env());
  ASSERT_EQ(run.answers.size(), 3u);
  EXPECT_EQ(run.answers[0]["error"], "Cannot start xdg-open: No such file or directory");
  EXPECT_EQ(run.answers[1]["error"], "Cannot start xdg-open: No such file or directory");
  EXPECT_EQ(run.answers[2]["result"], nullptr);  // nothing to open, so no opener needed
}

TEST_F(HandoffTest, OpenTerminalStartsTheFirstTerminalFoundInTheRepository) {
  const std::vector<std::string> all = {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"};
  struct Case {
    std::vector<std::string> installed;
    std::string expected;  // empty: none
  };
  const std::vector<Case> cases = {
      {{"xterm"}, "xterm"},
      {{"konsole", "xterm"}, "konsole"},
      {{"xfce4-terminal", "gnome-terminal"}, "gnome-terminal"},
      {all, "x-terminal-emulator"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.empty() ? "none" : c.expected);
    FakeDesktop desktop;
    for (const auto& name : c.installed) desktop.install(name);
    auto run = run_bridge({request("open_terminal", {repo_.str()})}, desktop.env());
    EXPECT_EQ(run.diagnostics, "");
    if (c.expected.empty()) {
      // Nothing would open: the user hears why instead of nothing happening.
      EXPECT_EQ(run.answers.at(0)["error"],
                "Could not open a terminal: none of x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal, "
                "xterm was found on the search path.");
    } else {
      EXPECT_EQ(run.answers.at(0)["result"], nullptr);
      ASSERT_TRUE(desktop.started(c.expected));
      EXPECT_EQ(desktop.args(c.expected), std::vector<std::string>{});
      EXPECT_EQ(desktop.cwd(c.expected), repo_.str());
    }
    for (const auto& name : c.installed)
      if (name != c.expected) EXPECT_FALSE(desktop.started(name, false)) << name;
  }
}

TEST_F(HandoffTest, OpenTerminalInAMissingFolderStartsNothingAndSaysSo) {
  desktop_.install("xterm");
  auto run = run_bridge({request("open_terminal", {at("no-such-folder")})}, desktop_.env());
  EXPECT_EQ(run.answers.at(0),
            (Json{{"id", 1}, {"error", "Could not open a terminal: the folder " + at("no-such-folder") + " does not exist."}}));
  EXPECT_FALSE(desktop_.started("xterm", false));
}

// A terminal program that is found but cannot be started (its interpreter is missing) is a
// failure with the system's reason.
TEST_F(HandoffTest, OpenTerminalThatCannotStartSaysWhy) {
  desktop_.install("xterm");
  const fs::path broken = fs::path(desktop_.search_path()) / "x-terminal-emulator";
  fixture::write_file(broken, "#!/no/such/interpreter\n");
  fs::permissions(broken, fs::perms::owner_all);
  auto run = run_bridge({request("open_terminal", {repo_.str()})}, desktop_.env());
  ASSERT_TRUE(run.answers.at(0).contains("error")) << run.answers.at(0);
  EXPECT_EQ(run.answers.at(0)["error"].get<std::string>().rfind("Could not open a terminal in " + repo_.str() + ": Cannot start ", 0), 0u)
      << run.answers.at(0);
  EXPECT_FALSE(desktop_.started("xterm", false));
}

TEST_F(HandoffTest, StartedProgramsRunOnAfterTheBridgeExits) {
  // The fake terminal waits until the bridge that started it has gone (its parent is then
  // another process), and only then records that it ran. The bridge may already be gone when
  // the script starts, so it asks who its parent is now rather than remembering it.
  desktop_.install("xterm",
                   "i=0\n"
                   "while [ $i -lt 200 ]; do\n"
                   "  read -r stat < /proc/$$/stat; set -- $stat\n"
                   "  read -r parent < /proc/$4/comm || parent=\n"
                   "  [ \"$parent\" != quorvel-bridge ] && break\n"
                   "  /bin/sleep 0.05; i=$((i+1))\n"
                   "done\n"
                   "[ \"$parent\" != quorvel-bridge ] && echo adopted > \"$rec.parent\"\n");
  auto run = run_bridge({request("open_terminal", {repo_.str()})}, desktop_.env());
  EXPECT_EQ(run.answers.at(0)["result"], nullptr);
  ASSERT_TRUE(desktop_.started("xterm"));
  EXPECT_EQ(desktop_.record("xterm.parent"), "adopted\n");
}

// Children of this process that have ended but were never waited for.
std::vector<pid_t> zombie_children() {
  std::vector<pid_t> zombies;
  const std::string me = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (!is_all_digits(name)) continue;
    std::string stat = fixture::read_file(entry.path() / "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    auto fields = split_whitespace(std::string_view(stat).substr(close + 1));
    if (fields.size() >= 2 && fields[0] == "Z" && fields[1] == me) zombies.push_back(std::stoi(name));
  }
  return zombies;
}

TEST_F(HandoffTest, AFinishedTerminalLeavesNoZombieBehind) {
  desktop_.install("xterm");
  {
    // In this process, so that the started program is our own child.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", desktop_.search_path().c_str(), 1);
    QuorvelApi(nullptr).open_terminal(repo_.str());
    ::setenv("PATH", old_path.c_str(), 1);
  }
  ASSERT_TRUE(desktop_.started("xterm"));
  std::vector<pid_t> zombies;
  for (int i = 0; i < 100; ++i) {
    zombies = zombie_children();
    if (zombies.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(zombies.empty());
  EXPECT_EQ(desktop_.cwd("xterm"), repo_.str());
}

TEST_F(HandoffTest, DiagnosticLinesGoToStandardOutput) {
  testing::internal::CaptureStdout();
  QuorvelApi(nullptr).open_file(repo_.str(), "gone.txt");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "open_file called with path: " + repo_.str() + ", filepath: gone.txt\n"
            "full_path: " + at("gone.txt") + ", exists: False\n");
}

}  // namespace
