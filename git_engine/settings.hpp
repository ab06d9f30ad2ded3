#pragma once
// The per-user settings file that keeps the page's own state across restarts.

#include <optional>
#include <string>

#include "records.hpp"

// Full path of settings.json; creates the settings folder when it is missing. A failure says
// which folder could not be made (or that there is no home folder) and what the system said.
Result<std::string> get_settings_path();

class SettingsManager {
 public:
  // The saved value, whatever kind of JSON it is, or {"open_tabs": [], "active_tab": ""} when
  // there is no file or it cannot be read or parsed. Fails only without a settings folder.
  static Result<Json> load_settings();
  // Writes `settings` as ASCII-only JSON indented by two blanks, without a final line feed.
  // The old file is replaced in one step; on any failure it is untouched and the answer says
  // which file and what went wrong. The page's own members are written as given; the members
  // the engine keeps itself (repository_trust) stay as they are in the file.
  static OpResult save_settings(const Json& settings);

  // The user's decision about running the programs a repository names, by the repository's
  // real top-level path, as the guard wrote it (repository_guard.cpp reads it); nullopt when the
  // user has not decided (or there is no settings folder).
  static std::optional<Json> repository_trust_decision(const std::string& top_level);
  static OpResult remember_repository_trust_decision(const std::string& top_level, const Json& decision);
};
