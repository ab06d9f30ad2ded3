#include "run_git.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "operation.hpp"
#include "paths.hpp"
#include "records.hpp"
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

// The guard's environment, without the variables the caller sets itself, and without the
// variables of our own environment that would point git at another repository.
std::vector<EnvOverride> combined_environment(const GitRunSetting& setting, const std::vector<EnvOverride>& env) {
  std::vector<EnvOverride> combined = env;
  const auto set_already = [&](const std::string& name) {
    for (const auto& own : combined)
      if (own.first == name) return true;
    return false;
  };
  for (const auto& change : setting.env)
    if (!set_already(change.first)) combined.push_back(change);
  for (const auto& name : repository_locating_variables())
    if (!set_already(name)) combined.emplace_back(name, std::nullopt);
  return combined;
}

// The oldest git the guard is built for: GIT_CONFIG_COUNT (2.31) is how its overrides reach
// git and every git git starts (submodules, a lazy fetch), and rev-parse --path-format (2.31)
// is how it finds a repository's folders. An older git would take neither and run the
// repository's programs, so nothing runs with it.
constexpr int kNeededMajor = 2, kNeededMinor = 31;

std::optional<std::pair<int, int>> parse_git_version(std::string_view text) {
  const size_t at = text.find("version ");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at + 8);
  int numbers[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > 6) return std::nullopt;
    numbers[i] = std::stoi(std::string(rest.substr(0, digits)));
    rest.remove_prefix(digits);
    if (i == 0) {
      if (rest.empty() || rest[0] != '.') return std::nullopt;
      rest.remove_prefix(1);
    }
  }
  return std::pair{numbers[0], numbers[1]};
}

// Why no git may run, once per git program (asked again when another is found first on PATH,
// or the file changes).
std::optional<std::string> git_version_refusal() {
  const std::optional<std::string> git = find_executable("git");
  if (!git) return std::nullopt;  // starting it says it is missing
  std::string key = *git;
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(utf8_path(*git), ec);
  if (!ec) key += "|" + std::to_string(time.time_since_epoch().count());
  static std::mutex mutex;
  static std::map<std::string, std::optional<std::string>> answers;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = answers.find(key); it != answers.end()) return it->second;
  }
  const ProcessOutput p = run_process_unguarded({*git, "version"}, std::nullopt, std::nullopt);
  std::optional<std::string> refusal;
  const auto version = parse_git_version(p.out);
  const std::string needed = std::to_string(kNeededMajor) + "." + std::to_string(kNeededMinor);
  if (!p.started || p.exit_code != 0 || !version)
    refusal = "Quorvel could not tell which version of git " + *git + " is; it needs git " + needed + " or newer.";
  else if (*version < std::pair{kNeededMajor, kNeededMinor})
    refusal = "Quorvel needs git " + needed + " or newer (2.38 or newer for merge previews), to keep the programs a "
              "repository names from running; " + *git + " is version " +
              trim(std::string_view(p.out).substr(p.out.find("version ") + 8)) + ". Install a newer git, then try again.";
  std::lock_guard<std::mutex> lock(mutex);
  if (answers.size() > 16) answers.clear();
  answers[key] = refusal;
  return refusal;
}

// A file for git's trace of the processes it starts (trace2's event format, which is meant to
// be read by programs and is the same in every language), removed when the run is done.
class LazyFetchWatch {
 public:
  explicit LazyFetchWatch(bool wanted) {
    if (!wanted) return;
#ifndef _WIN32
    std::error_code ec;
    std::string pattern = utf8_string(std::filesystem::temp_directory_path(ec) / "quorvel-trace-XXXXXX");
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    ::close(fd);
    path_ = pattern;
#endif
  }
  ~LazyFetchWatch() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove(utf8_path(path_), ec);
  }
  LazyFetchWatch(const LazyFetchWatch&) = delete;
  LazyFetchWatch& operator=(const LazyFetchWatch&) = delete;
  const std::string& path() const { return path_; }
  // Whether git started a fetch during the run: the lazy fetch of a missing object.
  bool fetch_started() const {
    if (path_.empty()) return false;
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("\"child_start\"") == std::string::npos) continue;
      const Json event = Json::parse(line, nullptr, false);
      if (!event.is_object() || event.value("event", "") != "child_start") continue;
      const auto argv = event.find("argv");
      if (argv == event.end() || !argv->is_array()) continue;
      for (const auto& arg : *argv)
        if (arg.is_string() && arg.get<std::string>() == "fetch") return true;
    }
    return false;
  }

 private:
  std::string path_;
};

GitRunSetting guarded(const std::vector<std::string>& argv, const std::optional<std::string>& cwd) {
  std::string subcommand = git_subcommand(argv);
  // `submodule status` and `submodule summary` only read: the guard does not count them among
  // the commands that talk to remotes (which an untrusted repository may have refused).
  if (subcommand == "submodule") {
    const auto at = std::find(argv.begin(), argv.end(), "submodule");
    for (auto it = at + 1; it != argv.end(); ++it) {
      if (it->starts_with("-")) continue;
      if (*it == "status" || *it == "summary") subcommand = "submodule " + *it;
      break;
    }
  }
  return git_run_setting(cwd, subcommand);
}

}  // namespace

namespace {

thread_local const std::function<void(std::string_view)>* t_streamed_output = nullptr;

// The guard's own git runs (its look at the repository) are not the streamed run.
template <class F>
auto without_streaming(F f) {
  const auto* kept = t_streamed_output;
  t_streamed_output = nullptr;
  struct Restore {
    const std::function<void(std::string_view)>* kept;
    ~Restore() { t_streamed_output = kept; }
  } restore{kept};
  return f();
}

}  // namespace

ProcessOutput run_process(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                          const std::optional<std::string>& input, const std::vector<EnvOverride>& env,
                          uint64_t max_out_bytes) {
  if (!is_git_run(argv)) return run_process_unguarded(argv, cwd, input, env, max_out_bytes);
  if (auto refusal = without_streaming([] { return git_version_refusal(); })) return {false, -1, "", "", *refusal};
  const GitRunSetting setting = without_streaming([&] { return guarded(argv, cwd); });
  if (setting.refusal) return {false, -1, "", "", *setting.refusal};
  std::vector<EnvOverride> child_env = combined_environment(setting, env);
  const LazyFetchWatch watch(setting.watch_lazy_fetch);
  if (!watch.path().empty()) child_env.emplace_back("GIT_TRACE2_EVENT", watch.path());
  ProcessOutput p = run_process_unguarded(argv, setting.cwd, input, child_env, max_out_bytes);
  if (p.started && watch.fetch_started()) {
    note_missing_objects(setting.trust_key);
    p.missing_objects = true;
  }
  return p;
}

bool spawn_detached(const std::vector<std::string>& argv, const std::optional<std::string>& cwd, std::string* error,
                    DetachedPriority priority, std::function<void()> ended) {
  if (!is_git_run(argv)) return spawn_detached_unguarded(argv, cwd, error, priority, std::move(ended));
  if (auto refusal = git_version_refusal()) {
    if (error) *error = *refusal;
    return false;
  }
  const GitRunSetting setting = guarded(argv, cwd);
  // A detached child takes our environment as it is: one whose repository needs changes to it
  // is not started (the only detached git run is an optional cache write).
  if (!setting.env.empty() || setting.refusal) {
    if (error) *error = "Not started for a repository that is not trusted.";
    return false;
  }
  return spawn_detached_unguarded(argv, setting.cwd, error, priority, std::move(ended));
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
  if (p.missing_objects && !result.success) {
    result.missing_objects = true;
    result.err = std::string(kMissingObjectsMessage) + "\n" + result.err;
  }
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

const std::function<void(std::string_view)>* streamed_output_sink() { return t_streamed_output; }

RunResult run_git_keeping_cr_streaming(const std::vector<std::string>& args, const std::optional<std::string>& cwd,
                                       const std::function<void(std::string_view)>& on_output) {
  struct Streaming {
    explicit Streaming(const std::function<void(std::string_view)>* sink) { t_streamed_output = sink; }
    ~Streaming() { t_streamed_output = nullptr; }
  } streaming(&on_output);
  // git flushes after each commit it shows when GIT_FLUSH says so (and when its output is a
  // pipe, which a streamed run's is): a match found late in a long walk arrives at once.
  return run_git_as(OutputForm::TextKeepingCr, args, cwd, std::nullopt, {{"GIT_FLUSH", "1"}});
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

bool start_git_detached(const std::vector<std::string>& args, const std::string& cwd, std::string* error,
                        std::function<void()> ended) {
  return spawn_detached(git_argv(args), cwd, error, DetachedPriority::Background, std::move(ended));
}
