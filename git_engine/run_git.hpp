#pragma once
// The one gateway through which the engine starts programs: git runs, raw-byte git runs and
// detached desktop programs. No shell is ever involved: every argument reaches the child as
// exactly one argument.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Field and record separators written into git format strings; git copies them between fields,
// so a field may hold any text but these two characters.
inline const std::string _SEP = "\x1f";
inline const std::string _RECORD_SEP = "\x1e";

// (success, standard output, standard error) of one git run. success is exit status 0.
struct RunResult {
  bool success = false;
  std::string out;
  std::string err;
  int exit_code = -1;  // -1 when git could not be started
  uint64_t unread_out_size = 0;  // > 0: standard output had this many bytes, over the limit asked for, and was not read
  // git needed an object this partial clone lacks and may not fetch it while the repository is
  // untrusted; err then begins with kMissingObjectsMessage.
  bool missing_objects = false;
};

inline constexpr const char* kMissingObjectsMessage =
    "This needs file contents that this partial clone does not hold yet. git would fetch them from the remote, "
    "which stays off while the repository is not trusted: trust the repository, or fetch them.";

// An environment change for one child: a value sets the variable, nullopt removes it.
using EnvOverride = std::pair<std::string, std::optional<std::string>>;

// Runs `git -c core.quotePath=false <args...>` in cwd (the program's folder when absent).
// Both outputs are decoded as UTF-8 (invalid sequences become U+FFFD) and their line ends
// normalised to LF. A child that cannot start gives (false, "", error text).
RunResult run_git(const std::vector<std::string>& args,
                  const std::optional<std::string>& cwd = std::nullopt,
                  const std::optional<std::string>& input_text = std::nullopt);

// The same, except that a lone CR in standard output stays a character (only CR LF becomes
// LF): for commit messages, whose lines git ends at LF only, so a subject holding a CR is one
// line as git shows it.
RunResult run_git_keeping_cr(const std::vector<std::string>& args, const std::optional<std::string>& cwd);

// The same, handing standard output to `on_output` as git writes it (raw bytes, in pieces of
// any size), for reads whose first findings are shown while git still looks for more. git is
// told to write each commit as soon as it has it. The result is what run_git_keeping_cr gives.
RunResult run_git_keeping_cr_streaming(const std::vector<std::string>& args, const std::optional<std::string>& cwd,
                                       const std::function<void(std::string_view)>& on_output);

// Where this thread's program run hands its standard output as it arrives, while
// run_git_keeping_cr_streaming runs; nullptr otherwise (the output is then read at the end).
const std::function<void(std::string_view)>* streamed_output_sink();

// The same, with changes to the inherited environment for this one run.
RunResult run_git_with_env(const std::vector<std::string>& args,
                           const std::optional<std::string>& cwd,
                           const std::optional<std::string>& input_text,
                           const std::vector<EnvOverride>& env);

// The same, with standard output exactly as git wrote it (file contents, names that must go
// back to git or the file system byte for byte); standard error as run_git gives it.
RunResult run_git_bytes(const std::vector<std::string>& args, const std::string& cwd,
                        const std::optional<std::string>& input_text = std::nullopt);

// The same as run_git, except that standard output larger than max_out_bytes is not read at
// all (out stays empty and unread_out_size gives its size): for answers that are refused when
// too large, so a 50 MB diff costs git's time and not the time to take it in as well.
RunResult run_git_within(const std::vector<std::string>& args, const std::string& cwd, uint64_t max_out_bytes);
// The same with standard output exactly as git wrote it, as run_git_bytes.
RunResult run_git_within_bytes(const std::vector<std::string>& args, const std::string& cwd, uint64_t max_out_bytes);

// Starts git as run_git would and does not wait for it: for work whose result nobody waits
// for (writing a cache), so it runs at background priority. False with the reason when it was
// not started. `ended`, when given, is called (on a thread of its own) once git has ended,
// however it ended, or at once when that cannot be followed; for work that should wait for the
// cache rather than race it (history.cpp's exact order).
bool start_git_detached(const std::vector<std::string>& args, const std::string& cwd, std::string* error = nullptr,
                        std::function<void()> ended = {});

// What a child printed, untouched.
struct ProcessOutput {
  bool started = false;     // false: could not be started or waited for; see error
  int exit_code = -1;
  std::string out;          // raw bytes
  std::string err;          // raw bytes
  std::string error;        // operating-system error text when !started
  uint64_t unread_out_size = 0;  // > 0: out was over the limit asked for, this large, and not read
  bool missing_objects = false;  // a guarded git run tried to fetch a missing object (run_git.hpp)
};

// Starts argv[0] (looked up on the search path when it has no separator) and waits for it,
// draining both outputs together. With input, it is written to the child's standard input
// and the pipe closed; without it the child shares ours. Standard output larger than
// max_out_bytes is not kept (see unread_out_size).
// A git run (argv[0] is "git") goes through the repository guard (repository_trust.hpp): it
// runs in the top level of the work tree `cwd` is in, and while that repository is untrusted
// its environment switches off every program the repository's own configuration names.
ProcessOutput run_process(const std::vector<std::string>& argv,
                          const std::optional<std::string>& cwd,
                          const std::optional<std::string>& input,
                          const std::vector<EnvOverride>& env = {},
                          uint64_t max_out_bytes = UINT64_MAX);

// The same without the repository guard: for the guard's own look at a repository, and for
// tests that build repositories with git as it is. Engine operations never use it.
ProcessOutput run_process_unguarded(const std::vector<std::string>& argv,
                                    const std::optional<std::string>& cwd,
                                    const std::optional<std::string>& input,
                                    const std::vector<EnvOverride>& env = {},
                                    uint64_t max_out_bytes = UINT64_MAX);

// The git command line every run starts with. Engine code never builds a git command line
// itself: it starts git through run_git, run_git_with_env, run_git_bytes or start_git_detached,
// so every run gets the same options, the guard and the answer to a cancelled request. Test
// set-up uses the prefix to run git as a user would (run_process_unguarded).
std::vector<std::string> git_command_prefix();

// How much of the machine a detached program may take. Background work (a cache write that
// reads the whole history) gets the processor and the disk only when nothing else wants them,
// so it never slows the window or the git runs a user is waiting for. A program the user opens
// (a terminal, a file's application) runs as usual: it would hand its priority on to everything
// started from it.
enum class DetachedPriority { Normal, Background };

// Starts a program and does not wait for it. It keeps running after we exit and never becomes
// a zombie of ours. Returns false with an error text when it cannot be started (on Linux, a
// background program is started from a thread of its own, and only a missing folder or a
// refusal of the guard is reported). A git run is guarded as run_process guards it. `ended`
// as start_git_detached's: called once the program has ended (or at once when that cannot be
// followed), never when it was not started.
bool spawn_detached(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                    std::string* error = nullptr, DetachedPriority priority = DetachedPriority::Normal,
                    std::function<void()> ended = {});
bool spawn_detached_unguarded(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                              std::string* error = nullptr, DetachedPriority priority = DetachedPriority::Normal,
                              std::function<void()> ended = {});

// Full path of an executable found on the executable search path, if any.
std::optional<std::string> find_executable(const std::string& name);
