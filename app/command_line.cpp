#include "command_line.hpp"

#include <algorithm>
#include <filesystem>

#include "paths.hpp"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "0.0.0"
#endif

namespace fs = std::filesystem;

const char* quorvel_version() { return QUORVEL_VERSION; }

CommandLine parse_command_line(const std::vector<std::string>& arguments, const std::vector<std::string>& accepted_flags,
                               bool takes_folders, const std::string& working_folder) {
  CommandLine line;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && argument.size() > 1 && argument.front() == '-') {
      if (argument == "--help" || argument == "-h") {
        line.show_help = true;
      } else if (argument == "--version") {
        line.show_version = true;
      } else if (std::find(accepted_flags.begin(), accepted_flags.end(), argument) != accepted_flags.end()) {
        line.flags.push_back(argument);
      } else {
        line.error = "Unknown option '" + argument + "'. Try --help.";
        return line;
      }
      continue;
    }
    if (!takes_folders) {
      line.error = "Unexpected argument '" + argument + "'. Try --help.";
      return line;
    }
    fs::path folder = utf8_path(argument);
    if (folder.is_relative()) folder = utf8_path(working_folder) / folder;
    folder = folder.lexically_normal();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      line.error = (fs::exists(folder, ec) ? "Not a folder: " : "No such folder: ") + argument;
      return line;
    }
    std::string text = utf8_string(folder);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (std::find(line.folders.begin(), line.folders.end(), text) == line.folders.end()) line.folders.push_back(text);
  }
  return line;
}
