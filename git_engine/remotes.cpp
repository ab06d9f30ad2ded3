// Everything that talks to another repository: fetch, pull, push, clone and the connection test.

#include <filesystem>

#include "git_engine.hpp"
#include "repository_state.hpp"

namespace fs = std::filesystem;

namespace {

// The window has no terminal to answer a credential prompt on, and a prompt on the terminal
// the program was started from would hold the call forever. Credential helpers and askpass
// programs still work; only git's own terminal prompt is turned off.
const std::vector<EnvOverride> kNoTerminalPrompt = {{"GIT_TERMINAL_PROMPT", "0"}};

RunResult run_remote_git(const std::vector<std::string>& args, const std::optional<std::string>& cwd) {
  return run_git_with_env(args, cwd, std::nullopt, kNoTerminalPrompt);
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

}  // namespace

OpResult GitEngine::fetch_repo(const std::string& path) {
  return op_result_explained(run_remote_git({"fetch", "--all", "--prune"}, path));
}

OpResult GitEngine::pull_repo(const std::string& path) {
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

OpResult GitEngine::push_repo(const std::string& path, bool force) {
  std::vector<std::string> args = {"push"};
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
  OpResult result = op_result_explained(r);
  if (r.success && publishing) result.outcome = outcome::kUpstreamSet;
  if (!r.success && push_was_rejected(path, args)) result.outcome = outcome::kPushRejected;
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
  // "--": an address that begins with "-" is still an address.
  RunResult r = run_remote_git({"clone", "--", url, git_target}, cwd);
  return {r.success, r.success ? r.out : r.err, target};
}

OpResult GitEngine::test_connection(const std::string& url) {
  RunResult r = run_remote_git({"ls-remote", "--", url}, ".");
  if (r.success) return {true, "Connection successful"};
  return {false, r.err};
}
