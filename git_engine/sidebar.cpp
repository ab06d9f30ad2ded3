// What the side panel lists: branches, remote-tracking branches, tags, stashes, submodules.

#include <tuple>

#include "git_engine.hpp"
#include "worktrees.hpp"

namespace {

template <typename Visit>
void for_each_trimmed_line(const RunResult& r, Visit visit) {
  for (std::string_view line : split_lines(r.out)) {
    std::string_view trimmed = trim_view(line);
    if (!trimmed.empty()) visit(trimmed);
  }
}

}  // namespace

std::optional<std::pair<int64_t, int64_t>> counted_ahead_behind(const std::string& path, const std::string& local_ref,
                                                                const std::string& upstream_ref) {
  // Full ref names from git itself, never page text; "--" keeps them revisions.
  RunResult r = run_git({"rev-list", "--left-right", "--count", local_ref + "..." + upstream_ref, "--"}, path);
  std::vector<std::string_view> counts = split_whitespace(trim_view(r.out));
  if (!r.success || counts.size() != 2) return std::nullopt;
  return std::pair<int64_t, int64_t>{std::stoll(std::string(counts[0])), std::stoll(std::string(counts[1]))};
}

std::pair<int64_t, int64_t> count_ahead_behind(const std::string& path, const std::string& local_ref,
                                               const std::string& upstream_ref) {
  return counted_ahead_behind(path, local_ref, upstream_ref).value_or(std::pair<int64_t, int64_t>{0, 0});
}

Result<SidebarData> GitEngine::get_sidebar_data(const std::string& path) {
  SidebarData data;

  // --no-column: with column.ui set, git would otherwise lay several names out on one line.
  // Ref names cannot hold control characters, so \x1f separates the fields.
  RunResult branches = run_git({"branch", "--no-color", "--no-column",
                                "--format=%(refname:short)%1f%(HEAD)%1f%(upstream:short)%1f%(upstream)%1f%(refname)%1f%(worktreepath)"},
                               path);
  if (!branches.success) return OpResult{false, read_failure_text(path, branches)};
  for (std::string_view line : split_lines(branches.out)) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t sep; (sep = line.find('\x1f', start)) != std::string_view::npos; start = sep + 1)
      fields.push_back(line.substr(start, sep - start));
    fields.push_back(line.substr(start));
    if (fields.size() != 6) continue;
    BranchEntry entry;
    entry.name = std::string(fields[0]);
    entry.is_current = trim_view(fields[1]) == "*";
    if (!fields[2].empty()) {
      entry.upstream = std::string(fields[2]);
      std::tie(entry.ahead, entry.behind) = count_ahead_behind(path, std::string(fields[4]), std::string(fields[3]));
    }
    // Checked out in another worktree: it cannot be checked out here.
    if (!entry.is_current && !fields[5].empty() && !same_folder(std::string(fields[5]), path))
      entry.worktree = std::string(fields[5]);
    data.branches.push_back(std::move(entry));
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
