#pragma once
// The changed files of `git show` / `git diff` with `--name-status -z`, shared by a commit's
// details and the comparison of two trees.

#include <string>
#include <string_view>
#include <vector>

#include "records.hpp"
#include "text.hpp"

// Walks `--name-status -z` output: a status field, then one path, or two for a rename or copy
// ("R100" NUL old NUL new NUL). Paths are exactly as stored, never quoted.
inline std::vector<FileEntry> parse_name_status(std::string_view out) {
  std::vector<FileEntry> files;
  size_t pos = 0;
  auto next_field = [&]() -> std::string_view {
    size_t end = out.find('\0', pos);
    if (end == std::string_view::npos) end = out.size();
    std::string_view field = out.substr(pos, end - pos);
    pos = end + 1;
    return field;
  };
  while (pos < out.size()) {
    const std::string_view status = trim_view(next_field());
    if (status.empty()) continue;
    std::string path(next_field());
    if (status[0] == 'R' || status[0] == 'C') path += "\t" + std::string(next_field());
    if (path.empty()) continue;
    std::string name = last_component(path);
    files.push_back({std::move(path), std::string(1, status[0]), std::move(name)});
  }
  return files;
}
