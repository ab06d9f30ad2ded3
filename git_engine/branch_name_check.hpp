#pragma once
// A branch name the user typed, held to git's own rules before any command uses it.

#include <optional>
#include <string>

// The sentence that says why `name` cannot name a branch, or nothing when it can. git decides
// (`check-ref-format --branch`), so the rules are exactly git's; a name git would expand into
// another ("@{-1}") or read as an option is refused too.
std::optional<std::string> branch_name_problem(const std::string& path, const std::string& name);
