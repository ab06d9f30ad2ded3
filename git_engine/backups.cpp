// Backups of a branch's tip, taken before every history change (merge, reset, rebase,
// interactive rebase, amend, pull), and the list a restore offers.
//
// Each backup is written twice in one ref transaction: as backup/<branch>, the branch that always
// names the newest backup, and as refs/quorvel/backups/<branch>/<milliseconds>, one ref per
// backup. The timestamped refs keep earlier backups reachable when backup/<branch> moves on;
// they live outside refs/heads so that the side panel and the graph do not list them, and
// unlike a reflog they are neither expired by gc nor lost when backup/<branch> is deleted.
// Either both are written or neither, and a history change whose backup failed does not run.

#include <algorithm>
#include <chrono>

#include "git_engine.hpp"
#include "repository_state.hpp"

namespace {

const std::string kBackupBranchPrefix = "backup/";
const std::string kBackupHistory = "refs/quorvel/backups/";
// Older backups beyond this many per branch are let go (backup/<branch> and the reflog of the
// branch itself still hold what was newest).
constexpr size_t kKeptBackups = 50;

int64_t now_milliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct HistoryRef {
  std::string ref;
  std::string sha;
  int64_t milliseconds = 0;
  std::string subject;
};

// The timestamped backups of one branch, newest first. A longer branch name that starts with
// this one ("x/y" for "x") has refs below the same folder; only a last component of digits is
// one of ours.
std::vector<HistoryRef> backup_history(const std::string& path, const std::string& branch) {
  const std::string folder = kBackupHistory + branch + "/";
  RunResult r = run_git({"for-each-ref", "--format=%(refname)" + _SEP + "%(objectname)" + _SEP + "%(subject)",
                         "--end-of-options", folder},
                        path);
  std::vector<HistoryRef> list;
  if (!r.success) return list;
  for (std::string_view line : split_lines(r.out)) {
    const size_t a = line.find(_SEP);
    const size_t b = a == std::string_view::npos ? a : line.find(_SEP, a + 1);
    if (b == std::string_view::npos) continue;
    const std::string_view ref = line.substr(0, a);
    if (!starts_with(ref, folder) || !all_digits(ref.substr(folder.size()))) continue;
    HistoryRef h{std::string(ref), std::string(line.substr(a + 1, b - a - 1)), 0, std::string(line.substr(b + 1))};
    h.milliseconds = std::stoll(std::string(ref.substr(folder.size())));
    list.push_back(std::move(h));
  }
  std::sort(list.begin(), list.end(), [](const HistoryRef& x, const HistoryRef& y) { return x.milliseconds > y.milliseconds; });
  return list;
}

void forget_oldest_backups(const std::string& path, const std::string& branch) {
  const std::vector<HistoryRef> list = backup_history(path, branch);
  if (list.size() <= kKeptBackups) return;
  std::string commands;
  for (size_t i = kKeptBackups; i < list.size(); ++i) commands += "delete " + list[i].ref + "\n";
  run_git({"update-ref", "--stdin"}, path, commands);
}

std::string refusal(const std::string& branch, const std::string& reason) {
  return "Nothing was changed: the tip of " + branch + " could not be saved as " + kBackupBranchPrefix + branch +
         " first. " + reason;
}

}  // namespace

OpResult GitEngine::create_backup_branch(const std::string& path) {
  RunResult tip = run_git({"rev-parse", "--verify", "--quiet", "HEAD^{commit}"}, path);
  const std::string sha = trim(tip.out);
  // Before the first commit there is nothing to lose; outside a repository the operation that
  // follows says so itself.
  if (!tip.success || sha.empty()) return {true, ""};
  const std::string head_ref = current_branch_ref(path);
  // A detached HEAD belongs to no branch; its earlier commits stay in HEAD's reflog.
  if (head_ref.empty()) return {true, ""};
  const std::string branch = head_ref.substr(std::string("refs/heads/").size());
  if (starts_with(branch, kBackupBranchPrefix)) {
    return {false,
            "Nothing was changed: " + branch + " is a backup branch, and changing its history would leave no "
            "backup of it. Create a branch from here and work on that one instead.",
            outcome::kBackupFailed};
  }
  const std::string backup_ref = "refs/heads/" + kBackupBranchPrefix + branch;
  // One transaction: both refs are written or neither. "create" fails rather than overwrite a
  // backup taken in the same millisecond.
  int64_t stamp = now_milliseconds();
  RunResult written;
  for (int attempt = 0; attempt < 3; ++attempt, ++stamp) {
    const std::string commands = "create " + kBackupHistory + branch + "/" + std::to_string(stamp) + " " + sha + "\n" +
                                 "update " + backup_ref + " " + sha + "\n";
    written = run_git({"update-ref", "-m", "backup before a history change", "--stdin"}, path, commands);
    if (written.success) break;
  }
  if (!written.success) {
    RunResult lock = run_git({"rev-parse", "--git-path", backup_ref + ".lock"}, path);
    std::error_code ec;
    std::filesystem::path lock_file = utf8_path(trim(lock.out));
    if (lock_file.is_relative()) lock_file = utf8_path(path) / lock_file;
    if (lock.success && std::filesystem::exists(lock_file, ec)) {
      return {false,
              refusal(branch, "Its lock file " + utf8_string(lock_file) +
                                  " exists: another git program may be running. If none is, delete that file and "
                                  "try again.\n\n" + written.err),
              outcome::kBackupFailed};
    }
    return {false, refusal(branch, "git said:\n" + written.err), outcome::kBackupFailed};
  }
  forget_oldest_backups(path, branch);
  return {true, ""};
}

std::vector<BackupEntry> GitEngine::get_backups(const std::string& path, const std::string& branch) {
  std::vector<BackupEntry> list;
  if (branch.empty() || branch.front() == '-') return list;
  for (const HistoryRef& h : backup_history(path, branch))
    list.push_back({h.ref, h.sha, h.milliseconds / 1000, h.subject});
  // A backup branch written before backups had a history of their own is offered as well,
  // dated by its commit.
  const std::string backup_ref = "refs/heads/" + kBackupBranchPrefix + branch;
  RunResult legacy = run_git({"log", "-1", "--no-show-signature", "--format=%H" + _SEP + "%ct" + _SEP + "%s",
                              "--end-of-options", backup_ref, "--"},
                             path);
  const std::string line = trim(legacy.out);
  const size_t a = line.find(_SEP);
  const size_t b = a == std::string::npos ? a : line.find(_SEP, a + 1);
  if (legacy.success && b != std::string::npos) {
    const std::string sha = line.substr(0, a);
    const bool listed = std::any_of(list.begin(), list.end(), [&](const BackupEntry& e) { return e.sha == sha; });
    if (!listed && all_digits(line.substr(a + 1, b - a - 1))) {
      list.push_back({backup_ref, sha, std::stoll(line.substr(a + 1, b - a - 1)), line.substr(b + 1)});
      std::stable_sort(list.begin(), list.end(),
                       [](const BackupEntry& x, const BackupEntry& y) { return x.timestamp > y.timestamp; });
    }
  }
  return list;
}
