// Where HEAD or a branch has been: git's reflog, newest first. It holds the commits a reset,
// rebase or amend typed in a terminal left behind, which Quorvel's own backups and undo history
// never saw; the page offers a branch, a reset or the graph for each entry.

#include "git_engine.hpp"
#include "nul_separated.hpp"
#include "repository_state.hpp"

namespace {

std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\0', start);
    if (end == std::string::npos) {
      fields.push_back(text.substr(start));
      break;
    }
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// "commit (amend): fix" -> "commit"; "checkout: moving from a to b" -> "checkout".
std::string action_of(const std::string& message) {
  const size_t end = message.find_first_of(" :");
  return message.substr(0, end);
}

}  // namespace

Result<Json> GitEngine::get_reflog(const std::string& path, const std::string& ref, int64_t limit) {
  if (ref.empty() || ref.front() == '-') return OpResult{false, "\"" + ref + "\" is no branch or HEAD."};
  if (limit < 1) return OpResult{false, "The number of reflog entries must be at least 1."};
  // The ref must be one git keeps a reflog for: a typo answers "no such branch", not an empty list.
  const RunResult known = run_git({"rev-parse", "--verify", "--quiet", "--symbolic-full-name", "--end-of-options", ref}, path);
  if (!known.success || trim(known.out).empty()) {
    if (!git_dir_of(path)) return OpResult{false, read_failure_text(path, known)};
    return OpResult{false, "There is no branch \"" + ref + "\" to show the reflog of."};
  }
  // --date=unix turns %gd into name@{seconds}: the entry's own time (a commit's dates say when
  // it was made, not when HEAD reached it). Its number is its place in the walk.
  const RunResult r = run_git_nul_separated({"log", "-g", "-z", "--date=unix", "--max-count=" + std::to_string(limit),
                               "--format=%H%x00%gd%x00%gs", "--end-of-options", ref, "--"},
                              path);
  if (!r.success) {
    // A ref with no reflog yet (core.logAllRefUpdates off, a fresh clone's branch) has no entries.
    if (run_git({"reflog", "exists", "--end-of-options", trim(known.out)}, path).exit_code == 1) return Json::array();
    return OpResult{false, read_failure_text(path, r, "read the reflog of " + ref)};
  }
  Json entries = Json::array();
  const std::vector<std::string> fields = split_nul(r.out);
  for (size_t i = 0; i + 2 < fields.size(); i += 3) {
    const std::string sha(fields[i]);
    const std::string selector(fields[i + 1]);
    const std::string message(fields[i + 2]);
    const size_t at = selector.rfind("@{");
    int64_t timestamp = 0;
    if (at != std::string::npos) {
      try {
        timestamp = std::stoll(selector.substr(at + 2));
      } catch (const std::exception&) {
      }
    }
    const std::string name = at == std::string::npos ? ref : selector.substr(0, at);
    entries.push_back({{"sha", sha},
                       {"selector", name + "@{" + std::to_string(entries.size()) + "}"},
                       {"action", action_of(message)},
                       {"message", message},
                       {"timestamp", timestamp}});
  }
  return entries;
}
