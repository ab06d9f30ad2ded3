// The worktrees of a repository: listing, adding, removing (a worktree's changes go to the
// stash first when the user asks to remove it anyway) and forgetting the ones whose folders are
// gone. What happened is read from exit codes and the worktree list, never from git's wording.

#include "worktrees.hpp"

#include <filesystem>

#include "branch_name_check.hpp"
#include "git_engine.hpp"
#include "repository_state.hpp"

namespace fs = std::filesystem;

namespace {

// A name starting with a dash could be read by git as an option, so callers turn it away before
// building a command. An empty name passes here and is checked separately.
bool looks_like_option(const std::string& name) { return !name.empty() && name.front() == '-'; }

// The spelling under which two folders are compared. weakly_canonical resolves links in the part
// that exists and accepts a missing tail, so a worktree whose folder is gone still has a
// comparable path. If resolving fails, the path is only made absolute and tidied as text.
std::string canonical_text(const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(utf8_path(folder), ec);
  if (ec) p = fs::absolute(utf8_path(folder), ec).lexically_normal();
  // "/r/app/" and "/r/app" must compare equal; the size check keeps the root "/" from becoming
  // empty.
  std::string text = utf8_string(p);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Parses the NUL-separated listing: each entry is a run of fields such as "worktree /r/app", "HEAD
// <sha>", "branch refs/heads/main", closed by an empty field. The -z form keeps a path with a line
// break in one piece.
Result<std::vector<WorktreeEntry>> list_worktrees(const std::string& path) {
  RunResult r = run_git({"worktree", "list", "--porcelain", "-z"}, path);
  if (!r.success) return OpResult{false, read_failure_text(path, r, "list the worktrees")};
  std::vector<WorktreeEntry> list;
  const std::string here = canonical_text(path);
  std::string_view rest = r.out;
  // Points into the vector, which may move its elements as it grows; it is therefore set anew
  // after every push_back and cleared at the end of an entry.
  WorktreeEntry* current = nullptr;
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (field.empty()) {  // an empty field ends an entry
      current = nullptr;
      continue;
    }
    const size_t space = field.find(' ');
    const std::string_view key = field.substr(0, space);
    // Fields such as "detached" have no space and get an empty value. The split is at the first
    // space, so a path with spaces stays whole.
    const std::string_view value = space == std::string_view::npos ? std::string_view() : field.substr(space + 1);
    if (key == "worktree") {
      list.push_back({});
      current = &list.back();
      current->path = std::string(value);
      // git lists the main worktree first.
      current->is_main = list.size() == 1;
      current->is_current = canonical_text(current->path) == here;
    } else if (!current) {
      continue;
    } else if (key == "HEAD") {
      current->head = std::string(value);
    } else if (key == "branch") {
      // "refs/heads/" is 11 characters, so "refs/heads/topic" is kept as "topic".
      current->branch = starts_with(value, "refs/heads/") ? std::string(value.substr(11)) : std::string(value);
    } else if (key == "locked") {
      current->locked = true;
    } else if (key == "prunable") {
      current->prunable = true;
    }
  }
  return list;
}

// Both sides go through canonical_text, so the caller may name the folder through a link or with a
// trailing slash.
std::optional<WorktreeEntry> find_worktree(const std::vector<WorktreeEntry>& list, const std::string& folder) {
  const std::string wanted = canonical_text(folder);
  for (const auto& w : list)
    if (canonical_text(w.path) == wanted) return w;
  return std::nullopt;
}

// A status that fails counts as changes, so a folder that cannot be checked is not taken for an
// unchanged one. Untracked files are asked for explicitly, as the user's configuration may hide
// them.
bool has_changes(const std::string& folder) {
  RunResult r = run_git({"status", "--porcelain", "-z", "--untracked-files=normal"}, folder);
  return !r.success || !r.out.empty();
}

// Empty while there is no stash; comparing it before and after a push shows whether an entry was
// really made.
std::string stash_tip(const std::string& path) { return trim(run_git({"rev-parse", "-q", "--verify", "refs/stash"}, path).out); }

}  // namespace

bool same_folder(const std::string& a, const std::string& b) { return canonical_text(a) == canonical_text(b); }

// The worktree at path itself is not reported, so a caller that also cares about that one must
// check its HEAD.
std::optional<std::string> worktree_holding(const std::string& path, const std::string& branch) {
  if (branch.empty() || looks_like_option(branch)) return std::nullopt;
  RunResult r = run_git({"for-each-ref", "--format=%(worktreepath)", "--end-of-options", "refs/heads/" + branch}, path);
  const std::string holder = trim(r.out);
  // for-each-ref takes a pattern, which may match several branches; an answer of more than one
  // line names no single holder.
  if (!r.success || holder.empty() || holder.find('\n') != std::string::npos || same_folder(holder, path))
    return std::nullopt;
  return holder;
}

std::optional<OpResult> refuse_branch_of_another_worktree(const std::string& path, const std::string& branch) {
  const std::optional<std::string> holder = worktree_holding(path, branch);
  if (!holder) return std::nullopt;
  return OpResult{false, branch + " is checked out in the worktree at " + *holder +
                             ". Open that worktree to work on it, or check out another branch here."};
}

Result<std::vector<WorktreeEntry>> GitEngine::get_worktrees(const std::string& path) { return list_worktrees(path); }

OpResult GitEngine::add_worktree(const std::string& path, const std::string& folder, const std::string& branch,
                                 const std::optional<std::string>& new_branch) {
  if (folder.empty()) return {false, "Choose a folder for the new worktree."};
  std::error_code ec;
  // An absolute folder replaces path in the join, while a relative one starts from it: "../w" from
  // "/r/app" becomes "/r/w".
  const fs::path target = fs::absolute(utf8_path(path) / utf8_path(folder), ec).lexically_normal();
  if (fs::exists(target, ec) && !(fs::is_directory(target, ec) && fs::is_empty(target, ec)))
    return {false, "The folder " + utf8_string(target) + " already exists and is not empty. Choose a new or empty folder."};
  if (branch.empty() || looks_like_option(branch)) return {false, "'" + branch + "' is not a valid branch or commit name."};
  // The ^{commit} suffix also accepts a tag that leads to a commit, and refuses names of other
  // objects.
  if (!run_git({"rev-parse", "-q", "--verify", "--end-of-options", branch + "^{commit}"}, path).success)
    return {false, "There is no branch or commit named '" + branch + "'."};
  std::vector<std::string> args = {"worktree", "add"};
  std::string checked_out = branch;
  // Three cases: a new branch starting at the given commit, an existing local branch, or a
  // detached checkout of anything else.
  if (new_branch && !new_branch->empty()) {
    if (auto problem = branch_name_problem(path, *new_branch)) return {false, *problem};
    if (run_git({"rev-parse", "-q", "--verify", "--end-of-options", "refs/heads/" + *new_branch}, path).success)
      return {false, "A branch named '" + *new_branch + "' already exists. Choose another name."};
    args.insert(args.end(), {"-b", *new_branch});
    checked_out = *new_branch;
  } else if (run_git({"rev-parse", "-q", "--verify", "--end-of-options", "refs/heads/" + branch}, path).success) {
    const std::optional<std::string> holder = worktree_holding(path, branch);
    // worktree_holding leaves out the worktree at path, so its own branch is read here. With a
    // detached HEAD the output is empty and matches no branch.
    const std::string here = trim(run_git({"symbolic-ref", "-q", "HEAD"}, path).out);
    if (holder || here == "refs/heads/" + branch)
      return {false, branch + " is already checked out in the worktree at " + (holder ? *holder : path) +
                         ". A branch can be checked out in one worktree at a time: start a new branch from it instead."};
  } else {
    // Not a local branch: the worktree starts on that commit, detached.
    args.push_back("--detach");
  }
  // Options must come before this marker. A full command reads: worktree add -b fix
  // --end-of-options /r/w main.
  args.insert(args.end(), {"--end-of-options", utf8_string(target), branch});
  RunResult r = run_git(args, path);
  if (!r.success) return op_result_explained(r);
  return {true, "Added the worktree " + utf8_string(target) + " on " + checked_out + "."};
}

// Every refusal comes before the first change. With force, the changes are stashed and the stash
// is verified before the folder is removed.
OpResult GitEngine::remove_worktree(const std::string& path, const std::string& folder, bool force) {
  Result<std::vector<WorktreeEntry>> list = list_worktrees(path);
  if (!list) return list.failure();
  const std::optional<WorktreeEntry> worktree = find_worktree(list.value(), folder);
  if (!worktree) return {false, folder + " is not a worktree of this repository."};
  if (worktree->is_main) return {false, "The main worktree holds the repository itself and cannot be removed."};
  if (worktree->is_current) return {false, "This worktree is the one open here; remove it from another worktree."};
  if (worktree->locked)
    return {false, worktree->path + " is locked (\"git worktree unlock\" frees it); it was not removed.", outcome::kLocked};
  std::string kept;
  std::error_code ec;
  // Where the folder is gone, git status would fail and has_changes would report changes that
  // cannot be stashed, so the check is skipped.
  if (!worktree->prunable && fs::exists(utf8_path(worktree->path), ec) && has_changes(worktree->path)) {
    if (!force)
      return {false,
              worktree->path + " has changes that are not committed; it was not removed. Remove it anyway to keep "
                               "them in the stash first.",
              outcome::kLocalChanges};
    // The stash is shared by every worktree: the changes stay reachable after the folder is gone.
    const std::string before = stash_tip(path);
    const std::string message = "Quorvel: changes of the worktree " + worktree->path + " before it was removed";
    RunResult saved = run_git({"stash", "push", "--include-untracked", "-m", message}, worktree->path);
    // The exit code alone is not enough: git stash succeeds when it finds nothing to save. The tip
    // must have moved and the worktree must be left without changes.
    if (!saved.success || stash_tip(path) == before || has_changes(worktree->path))
      return {false, "The changes of " + worktree->path + " could not be put in the stash; it was not removed.\n" +
                         saved.err + saved.out};
    kept = " Its changes are in the stash as \"" + message + "\".";
  }
  // Run without --force even when the caller asked for it, so git still refuses if changes
  // appeared after the check above.
  RunResult r = run_git({"worktree", "remove", "--end-of-options", worktree->path}, path);
  // By now the changes may have moved to the stash, so the failure has to say where they are.
  if (!r.success) return {false, "The worktree " + worktree->path + " was not removed." + kept + "\n" + r.err};
  return {true, "Removed the worktree " + worktree->path + "." + kept};
}

// Success is reported whether or not there was an entry to forget.
OpResult GitEngine::prune_worktrees(const std::string& path) {
  RunResult r = run_git({"worktree", "prune"}, path);
  if (!r.success) return op_result_explained(r);
  return {true, "Forgot the worktrees whose folders are gone."};
}
