#pragma once
// git output whose records are separated by NUL (-z) carries file names as they are. Such
// output must not have its line ends normalised like run_git's: a carriage return inside a
// NUL-separated field is part of a file name.

#include <optional>
#include <string>
#include <vector>

#include "run_git.hpp"
#include "text.hpp"

// Runs git as run_git does, but keeps standard output's carriage returns (it is still decoded
// as UTF-8). Standard error is treated exactly as run_git treats it.
inline RunResult run_git_nul_separated(const std::vector<std::string>& args, const std::string& cwd) {
  RunResult r = run_git_bytes(args, cwd);
  r.out = decode_utf8(std::move(r.out));
  return r;
}
