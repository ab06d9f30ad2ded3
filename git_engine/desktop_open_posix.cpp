// Desktop hand-off on Linux and other Unix desktops: xdg-open picks the associated program
// for a file and the file manager for a folder.

#include "desktop_open.hpp"
#include "run_git.hpp"

OpResult open_with_desktop(const std::string& full_path) {
  std::string error;
  if (!spawn_detached({"xdg-open", path_argument(full_path)}, std::nullopt, &error)) return {false, error};
  return {true, ""};
}
