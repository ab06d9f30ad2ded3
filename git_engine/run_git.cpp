#include "run_git.hpp"

#include "text.hpp"

std::vector<std::string> git_command_prefix() { return {"git", "-c", "core.quotePath=false"}; }

RunResult run_git_with_env(const std::vector<std::string>& args, const std::optional<std::string>& cwd,
                           const std::optional<std::string>& input_text, const std::vector<EnvOverride>& env) {
  std::vector<std::string> argv = git_command_prefix();
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOutput p = run_process(argv, cwd, input_text, env);
  if (!p.started) return {false, "", p.error, -1};
  RunResult result{p.exit_code == 0, decode_utf8(std::move(p.out)), decode_utf8(std::move(p.err)), p.exit_code};
  normalise_line_ends_in_place(result.out);
  normalise_line_ends_in_place(result.err);
  return result;
}

RunResult run_git(const std::vector<std::string>& args, const std::optional<std::string>& cwd,
                  const std::optional<std::string>& input_text) {
  return run_git_with_env(args, cwd, input_text, {});
}
