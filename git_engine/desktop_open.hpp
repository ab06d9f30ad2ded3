#pragma once
// Handing a file or folder to the desktop's associated program: xdg-open, macOS "open", or the
// Windows shell's open action. One implementation file per platform family.

#include <filesystem>
#include <string>

#include "paths.hpp"
#include "records.hpp"

// Opens full_path (a file or a folder) and does not wait. Fails, with the system's reason, when
// the opener itself cannot be started.
OpResult open_with_desktop(const std::string& full_path);

// A path as a program argument: one that starts with '-' would be read as an option by the
// openers, which accept no "--", so it is handed over as "./-name" (the same file).
inline std::string path_argument(const std::string& path) {
  return !path.empty() && path.front() == '-' ? "./" + path : path;
}

// Why a terminal cannot be opened in `folder` before anything is started; empty when it can.
inline std::string terminal_folder_problem(const std::string& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(utf8_path(folder), ec)) return "";
  return "Could not open a terminal: the folder " + folder + " does not exist.";
}
