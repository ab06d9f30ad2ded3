// Working-tree changes: the unstaged and staged lists, and staging, unstaging and discarding.

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "discard_history.hpp"
#include "git_engine.hpp"
#include "nul_separated.hpp"
#include "repository_state.hpp"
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
  std::string_view original;  // a rename's or copy's former name; empty otherwise
};

// Walks `status --porcelain=v1 -z` output: "XY path" NUL, and for a rename or copy the
// original path as one more NUL-ended field. Paths arrive exactly as they are on disk, never
// quoted.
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
    std::string_view original;
    if (x == 'R' || x == 'C' || y == 'R' || y == 'C') {
      size_t orig_end = out.find('\0', pos);
      if (orig_end == std::string_view::npos) orig_end = out.size();
      original = out.substr(pos, orig_end - pos);
      pos = orig_end + 1;
    }
    visit(StatusEntry{x, y, field.substr(3), original});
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


// U+FFFD in a page-supplied name: the listing replaced bytes that are not valid UTF-8.
bool shows_replaced_bytes(std::string_view name) { return name.find("\xEF\xBF\xBD") != std::string_view::npos; }

// One entry of the status as git printed it: the name's raw bytes, and as the page shows it.
struct RawChange {
  char x;
  char y;
  std::string raw;
  std::string shown;
  bool untracked() const { return x == '?' && y == '?'; }
  bool conflicted() const { return is_conflict(x, y); }
};

// The whole work tree's changes, both sides of a rename listed on their own. Standard output
// stays raw bytes so every name can go back to git exactly.
RunResult read_raw_changes(const std::string& path, std::vector<RawChange>& changes) {
  std::vector<std::string> args = status_command();
  args.back() = "--no-renames";
  RunResult r = run_git_bytes(args, path);
  if (!r.success) return {false, "", std::move(r.err), r.exit_code};
  for_each_status_entry(r.out, [&](const StatusEntry& e) {
    changes.push_back({e.x, e.y, std::string(e.path), decode_utf8(e.path)});
  });
  return {true, "", "", r.exit_code};
}

// The page's list of paths, each naming a file or a folder and everything under it.
class ListedPaths {
 public:
  explicit ListedPaths(const std::vector<std::string>& files) {
    for (std::string name : files) {
      while (name.size() > 1 && name.back() == '/') name.pop_back();
      names_.insert(std::move(name));
    }
  }
  const std::unordered_set<std::string>& names() const { return names_; }
  // The listed name that is `path` or one of its folders.
  const std::string* covering(std::string_view path) const {
    for (size_t end = path.size(); end != 0 && end != std::string_view::npos; end = path.rfind('/', end - 1))
      if (auto it = names_.find(std::string(path.substr(0, end))); it != names_.end()) return &*it;
    return nullptr;
  }

 private:
  std::unordered_set<std::string> names_;
};

}  // namespace

Result<StatusLists> GitEngine::get_status_files(const std::string& path) {
  StatusLists lists;
  // Names stay as git printed them, byte for byte: the answer shows them as text and gives the
  // bytes of those that are not UTF-8, which the page sends back to act on them.
  RunResult r = run_git_bytes(status_command(), path);
  if (!r.success) return OpResult{false, read_failure_text(path, r)};
  if (r.out.empty()) return lists;
  lists.unstaged.reserve(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\0')));
  for_each_status_entry(r.out, [&](const StatusEntry& e) {
    const bool conflict = is_conflict(e.x, e.y);
    const bool unstaged = conflict || e.y != ' ' || e.x == '?';
    const bool staged = e.x != ' ' && e.x != '?';
    if (unstaged) {
      const bool untracked = e.x == '?' && e.y == '?';
      // An untracked file keeps the status "A" callers know, and says what it is on its own.
      const char status = conflict ? 'C' : untracked ? 'A' : e.y;
      FileEntry entry{std::string(e.path), std::string(1, status), last_component(e.path)};
      entry.untracked = untracked;
      if (e.y == 'R' || e.y == 'C') entry.old_path = std::string(e.original);
      lists.unstaged.push_back(std::move(entry));
    }
    if (staged) {
      FileEntry entry{std::string(e.path), std::string(1, e.x), last_component(e.path)};
      if (e.x == 'R' || e.x == 'C') entry.old_path = std::string(e.original);
      lists.staged.push_back(std::move(entry));
    }
  });
  return lists;
}

OpResult GitEngine::stage_file(const std::string& path, const std::string& file_path) {
  return op_result_with_outcome(path, run_git({kLiteral, "add", "--", file_path}, path));
}

OpResult GitEngine::unstage_file(const std::string& path, const std::string& file_path) {
  return op_result_with_outcome(path, run_git({kLiteral, "reset", "HEAD", "--", file_path}, path));
}

OpResult GitEngine::stage_all(const std::string& path) {
  return op_result_with_outcome(path, run_git({"add", "-A"}, path));
}

OpResult GitEngine::unstage_all(const std::string& path) {
  return op_result_with_outcome(path, run_git({"reset"}, path));
}

// Returns every listed path's unstaged changes to what the index holds: work-tree edits and
// deletions are undone from the index (so staged work stays as it is), untracked files and
// folders are removed, and a conflicted path goes back to HEAD. Changes that are only staged
// are left alone. A listed folder covers everything under it.
//
// The list can hold every changed file of a large repository, so it never becomes one command
// line: git's status of the whole work tree is matched against it here, and the paths go to
// git on standard input. Names are matched as git prints them raw, so a name that is not valid
// UTF-8 (which the page sees with U+FFFD in it) is still found when exactly one file shows
// that way. Afterwards the status is read again and anything left is reported, never hidden.
OpResult GitEngine::discard_files(const std::string& path, const std::vector<std::string>& files) {
  if (files.empty()) return {true, ""};
  for (const auto& file : files)
    if (file.empty() || !stays_inside_folder(file))
      return {false, "Cannot discard \"" + file + "\": the path is not inside the repository."};
  const DiscardBackup backup = DiscardBackup::keep(path, files);
  if (!backup.kept()) return {false, backup.error()};

  const ListedPaths listed(files);
  std::vector<RawChange> before;
  RunResult status = read_raw_changes(path, before);
  if (!status.success) return {false, status.err};

  // Which listed name covers each change. A name the page could only show approximately must
  // name exactly one file.
  struct Approximate {
    bool covers = false;
    std::set<std::string_view> exact;
  };
  std::map<std::string_view, Approximate> approximate;
  for (const std::string& name : listed.names())
    if (shows_replaced_bytes(name)) approximate[name];
  std::vector<std::pair<const RawChange*, const std::string*>> chosen;
  for (const RawChange& change : before) {
    // The page names a file by its bytes; a name it could show only approximately (U+FFFD)
    // is still matched as it was shown.
    const std::string* by = listed.covering(change.raw);
    if (!by) by = listed.covering(change.shown);
    if (!by) continue;
    chosen.emplace_back(&change, by);
    if (auto it = approximate.find(*by); it != approximate.end()) {
      it->second.covers = true;
      if (*by == change.shown) it->second.exact.insert(change.raw);
    }
  }
  for (const auto& [name, match] : approximate) {
    if (!match.covers)
      return {false, "Cannot discard \"" + std::string(name) +
                         "\": its name is not valid UTF-8 and no changed file matches it."};
    if (match.exact.size() > 1)
      return {false, "Cannot discard \"" + std::string(name) +
                         "\": several files whose names are not valid UTF-8 look like this one, so it is not "
                         "clear which is meant. Rename them, or discard them with git."};
  }

  std::string from_index, from_head;  // NUL-separated raw names, for --pathspec-from-file
  std::vector<std::string> to_clean;
  std::set<std::string_view> cleaned_names;
  for (const auto& [change, by] : chosen) {
    if (change->untracked()) {
      // A listed folder is cleaned as a whole, so it goes with its emptied subfolders.
      const std::string_view name = shows_replaced_bytes(*by) ? std::string_view(change->raw) : std::string_view(*by);
      if (cleaned_names.insert(name).second) to_clean.emplace_back(name);
    } else if (change->conflicted()) {
      (from_head += change->raw) += '\0';
    } else if (change->y != ' ') {
      (from_index += change->raw) += '\0';
    }
  }

  auto restore = [&](std::vector<std::string> how, const std::string& names) -> std::optional<OpResult> {
    if (names.empty()) return std::nullopt;
    std::vector<std::string> args = {kLiteral, "restore"};
    args.insert(args.end(), how.begin(), how.end());
    args.insert(args.end(), {"--pathspec-from-file=-", "--pathspec-file-nul"});
    RunResult r = run_git(args, path, names);
    if (!r.success) return OpResult{false, r.err};
    return std::nullopt;
  };
  if (auto failed = restore({"--worktree"}, from_index)) return *failed;
  if (auto failed = restore({"--source=HEAD", "--staged", "--worktree"}, from_head)) return *failed;

  // git clean takes no pathspec file: the names go in batches well under the system's limit
  // for one command line.
  constexpr size_t kBatchBytes = 256 * 1024;
  for (size_t next = 0; next < to_clean.size();) {
    std::vector<std::string> args = {kLiteral, "clean", "-f", "-d", "-q", "--"};
    size_t bytes = 0;
    for (; next < to_clean.size() && (bytes == 0 || bytes + to_clean[next].size() < kBatchBytes); ++next) {
      bytes += to_clean[next].size() + 1;
      args.push_back(to_clean[next]);
    }
    RunResult cleaned = run_git(args, path);
    if (!cleaned.success) return {false, cleaned.err};
  }

  // git can succeed and still leave something (a nested repository, a submodule's own
  // changes); the caller is told rather than shown a success.
  std::vector<RawChange> after;
  RunResult again = read_raw_changes(path, after);
  if (!again.success) return {false, again.err};
  std::vector<std::string> left;
  for (const RawChange& change : after)
    if ((change.untracked() || change.conflicted() || change.y != ' ') &&
        (listed.covering(change.raw) || listed.covering(change.shown)))
      left.push_back(change.shown);
  if (!left.empty()) return {false, "Could not discard the changes to " + describe_paths(left) + "."};
  return {true, ""};
}
