// Getting past local changes that stop a checkout. Names come from the page: a name that begins
// with "-" is refused (git 2.39 and older keep "--end-of-options" as an argument of checkout),
// and a trailing "--" makes git take it as a revision, never a file. What happened is read from
// exit codes and the repository afterwards (HEAD, the stash, unmerged entries), never from
// git's wording.

#include "checkout_with_changes.hpp"

#include "git_engine.hpp"
#include "repository_state.hpp"
#include "worktrees.hpp"

namespace {

bool looks_like_option(const std::string& name) { return !name.empty() && name.front() == '-'; }

OpResult refuse_name(const std::string& name) { return {false, "'" + name + "' is not a valid branch or commit name."}; }

std::string head_sha(const std::string& path) { return trim(run_git({"rev-parse", "-q", "--verify", "HEAD"}, path).out); }
std::string head_ref(const std::string& path) { return trim(run_git({"symbolic-ref", "-q", "HEAD"}, path).out); }
std::string stash_tip(const std::string& path) { return trim(run_git({"rev-parse", "-q", "--verify", "refs/stash"}, path).out); }

bool names_a_commit(const std::string& path, const std::string& name) {
  return run_git({"rev-parse", "-q", "--verify", "--end-of-options", name + "^{commit}"}, path).success;
}

// Anything git would carry or refuse to overwrite: staged, unstaged or untracked (not ignored).
bool has_local_changes(const std::string& path) {
  RunResult r = run_git({"status", "--porcelain", "-z", "--untracked-files=normal"}, path);
  return r.success && !r.out.empty();
}

}  // namespace

CheckoutPosition checkout_position(const std::string& path) { return {head_ref(path), head_sha(path)}; }

OpResult checkout_answer(const std::string& path, const std::string& name, const RunResult& r,
                         const CheckoutPosition& before) {
  OpResult result = op_result_with_outcome(path, r);
  // git stops a checkout its local changes would lose with exit status 1; a lock it cannot take
  // (another git, a read-only repository) ends it with 128, and changes there are no reason.
  if (r.exit_code == 1 && result.outcome.empty() && checkout_position(path) == before && names_a_commit(path, name) &&
      has_local_changes(path))
    result.outcome = outcome::kLocalChanges;
  return result;
}

// The changes go into a stash entry of their own, the checkout runs on a clean work tree, and
// the entry is applied there and dropped. Whatever fails, the changes stay somewhere: back in
// the work tree when the checkout itself failed, in the stash entry when applying it conflicted.
OpResult stash_and_checkout(const std::string& path, const std::string& branch_name) {
  if (looks_like_option(branch_name)) return refuse_name(branch_name);
  if (auto refusal = refuse_branch_of_another_worktree(path, branch_name)) return *refusal;
  if (!names_a_commit(path, branch_name)) return {false, "There is no branch or commit named '" + branch_name + "'."};
  const std::string stash_before = stash_tip(path);
  RunResult saved = run_git({"stash", "push", "--include-untracked", "-m", "Changes carried to " + branch_name}, path);
  if (!saved.success)
    return {false, saved.err, outcome_after_failure(path), "Could not stash the changes; nothing was switched."};
  const std::string entry = stash_tip(path);
  const bool stashed = !entry.empty() && entry != stash_before;

  RunResult switched = run_git({"checkout", branch_name, "--"}, path);
  if (!switched.success) {
    // Back where it was, with the changes as they were (the index included).
    const bool back = !stashed || run_git({"stash", "pop", "--index", "-q"}, path).success;
    return {false, switched.err, outcome_after_failure(path),
            "Could not switch to " + branch_name +
                (back ? "; the changes are back as they were."
                      : "; the changes are in the stash, as \"Changes carried to " + branch_name + "\".")};
  }
  if (!stashed) return {true, "Switched to " + branch_name + "."};

  // Staged changes stay staged where the index allows it; otherwise they come back unstaged.
  RunResult applied = run_git({"stash", "apply", "--index", "-q", entry}, path);
  if (!applied.success && unmerged_path_count(path) == 0 && !has_local_changes(path))
    applied = run_git({"stash", "apply", "-q", entry}, path);
  if (!applied.success) {
    const std::string why = unmerged_path_count(path) > 0 ? outcome::kConflicts : outcome_after_failure(path);
    return {false, applied.out + applied.err, why,
            "Switched to " + branch_name +
                ", but the changes conflict with it. They are also kept in the stash (\"Changes carried to " +
                branch_name + "\") until you drop it."};
  }
  // "drop" takes a position, not a hash: only while the entry is still the newest.
  if (stash_tip(path) == entry) run_git({"stash", "drop", "-q", "stash@{0}"}, path);
  return {true, "Switched to " + branch_name + " with the changes."};
}

// git's own merge of the changes into the files of the other branch ("checkout --merge"). The
// changes as they were are written to a stash commit first, stored only when the merge left
// conflicts, so the version from before is never lost.
OpResult checkout_bringing_changes(const std::string& path, const std::string& branch_name) {
  if (looks_like_option(branch_name)) return refuse_name(branch_name);
  if (auto refusal = refuse_branch_of_another_worktree(path, branch_name)) return *refusal;
  const CheckoutPosition before = checkout_position(path);
  const std::string saved = trim(run_git({"stash", "create"}, path).out);
  RunResult r = run_git({"checkout", "--merge", branch_name, "--"}, path);
  const bool moved = !(checkout_position(path) == before);
  // git answers 0 even when the merge left conflicts: the unmerged entries tell.
  if (moved && unmerged_path_count(path) > 0) {
    std::string kept;
    if (!saved.empty() &&
        run_git({"stash", "store", "-m", "Changes before bringing them to " + branch_name, saved}, path).success)
      kept = " The changes as they were are kept in the stash.";
    return {false, r.out + r.err, outcome::kConflicts, "Switched to " + branch_name + ", but the changes conflict with it." + kept};
  }
  if (r.success) return {true, r.out + r.err, "", "Switched to " + branch_name + " with the changes."};
  OpResult result = checkout_answer(path, branch_name, r, before);
  result.sentence = "Could not switch to " + branch_name + "; the changes are as they were.";
  return result;
}
