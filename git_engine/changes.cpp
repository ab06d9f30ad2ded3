// Working-tree changes: the unstaged and staged lists, and staging, unstaging and discarding.

#include <algorithm>

#include "discard_history.hpp"
#include "git_engine.hpp"
#include "nul_separated.hpp"
#include "relative_paths.hpp"

namespace {

// Page-supplied paths are matched literally: a file may be called "*.txt" or ":x".
constexpr const char* kLiteral = "--literal-pathspecs";

bool is_conflict(char x, char y) {
  static constexpr std::string_view kCodes[] = {"AA", "AU", "DD", "DU", "UA", "UD", "UU"};
  for (std::string_view code : kCodes)
    if (code[0] == x && code[1] == y) return true;
  return false;
}

struct StatusEntry {
  char x;
  char y;
  std::string_view path;
};

// Walks `status --porcelain=v1 -z` output: "XY path" NUL, and for a rename or copy the
// original path as one more NUL-ended field, which we pass over. Paths arrive exactly as they
// are on disk, never quoted.
template <typename Visit>
void for_each_status_entry(std::string_view out, Visit visit) {
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\0', pos);
    if (end == std::string_view::npos) end = out.size();
    const std::string_view field = out.substr(pos, end - pos);
    pos = end + 1;
    if (field.size() < 4) continue;
    const char x = field[0], y = field[1];
    if (x == 'R' || x == 'C' || y == 'R' || y == 'C') {
      size_t orig_end = out.find('\0', pos);
      pos = orig_end == std::string_view::npos ? out.size() : orig_end + 1;
    }
    visit(StatusEntry{x, y, field.substr(3)});
  }
}

// Explicit options so the user's status settings (short or branch display, untracked-file
// mode, rename detection) never change the lists.
std::vector<std::string> status_command() {
  return {kLiteral, "status", "--porcelain=v1", "-z", "-uall", "--no-branch", "--renames"};
}

std::string describe_paths(const std::vector<std::string>& paths) {
  std::string text;
  const size_t shown = std::min<size_t>(paths.size(), 10);
  for (size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + paths[i];
  if (paths.size() > shown) text += " and " + std::to_string(paths.size() - shown) + " more";
  return text;
}

}  // namespace

StatusLists GitEngine::get_status_files(const std::string& path) {
  StatusLists lists;
  RunResult r = run_git_nul_separated(status_command(), path);
  if (!r.success || r.out.empty()) return lists;
  lists.unstaged.reserve(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\0')));
  for_each_status_entry(r.out, [&](const StatusEntry& e) {
    const bool conflict = is_conflict(e.x, e.y);
    const bool unstaged = conflict || e.y != ' ' || e.x == '?';
    const bool staged = e.x != ' ' && e.x != '?';
    if (unstaged) {
      const char status = conflict ? 'C' : (e.x == '?' && e.y == '?') ? 'A' : e.y;
      lists.unstaged.push_back({std::string(e.path), std::string(1, status), last_component(e.path)});
    }
    if (staged) lists.staged.push_back({std::string(e.path), std::string(1, e.x), last_component(e.path)});
  });
  return lists;
}

bool GitEngine::stage_file(const std::string& path, const std::string& file_path) {
  return run_git({kLiteral, "add", "--", file_path}, path).success;
}

bool GitEngine::unstage_file(const std::string& path, const std::string& file_path) {
  return run_git({kLiteral, "reset", "HEAD", "--", file_path}, path).success;
}

bool GitEngine::stage_all(const std::string& path) { return run_git({"add", "-A"}, path).success; }

bool GitEngine::unstage_all(const std::string& path) { return run_git({"reset"}, path).success; }

// Returns every listed path to its state in HEAD: tracked changes (staged or not) are restored,
// untracked files and folders removed. Before the first commit the "HEAD" state is the empty
// tree, so staged new files go too. A path that git leaves changed is reported, not hidden.
OpResult GitEngine::discard_files(const std::string& path, const std::vector<std::string>& files) {
  if (files.empty()) return {true, ""};
  for (const auto& file : files)
    if (file.empty() || !stays_inside_folder(file))
      return {false, "Cannot discard \"" + file + "\": the path is not inside the repository."};
  const DiscardBackup backup = DiscardBackup::keep(path, files);
  if (!backup.kept()) return {false, backup.error()};

  // The listed paths that differ from HEAD, split into tracked ones and whether any is untracked.
  auto changed = [&](std::vector<std::string>& tracked, std::vector<std::string>& untracked) -> RunResult {
    std::vector<std::string> args = status_command();
    args.back() = "--no-renames";  // both sides of a rename are listed, so both are restored
    args.push_back("--");
    args.insert(args.end(), files.begin(), files.end());
    RunResult r = run_git_nul_separated(args, path);
    if (r.success)
      for_each_status_entry(r.out, [&](const StatusEntry& e) {
        (e.x == '?' && e.y == '?' ? untracked : tracked).emplace_back(e.path);
      });
    return r;
  };

  std::vector<std::string> tracked, untracked;
  RunResult status = changed(tracked, untracked);
  if (!status.success) return {false, status.err};

  if (!tracked.empty()) {
    // Restoring index and work tree together from one source also unstages; paths the
    // source lacks (files added since) are removed. Before the first commit the source is
    // the empty tree, which git knows without it being stored.
    std::string source = "HEAD";
    if (!run_git({"rev-parse", "--verify", "--quiet", "HEAD^{commit}"}, path).success) {
      RunResult empty_tree = run_git({"hash-object", "-t", "tree", "--stdin"}, path, std::string());
      if (!empty_tree.success) return {false, empty_tree.err};
      source = trim(empty_tree.out);
    }
    std::vector<std::string> args = {kLiteral, "restore", "--source=" + source, "--staged", "--worktree", "--"};
    args.insert(args.end(), tracked.begin(), tracked.end());
    RunResult restored = run_git(args, path);
    if (!restored.success) return {false, restored.err};
  }

  if (!untracked.empty()) {
    std::vector<std::string> args = {kLiteral, "clean", "-f", "-d", "-q", "--"};
    args.insert(args.end(), files.begin(), files.end());
    RunResult cleaned = run_git(args, path);
    if (!cleaned.success) return {false, cleaned.err};
  }

  // git can succeed and still leave something (a nested repository, a submodule's own
  // changes); the caller is told rather than shown a success.
  std::vector<std::string> left, left_untracked;
  RunResult after = changed(left, left_untracked);
  if (!after.success) return {false, after.err};
  left.insert(left.end(), left_untracked.begin(), left_untracked.end());
  if (!left.empty()) {
    return {false, "Could not discard the changes to " + describe_paths(left) + "."};
  }
  return {true, ""};
}
