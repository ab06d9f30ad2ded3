// A terminal in the repository on Windows: Git Bash when it sits beside git, otherwise a new
// console running the command interpreter. The console gets the repository as its working
// folder; the path is never put into a command line, where cmd.exe would read characters
// such as & and % in it.

#include <windows.h>

#include <filesystem>

#include "desktop_open.hpp"
#include "git_engine.hpp"
#include "paths.hpp"
#include "system_error_win32.hpp"

namespace fs = std::filesystem;

namespace {

// Git for Windows keeps git.exe in <root>\cmd (or <root>\bin) and git-bash.exe in <root>.
std::optional<fs::path> git_bash() {
  std::optional<std::string> git = find_executable("git");
  if (!git) return std::nullopt;
  fs::path candidate = utf8_path(*git).parent_path().parent_path() / "git-bash.exe";
  std::error_code ec;
  if (!fs::is_regular_file(candidate, ec)) return std::nullopt;
  return candidate;
}

// Empty when the console started; otherwise what the system said.
std::string open_console(const std::string& path) {
  wchar_t system_dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(system_dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "the system folder that holds cmd.exe was not found";
  std::wstring program = std::wstring(system_dir, n) + L"\\cmd.exe";
  std::wstring command_line = L"cmd.exe";
  std::wstring folder = utf8_path(path).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                     folder.c_str(), &startup, &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return "";
  }
  return "cmd.exe: " + system_error_text(GetLastError());
}

}  // namespace

OpResult GitEngine::open_terminal(const std::string& path) {
  if (std::string problem = terminal_folder_problem(path); !problem.empty()) return {false, problem};
  std::string error;
  if (std::optional<fs::path> bash = git_bash()) {
    if (!spawn_detached({utf8_string(*bash), "--cd=" + path}, std::nullopt, &error))
      return {false, "Could not open a terminal in " + path + ": " + error};
    return {true, ""};
  }
  error = open_console(path);
  if (!error.empty()) return {false, "Could not open a terminal in " + path + ": " + error};
  return {true, ""};
}
