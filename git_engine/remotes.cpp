// Everything that talks to another repository: fetch, pull, push, clone and the connection test.

#include <filesystem>

#include "git_engine.hpp"

namespace fs = std::filesystem;

namespace {

// The window has no terminal to answer a credential prompt on, and a prompt on the terminal
// the program was started from would hold the call forever. Credential helpers and askpass
// programs still work; only git's own terminal prompt is turned off.
const std::vector<EnvOverride> kNoTerminalPrompt = {{"GIT_TERMINAL_PROMPT", "0"}};

RunResult run_remote_git(const std::vector<std::string>& args, const std::optional<std::string>& cwd) {
  return run_git_with_env(args, cwd, std::nullopt, kNoTerminalPrompt);
}

bool lacks_upstream(const RunResult& r) {
  const std::string err = to_lower_ascii(r.err);
  return err.find("no upstream") != std::string::npos || err.find("set-upstream") != std::string::npos;
}

}  // namespace

OpResult GitEngine::fetch_repo(const std::string& path) {
  return op_result_explained(run_remote_git({"fetch", "--all", "--prune"}, path));
}

OpResult GitEngine::pull_repo(const std::string& path) {
  return op_result_explained(run_remote_git({"pull"}, path));
}

OpResult GitEngine::push_repo(const std::string& path, bool force) {
  std::vector<std::string> args = {"push"};
  if (force) args.push_back("--force-with-lease");
  RunResult r = run_remote_git(args, path);
  if (!r.success && lacks_upstream(r)) {
    // First push of a new branch: publish it to origin and remember origin as its upstream.
    RunResult branch = run_git({"rev-parse", "--abbrev-ref", "HEAD"}, path);
    if (branch.success) {
      std::vector<std::string> retry = {"push", "-u", "origin", trim(branch.out)};
      if (force) retry.push_back("--force-with-lease");
      r = run_remote_git(retry, path);
    }
  }
  return op_result_explained(r);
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
