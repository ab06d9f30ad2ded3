// The settings store as the page sees it, through the real quorvel-bridge.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "bridge_client.hpp"
#include "repo_fixture.hpp"

namespace {

// Points APPDATA at a temporary folder and checks what the bridge loads, stores and answers when
// storing fails. The environment override goes along with each exchange, so separate bridge runs
// share nothing but the files under that folder. Failures take two shapes: settings calls answer
// with a top-level "error", while a trust decision answers with a [false, message] pair.
TEST(SettingsBridge, SavedSettingsComeBackInANewBridge) {
  fixture::TempDir appdata("quorvel-appdata");
  const std::vector<EnvOverride> env = {{"APPDATA", appdata.str()}};
  // The path holds a non-ASCII letter as UTF-8 bytes, and "sidebar" is a key the defaults lack, so
  // both have to survive the round trip.
  const Json settings = {{"open_tabs", {"/r/caf\xc3\xa9"}}, {"active_tab", "/r/caf\xc3\xa9"}, {"sidebar", {{"width", 240}}}};

  auto first = bridge_client::exchange({Json{{"id", 1}, {"op", "load_settings"}, {"args", Json::array()}},
                                        Json{{"id", 2}, {"op", "save_settings"}, {"args", Json::array({settings})}}},
                                       env);
  ASSERT_EQ(first.size(), 2u);
  // Comparing dumped text also fixes the key order and rules out extra keys.
  EXPECT_EQ(first[0]["result"].dump(), R"({"open_tabs":[],"active_tab":""})");
  EXPECT_EQ(first[1]["result"], true);
  EXPECT_NE(fixture::read_file(appdata.path() / "Quorvel" / "settings.json").find("caf\\u00e9"), std::string::npos);

  auto again = bridge_client::call("load_settings", Json::array(), env);
  EXPECT_EQ(again["result"].dump(), settings.dump());
}

TEST(SettingsBridge, AnUncreatableSettingsFolderFailsTheCall) {
  fixture::TempDir dir("quorvel-appdata");
  // A regular file stands where APPDATA should be a folder, so creating Quorvel beneath it fails
  // with "Not a directory".
  fixture::write_file(dir.path() / "a-file", "x");
  const std::string base = utf8_string(dir.path() / "a-file");
  auto answers = bridge_client::exchange({Json{{"id", 1}, {"op", "load_settings"}},
                                          Json{{"id", 2}, {"op", "save_settings"}, {"args", Json::array({Json::object()})}}},
                                         {{"APPDATA", base}});
  ASSERT_EQ(answers.size(), 2u);
  // Loading fails like saving here; it does not fall back to the defaults.
  for (const Json& answer : answers) {
    EXPECT_FALSE(answer.contains("result"));
    EXPECT_EQ(answer["error"], "Cannot create the settings folder " + base + "/Quorvel: Not a directory.");
  }
}

// A settings file that cannot be replaced (a folder stands in its place): saving the page's
// settings and remembering a trust decision both answer with the file and the system's reason.
TEST(SettingsBridge, ASaveThatCannotBeWrittenSaysWhichFileAndWhy) {
  fixture::TempDir appdata("quorvel-appdata");
  const std::string file = utf8_string(appdata.path() / "Quorvel" / "settings.json");
  // The inner folder keeps settings.json from being empty, so it cannot be replaced by a rename or
  // removed as an empty folder.
  std::filesystem::create_directories(appdata.path() / "Quorvel" / "settings.json" / "in-the-way");
  fixture::Repo repo;
  repo.commit("first", {{"a.txt", "a\n"}});
  auto answers = bridge_client::exchange(
      {Json{{"id", 1}, {"op", "save_settings"}, {"args", Json::array({Json{{"open_tabs", Json::array()}}})}},
       Json{{"id", 2}, {"op", "set_repository_trust"}, {"args", {repo.str(), true}}}},
      {{"APPDATA", appdata.str()}});
  ASSERT_EQ(answers.size(), 2u);
  // The reason comes from strerror, so the expected text follows the wording of the system the
  // test runs on.
  const std::string why = "Cannot write the settings file " + file + ": " + std::strerror(EISDIR) + ".";
  // Comparing the whole answer also shows that no "result" accompanies the error.
  EXPECT_EQ(answers[0], (Json{{"id", 1}, {"error", why}}));
  EXPECT_EQ(answers[1]["result"], Json::array({false, "The decision could not be saved: " + why}));
}

}  // namespace
