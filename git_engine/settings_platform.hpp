#pragma once
// The platform half of the settings store: where a user's files live and how a file is
// replaced without ever leaving a half-written copy behind. One implementation file per
// platform family (settings_posix.cpp, settings_win32.cpp).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// An environment variable as UTF-8 text; nullopt when it is not set.
std::optional<std::string> environment_text(const char* name);

// The base folder for per-user settings when APPDATA does not name one: the home folder on
// Windows, its ".config" folder elsewhere. nullopt when the user has no home folder.
std::optional<std::filesystem::path> default_settings_base();

// Writes content to a new file beside `file`, forces it to disk, then renames it over `file`.
// On any failure the new file is removed, `file` is left as it was, and the answer is what the
// system said at the step that failed; empty on success.
std::string replace_file(const std::filesystem::path& file, std::string_view content);
