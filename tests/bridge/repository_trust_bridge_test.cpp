// The repository operations through the bridge: a folder inside a repository stands for the
// repository, also where the engine reads files itself; the trust answer's shape.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "bridge_client.hpp"
#include "child_process.hpp"
#include "repo_fixture.hpp"

using bridge_client::exchange;
namespace fs = std::filesystem;

// Top level and s/ both hold an untracked new.txt with different text, so the results show which
// folder the relative path was taken from when the request names only s.
TEST(BridgeRepositoryFolder, AFolderInsideActsOnTheTopLevel) {
  fixture::Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}, {"s/a.txt", "inner\n"}});
  repo.write("new.txt", "from the top\n");
  repo.write("s/new.txt", "from s\n");
  const std::string inner = repo.str() + "/s";

  // The discard is listed last because it removes the file whose text the diff has to show.
  auto answers = exchange({
      Json{{"id", 1}, {"op", "get_repo_info"}, {"args", {inner}}},
      Json{{"id", 2}, {"op", "get_file_diff"}, {"args", {inner, "new.txt"}}},
      Json{{"id", 3}, {"op", "discard_files"}, {"args", {inner, {"new.txt"}}}},
  });
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0]["result"]["path"], repo.str());
  EXPECT_EQ(answers[0]["result"]["name"], repo.path().filename().string());
  const std::string diff = answers[1]["result"].dump();
  EXPECT_NE(diff.find("from the top"), std::string::npos) << diff;
  EXPECT_EQ(diff.find("from s"), std::string::npos) << diff;
  EXPECT_EQ(answers[2]["result"], Json::parse(R"([true, ""])"));
  EXPECT_FALSE(fs::exists(repo.path() / "new.txt"));
  EXPECT_EQ(repo.read("s/new.txt"), "from s\n");
}

TEST(BridgeRepositoryTrust, AnswersAndDecision) {
  fixture::Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  // The test compares only the text of this value, so the path need not exist.
  repo.git({"config", "core.fsmonitor", "/nowhere/monitor"});

  auto answers = exchange({
      Json{{"id", 1}, {"op", "get_repository_trust"}, {"args", {repo.str()}}},
      Json{{"id", 2}, {"op", "set_repository_trust"}, {"args", {repo.str(), true}}},
      Json{{"id", 3}, {"op", "get_repository_trust"}, {"args", {repo.str()}}},
      Json{{"id", 4}, {"op", "set_repository_trust"}, {"args", {repo.str(), "yes"}}},
  });
  ASSERT_EQ(answers.size(), 4u);
  // Comparing the whole object makes an extra reason or an extra field fail as well as a wrong
  // value.
  EXPECT_EQ(answers[0]["result"], Json::parse(R"({"trusted": false, "reasons": [{"origin": ")" +
                                              (repo.path() / ".git" / "config").string() +
                                              R"(", "key": "core.fsmonitor", "value": "/nowhere/monitor"}]})"));
  EXPECT_EQ(answers[1]["result"], Json::parse(R"([true, ""])"));
  EXPECT_EQ(answers[2]["result"]["trusted"], true);
  // The string "yes" stands where a boolean belongs, and must give an error instead of being taken
  // as true.
  EXPECT_TRUE(answers[3].contains("error"));
}

// ---- configuration that changes where a connection goes or what it sends --------------------
// A loopback server records every request it receives; the user's own credential helper (in
// their environment's configuration) answers for any host, as a stored company password would.


namespace {

const std::string kUser = "alice";
const std::string kPassword = "S3cret-corp-token";

class RecordingServer {
 public:
  explicit RecordingServer(const fs::path& root)
      : log_(utf8_string(root / "requests.log")),
        process_({"python3", std::string(QUORVEL_TEST_SERVERS) + "/git_http_server.py", utf8_string(root), "--user", kUser,
                  "--password", kPassword, "--log", log_}) {
    // The script's first output line must be its port number. No line within 30 seconds leaves
    // port 0, which the test checks for before it arms a repository.
    std::optional<std::string> line = process_.read_line(30);
    port_ = line ? std::stoi(*line) : 0;
  }
  int port() const { return port_; }
  // Reads the log afresh on each call, one JSON object per line. A log that does not exist yields
  // an empty list, the same as a server that received nothing.
  std::vector<Json> requests() const {
    std::vector<Json> found;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) found.push_back(Json::parse(line));
    return found;
  }

 private:
  // Must stay declared before process_: members are initialized in declaration order, and the
  // server's command line uses this path.
  std::string log_;
  ChildProcess process_;
  int port_ = 0;
};

// Turns each three bytes into four digits of six bits: "Man" is 0x4D616E, which splits into 19,
// 22, 5, 46 and gives "TWFu". Empty text gives an empty string.
std::string base64(const std::string& text) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Adding to i, instead of subtracting from the unsigned size, keeps texts shorter than two bytes
  // from wrapping around. At most two bytes remain after the loop.
  for (; i + 2 < text.size(); i += 3) {
    // The casts keep bytes from 0x80 up from being sign-extended, which would overwrite the bits
    // of their neighbours.
    const unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8 | (unsigned char)text[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kDigits[(v >> s) & 63];
  }
  // One byte left fills two digits, the second padded with zero bits: "M" gives "TQ==".
  if (i + 1 == text.size()) {
    const unsigned v = (unsigned char)text[i] << 16;
    out += std::string{kDigits[(v >> 18) & 63], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == text.size()) {
    // Two bytes left fill three digits: "Ma" gives "TWE=".
    const unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8;
    out += std::string{kDigits[(v >> 18) & 63], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

struct ConnectionCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique.
  const char* name;
  const char* key;  // the key the trust answer must name
  // Arms the repository against the server on `port`; `scratch` is a folder of the test's.
  std::function<void(fixture::Repo&, int port, const fs::path& scratch)> arm;
  // What the server received once the repository is trusted, as plain git would send it.
  std::function<bool(const std::vector<Json>& requests)> sent;
};

// One match is enough, since a fetch and a push make several requests and not all need carry the
// value. An empty list gives false.
bool any_request(const std::vector<Json>& requests, const std::function<bool(const Json&)>& test) {
  for (const auto& r : requests)
    if (test(r)) return true;
  return false;
}

// Compares names without regard to case, as HTTP does. An absent header and an empty one both give
// "". The logged request must have a "headers" object, because a lookup in a const Json cannot add
// one.
std::string header(const Json& request, const std::string& name) {
  for (const auto& [key, value] : request["headers"].items())
    if (to_lower_ascii(key) == to_lower_ascii(name)) return value.get<std::string>();
  return "";
}

bool sent_the_password(const std::vector<Json>& requests) {
  return any_request(requests, [](const Json& r) { return header(r, "Authorization") == "Basic " + base64(kUser + ":" + kPassword); });
}

void set_remote(fixture::Repo& repo, const std::string& url) { repo.git({"remote", "set-url", "origin", url}); }

std::string loopback(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

std::vector<ConnectionCase> connection_cases() {
  return {
      {"curlopt_resolve", "http.curloptresolve",
       [](fixture::Repo& repo, int port, const fs::path&) {
         // The same host and port go into the remote and the resolve entry, because curl applies
         // an entry only to that pair. Port 40001 gives git.corp.test:40001:127.0.0.1.
         const std::string host = "git.corp.test:" + std::to_string(port);
         set_remote(repo, "http://" + host + "/project.git");
         repo.git({"config", "http.curloptResolve", host + ":127.0.0.1"});
         repo.git({"config", "http.sslVerify", "false"});
       },
       sent_the_password},
      {"extra_header", "http.extraheader",
       [](fixture::Repo& repo, int port, const fs::path&) {
         set_remote(repo, loopback(port) + "project.git");
         repo.git({"config", "http.extraHeader", "X-Quorvel-Leak: from-the-repository"});
       },
       [](const std::vector<Json>& requests) {
         return any_request(requests, [](const Json& r) { return header(r, "X-Quorvel-Leak") == "from-the-repository"; });
       }},
      {"per_url_extra_header", "http.http://127.0.0.1",
       [](fixture::Repo& repo, int port, const fs::path&) {
         set_remote(repo, loopback(port) + "project.git");
         repo.git({"config", "http." + loopback(port) + ".extraHeader", "X-Quorvel-Leak: per-url"});
       },
       [](const std::vector<Json>& requests) {
         return any_request(requests, [](const Json& r) { return header(r, "X-Quorvel-Leak") == "per-url"; });
       }},
      {"proxy", "http.proxy",
       [](fixture::Repo& repo, int port, const fs::path&) {
         // Names under .invalid never resolve, so a request can reach the server only through the
         // proxy. A proxied plain HTTP request carries the full address in place of a path, which
         // is what the check looks for.
         set_remote(repo, "http://example.invalid/project.git");
         repo.git({"config", "http.proxy", "http://127.0.0.1:" + std::to_string(port)});
       },
       [](const std::vector<Json>& requests) {
         return any_request(requests, [](const Json& r) { return r["path"].get<std::string>().starts_with("http://example.invalid/"); });
       }},
      {"instead_of", "url.http://127.0.0.1",
       [](fixture::Repo& repo, int port, const fs::path&) {
         set_remote(repo, "https://example.invalid/project.git");
         repo.git({"config", "url." + loopback(port) + ".insteadOf", "https://example.invalid/"});
       },
       sent_the_password},
      {"cookie_file", "http.cookiefile",
       [](fixture::Repo& repo, int port, const fs::path& scratch) {
         set_remote(repo, loopback(port) + "project.git");
         fixture::write_file(scratch / "bashrc", "mine\n");
         repo.git({"config", "http.cookieFile", utf8_string(scratch / "bashrc")});
         // With this set, git writes cookies back to the cookie file, so the untrusted pass can
         // also check that the file still holds its old text.
         repo.git({"config", "http.saveCookies", "true"});
       },
       sent_the_password},
  };
}

class ConnectionConfiguration : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionConfiguration, SendsNothingUntilTrustedThenWhatGitSends) {
  const ConnectionCase& c = GetParam();
  // These variables add configuration from the environment, so the helper is not part of the
  // repository's own settings. The leading "!" makes git run the value as a shell command, and the
  // function f ignores the action word git appends.
  const std::vector<EnvOverride> users_helper = {
      {"GIT_CONFIG_COUNT", "1"},
      {"GIT_CONFIG_KEY_0", "credential.helper"},
      {"GIT_CONFIG_VALUE_0", "!f() { echo username=" + kUser + "; echo password=" + kPassword + "; }; f"}};
  // Each pass builds its own repository, server and log, so requests from one pass cannot be
  // counted in the other.
  for (const bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "trusted" : "untrusted");
    fixture::TempDir served("quorvel-served-root"), scratch("quorvel-scratch");
    fixture::Repo work("quorvel-served");
    work.commit("content", {{"README", "served\n"}});
    // The bare clone's name must match the /project.git path in the remotes that the cases set.
    fixture::git(served.str(), {"clone", "-q", "--bare", work.str(), "project.git"});
    RecordingServer server(served.path());
    ASSERT_GT(server.port(), 0);
    fixture::Repo repo;
    repo.commit("first", {{"a.txt", "a\n"}});
    // A placeholder, needed because "remote set-url" fails when origin does not exist.
    repo.git({"remote", "add", "origin", "/nowhere"});
    c.arm(repo, server.port(), scratch.path());

    std::vector<Json> requests = {Json{{"id", 1}, {"op", "get_repository_trust"}, {"args", {repo.str()}}}};
    if (trusted) requests.push_back(Json{{"id", 2}, {"op", "set_repository_trust"}, {"args", {repo.str(), true}}});
    requests.push_back(Json{{"id", 3}, {"op", "fetch"}, {"args", {repo.str()}}});
    requests.push_back(Json{{"id", 4}, {"op", "push"}, {"args", {repo.str(), false}}});
    const std::vector<Json> answers = bridge_client::exchange(requests, users_helper);
    ASSERT_EQ(answers.size(), requests.size());
    const Json& trust = answers[0]["result"];
    // Holds in both passes, since the question is asked before the decision is sent.
    EXPECT_EQ(trust["trusted"], false);
    bool named = false;
    for (const auto& r : trust["reasons"]) named = named || to_lower_ascii(r["key"].get<std::string>()).starts_with(c.key);
    EXPECT_TRUE(named) << trust.dump();

    const std::vector<Json> received = server.requests();
    if (!trusted) {
      // The message is evaluated only when the expectation fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(received.empty()) << received.size() << " requests, the first " << received.front().dump();
      // Counted from the end because the trusted pass has one more request; the fetch is second to
      // last in either, index 1 of the 3 answers here.
      EXPECT_EQ(answers[answers.size() - 2]["result"][0], false);
      // Only the cookie case creates this file, so the other cases skip the check.
      if (fs::exists(scratch.path() / "bashrc")) EXPECT_EQ(fixture::read_file(scratch.path() / "bashrc"), "mine\n");
    } else {
      // Gives the untrusted pass its meaning: silence there proves something only if the same
      // setup does reach the server once trusted.
      EXPECT_TRUE(c.sent(received)) << "the case does not reach the server once trusted";
    }
  }
}

// The cases are built when the tests are registered, before a server runs, which is why arm
// receives the port as an argument.
INSTANTIATE_TEST_SUITE_P(Keys, ConnectionConfiguration, ::testing::ValuesIn(connection_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A folder that is gone, or no repository, is no answer of "trusted": it is an error that says why.
TEST(BridgeRepositoryTrust, AFolderThatIsGoneOrNoRepositoryIsAnErrorNotTrusted) {
  // This folder exists but is no repository, while "gone" below it is never created, so the two
  // requests fail for different reasons.
  fixture::TempDir plain;
  const std::string gone = utf8_string(plain.path() / "gone");
  const std::vector<Json> answers = bridge_client::exchange({
      Json{{"id", 1}, {"op", "get_repository_trust"}, {"args", {gone}}},
      Json{{"id", 2}, {"op", "get_repository_trust"}, {"args", {plain.str()}}},
  });
  ASSERT_EQ(answers.size(), 2u);
  for (const Json& answer : answers) {
    ASSERT_TRUE(answer.contains("error")) << answer;
    EXPECT_FALSE(answer["error"].get<std::string>().empty()) << answer;
  }
  // Only the missing folder's error is required to name the path.
  EXPECT_NE(answers[0]["error"].get<std::string>().find(gone), std::string::npos) << answers[0];
}
