#include "run_git.hpp"

#include "operation.hpp"
#include "text.hpp"

// --no-optional-locks: a read such as `git status` otherwise takes the index lock for a moment
// to store refreshed file times, and a write started at that moment (a checkout, a commit,
// `rebase --continue`) fails with "index.lock: File exists". The window reads and writes in
// parallel, so reads must never take a lock that only saves work; writes take the locks they
// need as before.
std::vector<std::string> git_command_prefix() { return {"git", "--no-optional-locks", "-c", "core.quotePath=false"}; }

RunResult run_git_with_env(const std::vector<std::string>& args, const std::optional<std::string>& cwd,
                           const std::optional<std::string>& input_text, const std::vector<EnvOverride>& env) {
  std::vector<std::string> argv = git_command_prefix();
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOutput p = run_process(argv, cwd, input_text, env);
  // Whatever git said on its way out, a cancelled run has one answer.
  if (current_operation_cancelled()) return {false, decode_utf8(std::move(p.out)), kCancelledMessage};
  if (!p.started) return {false, "", p.error};
  RunResult result{p.exit_code == 0, decode_utf8(std::move(p.out)), decode_utf8(std::move(p.err))};
  normalise_line_ends_in_place(result.out);
  normalise_line_ends_in_place(result.err);
  return result;
}

RunResult run_git(const std::vector<std::string>& args, const std::optional<std::string>& cwd,
                  const std::optional<std::string>& input_text) {
  return run_git_with_env(args, cwd, input_text, {});
}
