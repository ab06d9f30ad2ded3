// The settings store: one JSON file per user holding whatever the page chooses to keep. The
// store never interprets it; it hands back what was saved, or the defaults when nothing usable
// is there.

#include "settings.hpp"

#include <fstream>
#include <iterator>
#include <mutex>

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
  try {
    // The library throws when a read fails underneath (a folder in the file's place).
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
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

Result<std::string> get_settings_path() {
  const std::optional<std::string> appdata = environment_text("APPDATA");
  const std::optional<fs::path> base =
      appdata && !appdata->empty() ? std::optional<fs::path>(utf8_path(*appdata)) : default_settings_base();
  if (!base) return OpResult{false, "Cannot find the home folder that holds the settings."};
  const fs::path folder = *base / "Quorvel";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return OpResult{false, "Cannot create the settings folder " + utf8_string(folder) + ": " + ec.message() + "."};
  return utf8_string(folder / "settings.json");
}

Result<Json> SettingsManager::load_settings() {
  const Result<std::string> path = get_settings_path();
  if (!path) return path.failure();
  const fs::path file = utf8_path(path.value());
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

OpResult write_settings(const Json& settings) {
  const Result<std::string> path = get_settings_path();
  if (!path) return path.failure();
  std::string text;
  try {
    text = settings.dump(2, ' ', true);
  } catch (const Json::exception&) {
    return {false, "The settings were not saved: they hold text that is not valid UTF-8."};
  }
  const std::string why = replace_file(utf8_path(path.value()), text);
  if (!why.empty()) return {false, "Cannot write the settings file " + path.value() + ": " + why + "."};
  return {true, ""};
}

}  // namespace

OpResult SettingsManager::save_settings(const Json& settings) {
  std::lock_guard<std::mutex> lock(settings_file_mutex());
  if (!settings.is_object()) return write_settings(settings);
  Json merged = settings;
  const Result<Json> stored = load_settings();
  if (!stored) return stored.failure();
  if (stored->is_object() && stored->contains(kRepositoryTrust)) merged[kRepositoryTrust] = stored.value()[kRepositoryTrust];
  else merged.erase(kRepositoryTrust);
  return write_settings(merged);
}

std::optional<Json> SettingsManager::repository_trust_decision(const std::string& top_level) {
  const Result<Json> loaded = load_settings();
  if (!loaded) return std::nullopt;  // no settings folder: nothing was decided
  const Json& settings = loaded.value();
  if (!settings.is_object()) return std::nullopt;
  const auto decisions = settings.find(kRepositoryTrust);
  if (decisions == settings.end() || !decisions->is_object()) return std::nullopt;
  const auto decision = decisions->find(top_level);
  if (decision == decisions->end()) return std::nullopt;
  return *decision;
}

OpResult SettingsManager::remember_repository_trust_decision(const std::string& top_level, const Json& decision) {
  std::lock_guard<std::mutex> lock(settings_file_mutex());
  Result<Json> loaded = load_settings();
  if (!loaded) return loaded.failure();
  Json settings = std::move(loaded.value());
  if (!settings.is_object()) settings = default_settings();
  Json& decisions = settings[kRepositoryTrust];
  if (!decisions.is_object()) decisions = Json::object();
  decisions[top_level] = decision;
  return write_settings(settings);
}
