// A repository's submodules: what the superproject records for each and what is checked out
// there, and bringing them to the recorded commits (initialising those that are not), with
// progress and cancel like a fetch. git runs inside a submodule through run_git with the
// submodule's folder, so the repository guard judges the submodule's own configuration.

#include <algorithm>
#include <filesystem>
#include <map>

#include "git_engine.hpp"
#include "remote_git.hpp"

namespace fs = std::filesystem;

namespace {

std::string_view next_field(std::string_view& rest) {
  const size_t end = rest.find('\0');
  const std::string_view field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return field;
}

struct Declared {
  std::string name;
  std::string url;
};

// .gitmodules as the index holds it (a file in the work tree could be a link elsewhere): each
// submodule's path, with its name and address.
std::map<std::string, Declared> declared_submodules(const std::string& path) {
  std::map<std::string, Declared> by_path;
  RunResult r = run_git({"config", "--blob", ":.gitmodules", "--null", "--get-regexp", "^submodule\\..*\\.(path|url)$"}, path);
  if (!r.success) r = run_git({"config", "--blob", "HEAD:.gitmodules", "--null", "--get-regexp", "^submodule\\..*\\.(path|url)$"}, path);
  if (!r.success) return by_path;
  std::map<std::string, std::string> paths, urls;  // by name
  std::string_view rest = r.out;
  while (!rest.empty()) {
    const std::string_view item = next_field(rest);
    const size_t nl = item.find('\n');
    if (nl == std::string_view::npos) continue;
    const std::string_view key = item.substr(0, nl);
    const std::string value(item.substr(nl + 1));
    // "submodule.<name>.path": the name may hold dots itself.
    const size_t last = key.rfind('.');
    const std::string name(key.substr(10, last - 10));
    (key.substr(last + 1) == "path" ? paths : urls)[name] = value;
  }
  for (const auto& [name, sub_path] : paths) by_path[sub_path] = {name, urls.count(name) ? urls[name] : ""};
  return by_path;
}

bool has_changes(const std::string& folder) {
  RunResult r = run_git({"status", "--porcelain", "-z", "--untracked-files=normal"}, folder);
  return r.success && !r.out.empty();
}

}  // namespace

Result<std::vector<SubmoduleStatus>> GitEngine::get_submodules(const std::string& path) {
  std::vector<SubmoduleStatus> list;
  // Every commit entry (mode 160000) of the index: what the superproject records.
  RunResult staged = run_git({"ls-files", "--stage", "-z"}, path);
  if (!staged.success) return OpResult{false, read_failure_text(path, staged, "list the submodules")};
  const std::map<std::string, Declared> declared = declared_submodules(path);
  std::string_view rest = staged.out;
  std::string last_path;
  while (!rest.empty()) {
    const std::string_view entry = next_field(rest);
    if (!entry.starts_with("160000 ")) continue;
    const size_t tab = entry.find('\t');
    if (tab == std::string_view::npos) continue;
    SubmoduleStatus status;
    status.path = std::string(entry.substr(tab + 1));
    if (status.path == last_path) continue;  // a conflicted entry has several stages
    last_path = status.path;
    status.recorded_sha = std::string(entry.substr(7, entry.find(' ', 7) - 7));
    auto it = declared.find(status.path);
    status.name = it != declared.end() ? it->second.name : status.path;
    status.url = it != declared.end() ? it->second.url : "";
    const fs::path folder = utf8_path(path) / utf8_path(status.path);
    std::error_code ec;
    // Without its own .git the folder is part of the superproject's work tree: asking git there
    // would answer for the superproject.
    if (fs::exists(folder / ".git", ec)) {
      const std::string sub = utf8_string(folder);
      RunResult head = run_git({"rev-parse", "-q", "--verify", "HEAD"}, sub);
      if (head.success && !trim_view(head.out).empty()) status.checked_out_sha = trim(head.out);
    }
    if (!status.checked_out_sha) {
      status.state = "uninitialized";
    } else {
      const std::string sub = utf8_string(folder);
      // Changes to its files come first: an Update could not simply check out over them. A
      // commit other than the recorded one, whichever side moved, is what Update changes.
      if (has_changes(sub)) status.state = "modified";
      else if (*status.checked_out_sha == status.recorded_sha) status.state = "up_to_date";
      else status.state = "out_of_date";
    }
    list.push_back(std::move(status));
  }
  return list;
}

OpResult GitEngine::update_submodules(const std::string& path, const std::optional<std::vector<std::string>>& paths,
                                      bool recursive) {
  Result<std::vector<SubmoduleStatus>> known = get_submodules(path);
  if (!known) return known.failure();
  if (known->empty()) return {false, "This repository has no submodules."};
  std::vector<std::string> args = {"submodule", "update", "--init"};
  if (recursive) args.push_back("--recursive");
  if (Operation* op = current_operation(); op && op->wants_progress()) args.push_back("--progress");
  args.push_back("--");
  if (paths && !paths->empty()) {
    // Only paths of submodules reach git, each as itself.
    for (const std::string& p : *paths) {
      const bool listed = std::any_of(known->begin(), known->end(), [&](const SubmoduleStatus& s) { return s.path == p; });
      if (!listed) return {false, "'" + p + "' is not a submodule of this repository."};
      args.push_back(p);
    }
  }
  // A checkout elsewhere would leave commits made on a detached HEAD in the submodule with no
  // name but its reflog: those submodules are left for the user to put on a branch first.
  std::vector<std::string> unnamed;
  for (const SubmoduleStatus& s : known.value()) {
    if (!s.checked_out_sha || *s.checked_out_sha == s.recorded_sha) continue;
    if (paths && !paths->empty() && std::find(paths->begin(), paths->end(), s.path) == paths->end()) continue;
    const std::string sub = utf8_string(utf8_path(path) / utf8_path(s.path));
    RunResult named = run_git({"for-each-ref", "--count=1", "--contains", "HEAD", "--format=%(refname)"}, sub);
    if (named.success && trim_view(named.out).empty()) unnamed.push_back(s.path);
  }
  if (!unnamed.empty()) {
    std::string list;
    for (const std::string& p : unnamed) list += (list.empty() ? "" : ", ") + p;
    return {false, "Nothing was updated: " + list + (unnamed.size() == 1 ? " has" : " have") +
                       " commits on no branch, which checking out the recorded commit would leave without a name. "
                       "Create a branch there first (open it in its own tab)."};
  }
  RunResult r = run_remote_git(args, path);
  if (!r.success) {
    if (current_operation_cancelled()) return {false, kCancelledMessage};
    return op_result_explained(r);
  }
  const size_t count = paths && !paths->empty() ? paths->size() : known->size();
  return {true, count == 1 ? "Updated the submodule." : "Updated " + std::to_string(count) + " submodules."};
}
