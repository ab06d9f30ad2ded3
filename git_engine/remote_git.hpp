#pragma once
// A git run that may talk to another repository: no terminal prompt, sign-in questions through
// the running request, and git's progress handed to it (clone, fetch, pull and push ask for it
// themselves; other commands add their own progress option).

#include <optional>
#include <string>
#include <vector>

#include "run_git.hpp"

RunResult run_remote_git(std::vector<std::string> args, const std::optional<std::string>& cwd);

// Whether `name` is one of the repository's configured remotes, exactly.
bool is_configured_remote(const std::string& path, const std::string& name);
