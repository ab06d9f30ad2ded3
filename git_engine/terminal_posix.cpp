// A terminal in the repository on Linux and other Unix desktops: the first emulator found on
// the search path, started in the repository folder.

#include "desktop_open.hpp"
#include "git_engine.hpp"

namespace {

// x-terminal-emulator is the Debian family's choice of the user's terminal; the rest are the
// common desktops' own, then the one that is almost always there.
constexpr const char* kTerminals[] = {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"};

}  // namespace

OpResult GitEngine::open_terminal(const std::string& path) {
  if (std::string problem = terminal_folder_problem(path); !problem.empty()) return {false, problem};
  // The repository goes in as the working folder only, never as an argument.
  for (const char* candidate : kTerminals) {
    if (std::optional<std::string> program = find_executable(candidate)) {
      std::string error;
      if (!spawn_detached({*program}, path, &error))
        return {false, "Could not open a terminal in " + path + ": " + error};
      return {true, ""};
    }
  }
  std::string names;
  for (const char* candidate : kTerminals) names += (names.empty() ? "" : ", ") + std::string(candidate);
  return {false, "Could not open a terminal: none of " + names + " was found on the search path."};
}
