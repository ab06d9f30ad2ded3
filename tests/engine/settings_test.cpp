// The settings store against real files in temporary folders.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "git_engine.hpp"
#include "repo_fixture.hpp"

namespace fs = std::filesystem;

namespace {

// Sets (or with nullptr removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

const std::string kDefaults = R"({"open_tabs":[],"active_tab":""})";

// Every test gets its own APPDATA and home.
class SettingsTest : public ::testing::Test {
 protected:
  fixture::TempDir base_{"quorvel-appdata"};
  fixture::TempDir home_{"quorvel-home"};
  ScopedEnv appdata_{"APPDATA", base_.str().c_str()};
  ScopedEnv home_env_{"HOME", home_.str().c_str()};

  fs::path folder() const { return base_.path() / "Quorvel"; }
  fs::path file() const { return folder() / "settings.json"; }

  // Everything in the settings folder but settings.json: leftovers of a failed save.
  std::vector<std::string> strays() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder()))
      if (entry.path().filename() != "settings.json") names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(SettingsTest, WithoutAFileLoadGivesTheDefaultsAndCreatesTheFolder) {
  ScopedEnv nested("APPDATA", utf8_string(base_.path() / "not" / "yet").c_str());
  EXPECT_EQ(SettingsManager::load_settings()->dump(), kDefaults);
  EXPECT_TRUE(fs::is_directory(base_.path() / "not" / "yet" / "Quorvel"));
  EXPECT_FALSE(fs::exists(base_.path() / "not" / "yet" / "Quorvel" / "settings.json"));
}

TEST_F(SettingsTest, LocationFollowsAppdataThenTheHomeConfigFolder) {
  EXPECT_EQ(get_settings_path().value(), utf8_string(base_.path() / "Quorvel" / "settings.json"));
  const std::string in_home = utf8_string(home_.path() / ".config" / "Quorvel" / "settings.json");
  for (const char* appdata : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(appdata ? "APPDATA empty" : "APPDATA unset");
    ScopedEnv env("APPDATA", appdata);
    EXPECT_EQ(get_settings_path().value(), in_home);
    EXPECT_TRUE(fs::is_directory(home_.path() / ".config" / "Quorvel"));
    EXPECT_TRUE(SettingsManager::save_settings(Json{{"k", 1}}).ok);
    EXPECT_EQ(fixture::read_file(in_home), "{\n  \"k\": 1\n}");
  }
}

// Every call answers with the folder and the system's reason; none throws.
TEST_F(SettingsTest, AFolderThatCannotBeCreatedIsAnError) {
  fixture::write_file(base_.path() / "plain-file", "x");
  const std::string folder = utf8_string(base_.path() / "plain-file" / "Quorvel");
  ScopedEnv env("APPDATA", utf8_string(base_.path() / "plain-file").c_str());
  const std::string path_error = get_settings_path().error();
  const std::string load_error = SettingsManager::load_settings().error();
  const OpResult save = SettingsManager::save_settings(Json::object());
  const OpResult trust = SettingsManager::remember_repository_trust_decision("/r", true);
  EXPECT_FALSE(save.ok);
  EXPECT_FALSE(trust.ok);
  for (const std::string& error : {path_error, load_error, save.message, trust.message}) {
    EXPECT_NE(error.find("Cannot create the settings folder " + folder), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(ENOTDIR)), std::string::npos) << error;
  }
  EXPECT_EQ(SettingsManager::repository_trust_decision("/r"), std::nullopt);
}

TEST_F(SettingsTest, NoHomeFolderIsAnError) {
  ScopedEnv appdata("APPDATA", nullptr);
  ScopedEnv home("HOME", nullptr);
  if (get_settings_path().ok()) GTEST_SKIP() << "the password database names a home folder";
  EXPECT_EQ(SettingsManager::save_settings(Json::object()).message, "Cannot find the home folder that holds the settings.");
}

TEST_F(SettingsTest, SavedFileHasTheExactFormatAndLoadsBackInOrder) {
  const Json settings = Json::parse(R"({
    "open_tabs": ["/r/caf\u00e9", "/r/b"], "active_tab": "/r/b",
    "zeta": {"b": 1, "a": [true, null, 1.5, -3]}, "empty_list": [], "empty_map": {},
    "text": "tab\t \"quoted\" back\\slash \u0001 \u007f emoji \ud83d\ude00"
  })");
  ASSERT_TRUE(SettingsManager::save_settings(settings).ok);
  const std::string expected =
      "{\n"
      "  \"open_tabs\": [\n"
      "    \"/r/caf\\u00e9\",\n"
      "    \"/r/b\"\n"
      "  ],\n"
      "  \"active_tab\": \"/r/b\",\n"
      "  \"zeta\": {\n"
      "    \"b\": 1,\n"
      "    \"a\": [\n"
      "      true,\n"
      "      null,\n"
      "      1.5,\n"
      "      -3\n"
      "    ]\n"
      "  },\n"
      "  \"empty_list\": [],\n"
      "  \"empty_map\": {},\n"
      "  \"text\": \"tab\\t \\\"quoted\\\" back\\\\slash \\u0001 \\u007f emoji \\ud83d\\ude00\"\n"
      "}";
  EXPECT_EQ(fixture::read_file(file()), expected);
  const Json loaded = SettingsManager::load_settings().value();
  EXPECT_EQ(loaded.dump(), settings.dump());  // same members in the same order
  EXPECT_EQ(loaded["open_tabs"][0], "/r/caf\xc3\xa9");
  EXPECT_TRUE(strays().empty());
}

TEST_F(SettingsTest, AnyJsonValueComesBackAsItIs) {
  for (const char* text : {"[1, \"two\"]", "42", "null", "\"just text\"", "{\"only\": {}}"}) {
    SCOPED_TRACE(text);
    fs::create_directories(folder());
    fixture::write_file(file(), text);
    EXPECT_EQ(SettingsManager::load_settings().value(), Json::parse(text));
  }
}

TEST_F(SettingsTest, ADamagedFileGivesTheDefaultsAndIsLeftAlone) {
  const std::vector<std::string> damaged = {
      "{\"open_tabs\": [\"/r\"], ",                      // cut short
      "",                                                // emptied
      "{\"active_tab\": \"caf\xe9\"}",                   // Latin-1, not UTF-8
      "{\"active_tab\": \"\xed\xa0\x80\"}",              // an encoded surrogate
      "{\"a\": 1} trailing",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    fs::create_directories(folder());
    fixture::write_file(file(), text);
    EXPECT_EQ(SettingsManager::load_settings()->dump(), kDefaults);
    EXPECT_EQ(fixture::read_file(file()), text);
  }
}

TEST_F(SettingsTest, ASaveThatCannotBeWrittenSaysWhyAndKeepsTheOldFile) {
  const Json old_settings = {{"open_tabs", {"/r/a"}}, {"active_tab", "/r/a"}};
  ASSERT_TRUE(SettingsManager::save_settings(old_settings).ok);
  const std::string old_text = fixture::read_file(file());

  // Text that is not UTF-8 cannot be written as JSON.
  const OpResult not_utf8 = SettingsManager::save_settings(Json{{"active_tab", "\xff"}});
  EXPECT_FALSE(not_utf8.ok);
  EXPECT_NE(not_utf8.message.find("not valid UTF-8"), std::string::npos) << not_utf8.message;
  EXPECT_EQ(fixture::read_file(file()), old_text);

  // The disk fills up part-way through: only the first 4 KiB of any file can be written.
  {
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const OpResult saved = SettingsManager::save_settings(Json{{"open_tabs", Json::array()}, {"active_tab", std::string(100000, 'x')}});
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(saved.ok);
    // Which file, and what the system said.
    EXPECT_EQ(saved.message, "Cannot write the settings file " + utf8_string(file()) + ": " + std::strerror(EFBIG) + ".");
  }
  EXPECT_EQ(fixture::read_file(file()), old_text);
  EXPECT_EQ(SettingsManager::load_settings().value(), old_settings);
  EXPECT_TRUE(strays().empty());
}

TEST_F(SettingsTest, ASettingsFileThatIsALinkStaysALink) {
  fs::create_directories(folder());
  const fs::path real = base_.path() / "dotfiles-settings.json";
  fixture::write_file(real, "{}");
  fs::create_symlink(real, file());
  ASSERT_TRUE(SettingsManager::save_settings(Json{{"active_tab", "/r"}}).ok);
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(fixture::read_file(real), "{\n  \"active_tab\": \"/r\"\n}");
}

}  // namespace
