// What the side panel lists: branches, remote-tracking branches, tags, stashes, submodules.

#include "git_engine.hpp"

namespace {

template <typename Visit>
void for_each_trimmed_line(const RunResult& r, Visit visit) {
  for (std::string_view line : split_lines(r.out)) {
    std::string_view trimmed = trim_view(line);
    if (!trimmed.empty()) visit(trimmed);
  }
}

}  // namespace

SidebarData GitEngine::get_sidebar_data(const std::string& path) {
  SidebarData data;

  // --no-column: with column.ui set, git would otherwise lay several names out on one line.
  RunResult branches = run_git({"branch", "--no-color", "--no-column", "--format=%(refname:short)|%(HEAD)"}, path);
  if (!branches.success) throw ReadFailure(read_failure_text(path, branches));
  for (std::string_view line : split_lines(branches.out)) {
    // The head mark never holds "|" but a branch name may, so the last "|" is the separator.
    const size_t bar = line.rfind('|');
    if (bar == std::string_view::npos) continue;
    data.branches.push_back({std::string(line.substr(0, bar)), trim_view(line.substr(bar + 1)) == "*"});
  }

  RunResult remotes = run_git({"branch", "-r", "--no-color", "--no-column", "--format=%(refname:short)"}, path);
  for_each_trimmed_line(remotes, [&](std::string_view line) {
    if (!line.ends_with("/HEAD")) data.remotes.emplace_back(line);
  });

  RunResult tags = run_git({"tag", "-l", "--no-column"}, path);
  for_each_trimmed_line(tags, [&](std::string_view line) { data.tags.emplace_back(line); });

  RunResult stashes = run_git({"stash", "list", "--no-color"}, path);
  for_each_trimmed_line(stashes, [&](std::string_view line) {
    // "stash@{0}: On main: message": the message is what follows the second ": ".
    const size_t first = line.find(": ");
    const size_t second = first == std::string_view::npos ? first : line.find(": ", first + 2);
    if (second != std::string_view::npos)
      data.stashes.push_back({std::string(line.substr(0, first)), std::string(line.substr(second + 2))});
    else
      data.stashes.push_back({std::string(line.substr(0, first)), std::string(line)});
  });

  RunResult submodules = run_git({"submodule", "status"}, path);
  for_each_trimmed_line(submodules, [&](std::string_view line) {
    std::vector<std::string_view> parts = split_whitespace(line);
    if (parts.size() >= 2) data.submodules.push_back({std::string(parts[1]), last_component(parts[1])});
  });

  return data;
}
