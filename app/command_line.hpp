#pragma once
// What `quorvel` and `quorvel-bridge` were asked on their command lines. Parsed before anything
// else starts (no display is needed for --help, --version or a refusal).

#include <string>
#include <vector>

struct CommandLine {
  bool show_help = false;
  bool show_version = false;
  std::vector<std::string> folders;  // absolute and normalised, each an existing folder
  std::string error;                 // a sentence for standard error; empty when the line is fine
  std::vector<std::string> flags;    // options a program accepts beyond --help/--version, as given
};

// `accepted_flags` are the extra options this program knows (e.g. "--events"); `takes_folders`
// says whether plain arguments are folders. Folders are resolved against `working_folder`.
CommandLine parse_command_line(const std::vector<std::string>& arguments, const std::vector<std::string>& accepted_flags,
                               bool takes_folders, const std::string& working_folder);

// The program's version, as the build gives it.
const char* quorvel_version();
