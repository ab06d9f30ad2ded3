// Desktop hand-off on macOS: "open" picks the associated application, or Finder for a folder.

#include "desktop_open.hpp"
#include "run_git.hpp"

OpResult open_with_desktop(const std::string& full_path) {
  std::string error;
  if (!spawn_detached({"open", path_argument(full_path)}, std::nullopt, &error)) return {false, error};
  return {true, ""};
}
