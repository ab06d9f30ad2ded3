#include "run_git.hpp"

#include "operation.hpp"
#include "repository_trust.hpp"
#include "text.hpp"

// --no-optional-locks: a read such as `git status` otherwise takes the index lock for a moment
// to store refreshed file times, and a write started at that moment (a checkout, a commit,
// `rebase --continue`) fails with "index.lock: File exists". The window reads and writes in
// parallel, so reads must never take a lock that only saves work; writes take the locks they
// need as before.
std::vector<std::string> git_command_prefix() { return {"git", "--no-optional-locks", "-c", "core.quotePath=false"}; }

namespace {

bool is_git_run(const std::vector<std::string>& argv) { return !argv.empty() && argv[0] == git_command_prefix()[0]; }

// The git command a run starts (its first word that is not an option of git itself).
std::string git_subcommand(const std::vector<std::string>& argv) {
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "-c" || arg == "-C") {
      ++i;
      continue;
    }
    if (!arg.starts_with("-")) return arg;
  }
  return "";
}

// The guard's environment, without the variables the caller sets itself.
std::vector<EnvOverride> combined_environment(const GitRunSetting& setting, const std::vector<EnvOverride>& env) {
  std::vector<EnvOverride> combined = env;
  for (const auto& change : setting.env) {
    bool set_by_caller = false;
    for (const auto& own : env) set_by_caller = set_by_caller || own.first == change.first;
    if (!set_by_caller) combined.push_back(change);
  }
  return combined;
}

GitRunSetting guarded(const std::vector<std::string>& argv, const std::optional<std::string>& cwd) {
  return git_run_setting(cwd, git_subcommand(argv));
}

}  // namespace

ProcessOutput run_process(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                          const std::optional<std::string>& input, const std::vector<EnvOverride>& env,
                          uint64_t max_out_bytes) {
  if (!is_git_run(argv)) return run_process_unguarded(argv, cwd, input, env, max_out_bytes);
  const GitRunSetting setting = guarded(argv, cwd);
  if (setting.refusal) return {false, -1, "", "", *setting.refusal};
  return run_process_unguarded(argv, setting.cwd, input, combined_environment(setting, env), max_out_bytes);
}

bool spawn_detached(const std::vector<std::string>& argv, const std::optional<std::string>& cwd, std::string* error,
                    DetachedPriority priority) {
  if (!is_git_run(argv)) return spawn_detached_unguarded(argv, cwd, error, priority);
  const GitRunSetting setting = guarded(argv, cwd);
  // A detached child takes our environment as it is: one whose repository needs changes to it
  // is not started (the only detached git run is an optional cache write).
  if (!setting.env.empty() || setting.refusal) {
    if (error) *error = "Not started for a repository that is not trusted.";
    return false;
  }
  return spawn_detached_unguarded(argv, setting.cwd, error, priority);
}

namespace {

std::vector<std::string> git_argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv = git_command_prefix();
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

enum class OutputForm { Text, TextKeepingCr, Bytes };

RunResult run_git_as(OutputForm form, const std::vector<std::string>& args, const std::optional<std::string>& cwd,
                     const std::optional<std::string>& input_text, const std::vector<EnvOverride>& env,
                     uint64_t max_out_bytes = UINT64_MAX) {
  ProcessOutput p = run_process(git_argv(args), cwd, input_text, env, max_out_bytes);
  std::string out = form == OutputForm::Bytes ? std::move(p.out) : decode_utf8(std::move(p.out));
  if (form == OutputForm::Text) normalise_line_ends_in_place(out);
  if (form == OutputForm::TextKeepingCr) crlf_to_lf_in_place(out);
  // Whatever git said on its way out, a cancelled run has one answer.
  if (current_operation_cancelled()) return {false, std::move(out), kCancelledMessage, p.exit_code};
  if (!p.started) return {false, "", p.error, -1};
  RunResult result{p.exit_code == 0, std::move(out), decode_utf8(std::move(p.err)), p.exit_code, p.unread_out_size};
  normalise_line_ends_in_place(result.err);
  return result;
}

}  // namespace

RunResult run_git_with_env(const std::vector<std::string>& args, const std::optional<std::string>& cwd,
                           const std::optional<std::string>& input_text, const std::vector<EnvOverride>& env) {
  return run_git_as(OutputForm::Text, args, cwd, input_text, env);
}

RunResult run_git(const std::vector<std::string>& args, const std::optional<std::string>& cwd,
                  const std::optional<std::string>& input_text) {
  return run_git_as(OutputForm::Text, args, cwd, input_text, {});
}

RunResult run_git_keeping_cr(const std::vector<std::string>& args, const std::optional<std::string>& cwd) {
  return run_git_as(OutputForm::TextKeepingCr, args, cwd, std::nullopt, {});
}

RunResult run_git_bytes(const std::vector<std::string>& args, const std::string& cwd,
                        const std::optional<std::string>& input_text) {
  return run_git_as(OutputForm::Bytes, args, cwd, input_text, {});
}

RunResult run_git_within(const std::vector<std::string>& args, const std::string& cwd, uint64_t max_out_bytes) {
  return run_git_as(OutputForm::Text, args, cwd, std::nullopt, {}, max_out_bytes);
}

RunResult run_git_within_bytes(const std::vector<std::string>& args, const std::string& cwd, uint64_t max_out_bytes) {
  return run_git_as(OutputForm::Bytes, args, cwd, std::nullopt, {}, max_out_bytes);
}

bool start_git_detached(const std::vector<std::string>& args, const std::string& cwd, std::string* error) {
  return spawn_detached(git_argv(args), cwd, error, DetachedPriority::Background);
}
