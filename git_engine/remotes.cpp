// Everything that talks to another repository: fetch, pull, push, clone and the connection
// test, and the list of remotes itself (add, rename, remove, a branch's upstream).
//
// Runs for an operation report git's progress, ask the user through our askpass program when
// git or ssh needs a password or a decision, and end when the operation is cancelled.

#include <filesystem>

#include "askpass_channel.hpp"
#include "git_engine.hpp"
#include "repository_state.hpp"

namespace fs = std::filesystem;

namespace {

// The window has no terminal to answer a credential prompt on, and a prompt on the terminal
// the program was started from would hold the call forever. Credential helpers and askpass
// programs still work; only git's own terminal prompt is turned off.
const std::vector<EnvOverride> kNoTerminalPrompt = {{"GIT_TERMINAL_PROMPT", "0"}};

const std::string kNoRemoteMessage = "This repository has no remote. Add one in the side panel first.";

RunResult run_remote_git(std::vector<std::string> args, const std::optional<std::string>& cwd) {
  std::vector<EnvOverride> env = kNoTerminalPrompt;
  if (Operation* op = current_operation()) {
    std::vector<EnvOverride> ask = askpass_environment(*op);
    env.insert(env.end(), ask.begin(), ask.end());
    // git writes its progress only to a terminal unless asked; the lines go to the operation.
    const std::string& command = args.front();
    if (op->wants_progress() && (command == "clone" || command == "fetch" || command == "pull" || command == "push"))
      args.insert(args.begin() + 1, "--progress");
  }
  return run_git_with_env(args, cwd, std::nullopt, env);
}

// The upstream a branch ref tracks ("refs/remotes/origin/x"), "" when it has none.
std::string upstream_of(const std::string& path, const std::string& branch_ref) {
  RunResult r = run_git({"for-each-ref", "--format=%(upstream)", "--end-of-options", branch_ref}, path);
  return r.success ? trim(r.out) : "";
}

// Where a branch without an upstream is published: its own push remote, the repository's
// default one, "origin", or the only remote there is; "" when none of these exists.
std::string publish_remote(const std::string& path, const std::string& branch) {
  for (const std::string& key : {"branch." + branch + ".pushRemote", std::string("remote.pushDefault")}) {
    RunResult r = run_git({"config", "--get", key}, path);
    if (r.success && !trim_view(r.out).empty()) return trim(r.out);
  }
  RunResult listed = run_git({"remote"}, path);
  const std::vector<std::string_view> remotes = split_lines(trim(listed.out));
  for (std::string_view remote : remotes)
    if (remote == "origin") return "origin";
  return remotes.size() == 1 ? std::string(remotes[0]) : "";
}

// Whether git refused one of the pushed refs (not fast-forward, stale lease, declined by the
// remote): asked again without sending anything, in git's machine-readable form, where "!"
// marks a rejected ref whatever language git speaks.
bool push_was_rejected(const std::string& path, std::vector<std::string> args) {
  args.insert(args.begin() + 1, {"--dry-run", "--porcelain"});
  RunResult r = run_remote_git(args, path);
  for (std::string_view line : split_lines(r.out))
    if (starts_with(line, "!\t")) return true;
  return false;
}

bool has_remote(const std::string& path) {
  RunResult r = run_git({"remote"}, path);
  return r.success && !trim_view(r.out).empty();
}

// `push --porcelain` marks each refused ref with "!" and, for one the remote has moved past,
// the fixed (untranslated) reasons below.
bool remote_is_ahead(const RunResult& r) {
  for (std::string_view line : split_lines(r.out)) {
    if (!line.starts_with("!\t")) continue;
    if (line.find("[rejected] (fetch first)") != std::string_view::npos ||
        line.find("[rejected] (non-fast-forward)") != std::string_view::npos)
      return true;
  }
  return false;
}

bool looks_like_option(const std::string& name) { return !name.empty() && name.front() == '-'; }

// A remote named like an option would be read as one by every later command that names it.
OpResult refuse_remote_name(const std::string& name) { return {false, "'" + name + "' is not a valid remote name."}; }

// Removes what a failed or cancelled clone left in `target`: all of it when the folder was not
// there before, its contents when it was there and empty.
void remove_clone_leftovers(const fs::path& target, bool existed, bool was_empty) {
  std::error_code ec;
  if (!existed) {
    fs::remove_all(target, ec);
  } else if (was_empty) {
    for (const auto& entry : fs::directory_iterator(target, ec)) fs::remove_all(entry.path(), ec);
  }
}

}  // namespace

const std::string kRemoteAheadMessage =
    "The remote has commits that this branch does not have. Pull them first, or force push with lease "
    "to replace them.";

OpResult GitEngine::fetch_repo(const std::string& path) {
  if (is_git_repo(path) && !has_remote(path)) return {false, kNoRemoteMessage};
  return op_result_explained(run_remote_git({"fetch", "--all", "--prune"}, path));
}

OpResult GitEngine::pull_repo(const std::string& path) {
  if (is_git_repo(path) && !has_remote(path)) return {false, kNoRemoteMessage};
  const std::string head_ref = current_branch_ref(path);
  const bool tracks = !head_ref.empty() && !upstream_of(path, head_ref).empty();
  // A pull may merge or rebase: the tip is saved first. Without an upstream git refuses to pull,
  // so there is nothing to save.
  if (tracks) {
    if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;
  }
  RunResult r = run_remote_git({"pull"}, path);
  OpResult result = op_result_with_outcome(path, r);
  if (!r.success && result.outcome.empty() && !head_ref.empty() && !tracks) result.outcome = outcome::kNoUpstream;
  return result;
}

OpResult GitEngine::pull_with(const std::string& path, const std::string& mode) {
  std::vector<std::string> args;
  if (mode == "merge") args = {"pull", "--no-rebase", "--ff"};  // the choice wins over pull.ff
  else if (mode == "rebase") args = {"pull", "--rebase"};
  else if (mode == "ff-only") args = {"pull", "--ff-only"};
  else return {false, "'" + mode + "' is not a way to pull; choose merge, rebase or ff-only."};
  if (is_git_repo(path) && !has_remote(path)) return {false, kNoRemoteMessage};
  // A fast-forward only moves the branch ahead; merging and rebasing change it.
  if (mode != "ff-only") {
    if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;
  }
  return op_result_with_outcome(path, run_remote_git(args, path));
}

std::optional<std::string> GitEngine::get_pull_default(const std::string& path) {
  auto config = [&](const std::string& key) {
    RunResult r = run_git({"config", "--get", key}, path);
    return r.success ? std::optional<std::string>(to_lower_ascii(trim(r.out))) : std::nullopt;
  };
  if (auto rebase = config("pull.rebase")) {
    for (const char* no : {"false", "no", "off", "0"})
      if (*rebase == no) return "merge";
    return "rebase";  // true, merges, interactive
  }
  if (auto ff = config("pull.ff")) return *ff == "only" ? "ff-only" : "merge";
  return std::nullopt;
}

OpResult GitEngine::push_repo(const std::string& path, bool force) {
  std::vector<std::string> args = {"push", "--porcelain"};
  // The lease alone passes once a fetch of ours has moved the remote-tracking branch over a
  // colleague's commit; "if includes" also asks that the local branch contain what we fetched.
  if (force) args.insert(args.end(), {"--force-with-lease", "--force-if-includes"});
  const std::string head_ref = current_branch_ref(path);
  const bool publishing = !head_ref.empty() && upstream_of(path, head_ref).empty();
  std::string branch;
  if (publishing) {
    // First push of a new branch: publish it and remember the remote as its upstream.
    branch = head_ref.substr(std::string("refs/heads/").size());
    const std::string remote = publish_remote(path, branch);
    if (remote.empty()) {
      return {false, branch + " has no upstream branch, and there is no remote to publish it to. Add a remote first.",
              outcome::kNoUpstream};
    }
    args.insert(args.end(), {"-u", remote, branch});
  }
  RunResult r = run_remote_git(args, path);
  if (!r.success && !current_operation_cancelled() && remote_is_ahead(r))
    return {false, kRemoteAheadMessage + "\n\n" + r.err + r.out, outcome::kPushRejected};
  OpResult result = op_result_explained(r);
  if (r.success && publishing) result.outcome = outcome::kUpstreamSet;
  if (!r.success && !current_operation_cancelled() && push_was_rejected(path, args)) result.outcome = outcome::kPushRejected;
  return result;
}

CloneResult GitEngine::clone_repo(const std::string& url, const std::string& parent_folder, const std::string& name) {
  const fs::path parent = utf8_path(parent_folder);
  const std::string target = utf8_string(parent / utf8_path(name));
  std::error_code ec;
  if (!fs::exists(parent, ec)) {
    fs::create_directories(parent, ec);
    if (ec) return {false, "Could not create parent directory: " + ec.message(), ""};
  }
  std::optional<std::string> cwd;
  if (fs::is_directory(parent, ec)) cwd = parent_folder;
  // git runs inside the parent folder, so a relative target would land one level too deep.
  const fs::path absolute_target = fs::absolute(utf8_path(target), ec);
  const std::string git_target = ec ? target : utf8_string(absolute_target);
  const bool existed = fs::exists(utf8_path(git_target), ec);
  const bool was_empty = existed && fs::is_directory(utf8_path(git_target), ec) && fs::is_empty(utf8_path(git_target), ec);
  // "--": an address that begins with "-" is still an address.
  RunResult r = run_remote_git({"clone", "--", url, git_target}, cwd);
  if (!r.success) remove_clone_leftovers(utf8_path(git_target), existed, was_empty);
  // What Quorvel cloned holds only what the clone wrote (and the user's own templates): the
  // user chose it, so its programs run without asking.
  if (r.success) set_repository_trust(git_target, true);
  return {r.success, r.success ? r.out : r.err, target};
}

OpResult GitEngine::test_connection(const std::string& url) {
  RunResult r = run_remote_git({"ls-remote", "--", url}, ".");
  if (r.success) return {true, "Connection successful"};
  return {false, r.err};
}

OpResult GitEngine::add_remote(const std::string& path, const std::string& name, const std::string& url) {
  if (looks_like_option(name)) return refuse_remote_name(name);
  return op_result_explained(run_git({"remote", "add", "--end-of-options", name, url}, path));
}

OpResult GitEngine::remove_remote(const std::string& path, const std::string& name) {
  return op_result_explained(run_git({"remote", "remove", "--end-of-options", name}, path));
}

OpResult GitEngine::rename_remote(const std::string& path, const std::string& old_name, const std::string& new_name) {
  if (looks_like_option(new_name)) return refuse_remote_name(new_name);
  return op_result_explained(run_git({"remote", "rename", "--end-of-options", old_name, new_name}, path));
}

OpResult GitEngine::set_upstream(const std::string& path, const std::string& branch, const std::string& upstream) {
  if (upstream.empty())
    return op_result_explained(run_git({"branch", "--unset-upstream", "--end-of-options", branch}, path));
  // The upstream is glued to its option, so it is read as a value whatever it starts with; a
  // leading "-" is refused all the same, as no branch name has one.
  if (looks_like_option(upstream)) return {false, "'" + upstream + "' is not a valid branch name."};
  return op_result_explained(run_git({"branch", "--set-upstream-to=" + upstream, "--end-of-options", branch}, path));
}
