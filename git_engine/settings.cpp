// The settings store: one JSON file per user holding whatever the page chooses to keep. The
// store never interprets it; it hands back what was saved, or the defaults when nothing usable
// is there.

#include "settings.hpp"

#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "paths.hpp"
#include "settings_platform.hpp"

namespace fs = std::filesystem;

namespace {

Json default_settings() {
  Json settings = Json::object();
  settings["open_tabs"] = Json::array();
  settings["active_tab"] = "";
  return settings;
}

std::optional<std::string> read_whole_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// Members only the engine writes.
constexpr const char* kRepositoryTrust = "repository_trust";

// One read-modify-write of the file at a time: a page save and a trust decision may come from
// two worker threads at once.
std::mutex& settings_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string get_settings_path() {
  const std::optional<std::string> appdata = environment_text("APPDATA");
  const fs::path base = appdata && !appdata->empty() ? utf8_path(*appdata) : default_settings_base();
  const fs::path folder = base / "Quorvel";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    throw std::runtime_error("Cannot create the settings folder " + utf8_string(folder) + ": " + ec.message() + ".");
  return utf8_string(folder / "settings.json");
}

Json SettingsManager::load_settings() {
  const fs::path file = utf8_path(get_settings_path());
  std::error_code ec;
  if (!fs::exists(file, ec)) return default_settings();
  const std::optional<std::string> text = read_whole_file(file);
  if (!text) return default_settings();
  // The parser refuses bytes that are not UTF-8, so a damaged file gives the defaults too;
  // the file itself stays as it is until the next save replaces it.
  Json settings = Json::parse(*text, nullptr, false);
  if (settings.is_discarded()) return default_settings();
  return settings;
}

namespace {

bool write_settings(const Json& settings) {
  const fs::path file = utf8_path(get_settings_path());
  std::string text;
  try {
    text = settings.dump(2, ' ', true);
  } catch (const Json::exception&) {
    return false;  // a string that is not UTF-8 cannot be written as JSON
  }
  return replace_file(file, text);
}

}  // namespace

bool SettingsManager::save_settings(const Json& settings) {
  std::lock_guard<std::mutex> lock(settings_file_mutex());
  if (!settings.is_object()) return write_settings(settings);
  Json merged = settings;
  const Json stored = load_settings();
  if (stored.is_object() && stored.contains(kRepositoryTrust)) merged[kRepositoryTrust] = stored[kRepositoryTrust];
  else merged.erase(kRepositoryTrust);
  return write_settings(merged);
}

std::optional<bool> SettingsManager::repository_trust_decision(const std::string& top_level) {
  const Json settings = load_settings();
  if (!settings.is_object()) return std::nullopt;
  const auto decisions = settings.find(kRepositoryTrust);
  if (decisions == settings.end() || !decisions->is_object()) return std::nullopt;
  const auto decision = decisions->find(top_level);
  if (decision == decisions->end() || !decision->is_boolean()) return std::nullopt;
  return decision->get<bool>();
}

bool SettingsManager::remember_repository_trust_decision(const std::string& top_level, bool trusted) {
  std::lock_guard<std::mutex> lock(settings_file_mutex());
  Json settings = load_settings();
  if (!settings.is_object()) settings = default_settings();
  Json& decisions = settings[kRepositoryTrust];
  if (!decisions.is_object()) decisions = Json::object();
  decisions[top_level] = trusted;
  return write_settings(settings);
}
