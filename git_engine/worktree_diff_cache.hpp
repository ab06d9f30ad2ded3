#pragma once
// git's diff of one file's unstaged changes, as raw bytes, with the latest few kept.
//
// The page reads a file's diff before the user picks lines of it, and the line operations
// must read the very same diff again to check what the user named. Reading it costs more than
// applying the change (a large file is diffed whole), so an identical earlier run is reused
// when neither the file nor the index has changed since: the same check git itself makes
// before it trusts its own index entry.

#include <string>
#include <vector>

#include "run_git.hpp"

// Runs `git <args>` in path (args name file_path, relative to path) and returns standard
// output untouched, standard error as run_git gives it. Only runs that succeeded are kept.
RunResult read_unstaged_diff(const std::string& path, const std::string& file_path,
                             const std::vector<std::string>& args);

// The command get_file_diff runs for a file's unstaged or staged changes (diff.cpp). The line
// operations run the same one, so the lines they check are numbered as the page saw them.
std::vector<std::string> working_diff_command(const std::string& file_path, bool staged,
                                              bool ignore_whitespace = false);
