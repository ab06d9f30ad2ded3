// Putting local changes aside around a pull, merge or rebase, and telling that git refused one
// because of them. Everything is read from exit codes and the repository (HEAD, the stash's
// tip, unmerged entries, the changed files), never from git's wording.

#include "autostash.hpp"

#include <set>

#include "git_engine.hpp"
#include "repository_state.hpp"

namespace {

std::string stash_tip(const std::string& path) { return trim(run_git({"rev-parse", "-q", "--verify", "refs/stash"}, path).out); }
std::string head_sha(const std::string& path) { return trim(run_git({"rev-parse", "-q", "--verify", "HEAD"}, path).out); }

// The paths `status` lists, with a rename's former name, and whether any tracked file changed.
struct LocalChanges {
  std::set<std::string> paths;
  bool tracked = false;
};

LocalChanges local_changes(const std::string& path) {
  LocalChanges changes;
  RunResult r = run_git({"status", "--porcelain", "-z", "--untracked-files=all", "--ignore-submodules=dirty"}, path);
  if (!r.success) return changes;
  std::string_view rest = r.out;
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (entry.size() < 4) continue;
    const bool untracked = entry.substr(0, 2) == "??";
    if (!untracked) changes.tracked = true;
    changes.paths.emplace(entry.substr(3));
    // A rename or copy is followed by its source.
    if (entry[0] == 'R' || entry[0] == 'C') {
      const size_t next = rest.find('\0');
      changes.paths.emplace(rest.substr(0, next));
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
  }
  return changes;
}

std::string entry_message(const std::string& what) { return "Quorvel: local changes put aside for the " + what; }

// Where the entry is in the list now ("stash@{2}"), for the sentence that names it.
std::string stash_position(const std::string& path, const std::string& sha) {
  RunResult list = run_git({"stash", "list", "--format=%gd%x1f%H"}, path);
  for (std::string_view line : split_lines(list.out)) {
    const size_t sep = line.find('\x1f');
    if (sep != std::string_view::npos && line.substr(sep + 1) == sha) return std::string(line.substr(0, sep));
  }
  return "the stash";
}

}  // namespace

bool local_changes_in_the_way(const std::string& path, ChangesCheck kind, const std::string& target) {
  const LocalChanges changes = local_changes(path);
  if (changes.paths.empty()) return false;
  if (kind == ChangesCheck::AnyTracked && changes.tracked) return true;
  // A merge that is no fast-forward needs an index that matches HEAD.
  if (kind == ChangesCheck::Overlap && has_staged_changes(path) &&
      run_git({"merge-base", "--is-ancestor", "HEAD", "--end-of-options", target}, path).exit_code == 1)
    return true;
  RunResult differing = run_git({"diff", "--name-only", "-z", "--no-renames", "HEAD", "--end-of-options", target, "--"}, path);
  if (!differing.success) return false;
  std::string_view rest = differing.out;
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    if (changes.paths.count(std::string(rest.substr(0, end)))) return true;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return false;
}

OpResult with_autostash(const std::string& path, const std::string& what, const std::function<OpResult()>& run) {
  if (local_changes(path).paths.empty()) return run();
  if (!stopped_operation(path).empty())
    return {false, "A " + stopped_operation(path) + " is stopped half-way: continue or abort it first.",
            outcome_after_failure(path)};
  const std::string before = stash_tip(path);
  const std::string message = entry_message(what);
  RunResult saved = run_git({"stash", "push", "--include-untracked", "-m", message}, path);
  const std::string entry = stash_tip(path);
  if (!saved.success || entry.empty() || entry == before) {
    // Whatever git stashed before failing is given back before anything else happens.
    if (!entry.empty() && entry != before) run_git({"stash", "pop", "--index", "-q"}, path);
    return {false, "The local changes could not be put aside; nothing was done.\n" + saved.err + saved.out,
            outcome_after_failure(path)};
  }
  const std::string head_before = head_sha(path);

  OpResult result = run();
  const bool stopped = !stopped_operation(path).empty() || unmerged_path_count(path) > 0;
  if (stopped) {
    const std::string kept = "Your local changes are kept in the stash as " + stash_position(path, entry) + " (\"" +
                             message + "\"): apply it once the " + what + " is finished.";
    result.message += "\n" + kept;
    result.sentence = result.sentence.empty() ? kept : result.sentence + " " + kept;
    return result;
  }
  // Staged changes come back staged where the index allows it, unstaged otherwise.
  RunResult applied = run_git({"stash", "apply", "--index", "-q", entry}, path);
  if (!applied.success && unmerged_path_count(path) == 0 && local_changes(path).paths.empty())
    applied = run_git({"stash", "apply", "-q", entry}, path);
  if (applied.success) {
    // "drop" takes a position, not a hash: only while the entry is still the newest.
    if (stash_tip(path) == entry) run_git({"stash", "drop", "-q", "stash@{0}"}, path);
    if (!result.ok) result.message += "\nYour local changes are back as they were.";
    else result.message = trim(result.message + "\nYour local changes are back.");
    return result;
  }
  const std::string sentence =
      std::string(result.ok || head_sha(path) != head_before ? "The " + what + " is done" : "The " + what + " did not run") +
      ", but your local changes do not apply cleanly to the result. They are kept in the stash as " +
      stash_position(path, entry) + " (\"" + message + "\")" +
      (unmerged_path_count(path) > 0 ? "; the files that conflict are marked for you to resolve." : ".");
  return {false, sentence + "\n" + applied.out + applied.err, outcome::kAutostashConflicts, sentence};
}
