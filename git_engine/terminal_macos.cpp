// A terminal in the repository on macOS: Terminal opened on the folder.

#include "desktop_open.hpp"
#include "git_engine.hpp"

OpResult GitEngine::open_terminal(const std::string& path) {
  if (std::string problem = terminal_folder_problem(path); !problem.empty()) return {false, problem};
  std::string error;
  if (!spawn_detached({"open", "-a", "Terminal", path_argument(path)}, std::nullopt, &error))
    return {false, "Could not open a terminal in " + path + ": " + error};
  return {true, ""};
}
