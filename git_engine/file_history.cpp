// A file's history: the commits of the current branch that changed it (merges against their
// first parent), newest first, followed across renames, each with the file's name in that commit.

#include "git_engine.hpp"
#include "log_records.hpp"
#include "nul_separated.hpp"

namespace {

// The status of the file in one commit as the page shows it: a copy is where the file came
// from elsewhere like a rename; a type change is a modification.
std::string history_status(char status) {
  switch (status) {
    case 'A': return "A";
    case 'D': return "D";
    case 'R':
    case 'C': return "R";
    default: return "M";
  }
}

// Reads `log --follow --name-status -z` output whose format starts each commit with
// _RECORD_SEP: the commit's fields up to a NUL, then (after a line break) at most one status
// field and its one or two paths, each ended by NUL. Read in order rather than split at
// _RECORD_SEP, because a file name may hold any character but NUL.
std::vector<FileHistoryEntry> parse_file_history(std::string_view out, const std::string& file_path) {
  std::vector<FileHistoryEntry> entries;
  size_t pos = 0;
  auto next_field = [&]() -> std::string_view {
    size_t end = out.find('\0', pos);
    if (end == std::string_view::npos) end = out.size();
    std::string_view field = out.substr(pos, end - pos);
    pos = std::min(end + 1, out.size());
    return field;
  };
  // The file's name at the point the walk has reached: it changes at each rename, going back.
  std::string current_path = file_path;
  while (pos < out.size()) {
    if (out[pos] != _RECORD_SEP[0]) {
      ++pos;  // not expected from git; resynchronise at the next commit
      continue;
    }
    ++pos;
    FileHistoryEntry entry;
    // The commit's fields are text; the names after them stay bytes, as file_path is.
    if (!parse_commit_fields(decode_utf8(next_field()), false, entry.commit)) continue;
    entry.path = current_path;
    entry.status = "M";
    while (pos < out.size() && out[pos] == '\n') ++pos;
    if (pos < out.size() && out[pos] != _RECORD_SEP[0]) {
      const std::string_view status = next_field();
      if (!status.empty()) {
        entry.status = history_status(status[0]);
        const std::string first(next_field());
        if (status[0] == 'R' || status[0] == 'C') {
          entry.path = std::string(next_field());
          current_path = first;
        } else {
          entry.path = first;
        }
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

Result<std::vector<FileHistoryEntry>> GitEngine::get_file_history(const std::string& path,
                                                                  const std::string& file_path, int64_t limit) {
  // The name is matched literally and never read as an option (it follows "--").
  // A merge is listed when its result differs from its first parent in the file (a conflict
  // resolved, or the file changed on the merged branch), with that difference's status;
  // --follow alone would leave every merge out.
  std::vector<std::string> args = {"--literal-pathspecs", "log", "--follow", "--name-status", "-z",
                                   "--diff-merges=first-parent", "--no-relative",
                                   "--max-count=" + std::to_string(limit)};
  args.insert(args.end(), kLogOptions.begin(), kLogOptions.end());
  args.push_back("--format=" + _RECORD_SEP + commit_fields_format("%at", false));
  args.insert(args.end(), {"HEAD", "--", file_path});
  RunResult r = run_git_bytes(args, path);
  if (!r.success) {
    // A branch without commits yet has no history to show (rev-parse --verify -q answers 1 for
    // a name that resolves to nothing, and more for a repository it cannot read).
    if (run_git({"rev-parse", "-q", "--verify", "HEAD"}, path).exit_code == 1) return std::vector<FileHistoryEntry>{};
    return OpResult{false, read_failure_text(path, r, "read the history of " + file_path)};
  }
  return parse_file_history(r.out, file_path);
}
