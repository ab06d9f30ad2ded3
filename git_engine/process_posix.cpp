// Child processes on POSIX systems: posix_spawn (never fork: the GUI process is large) and
// poll over both output pipes so neither can fill up and stall the child.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include "operation.hpp"
#include "run_git.hpp"

extern char** environ;

namespace {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.fd = fds[0];
  write_end.fd = fds[1];
  return true;
}

// A file in memory for a child's standard output, or none where the system has no such thing.
// The child writes its whole output without ever waiting for us, and we never wake up for each
// of its writes: a log of 200,000 commits is some 12,000 writes of 4 KiB into a pipe, and each
// wake-up costs two context switches.
Fd memory_file_for_output() {
#if defined(__linux__) && defined(MFD_CLOEXEC)
  return Fd(::memfd_create("child-output", MFD_CLOEXEC));
#else
  return Fd();
#endif
}

// Everything the child wrote into the memory file, unless it is more than the caller takes (then
// only its size). Read rather than mapped: mapping tens of megabytes (a graph of 100,000
// commits) page by page costs more than copying them.
bool read_memory_file(int fd, uint64_t max_bytes, ProcessOutput& result) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (st.st_size <= 0) return true;
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    result.unread_out_size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  std::string& sink = result.out;
  sink.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < sink.size()) {
    const ssize_t got = ::pread(fd, sink.data() + done, sink.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

std::string errno_text(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// A search path with only its absolute folders: an empty entry or "." means whatever folder a
// program runs in, which for git is the repository, so a repository's own ./git (or a hook's
// helper) would run in place of the real one.
std::string absolute_search_path(std::string_view path) {
  std::string kept;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view dir = path.substr(start, end - start);
    if (dir.starts_with('/')) {
      if (!kept.empty()) kept += ':';
      kept += dir;
    }
    start = end + 1;
  }
  return kept;
}

// The environment for a child: ours with the overrides applied, its search path absolute.
std::vector<std::string> child_environment(const std::vector<EnvOverride>& overrides) {
  std::map<std::string, std::optional<std::string>> changes(overrides.begin(), overrides.end());
  if (changes.count("PATH") == 0)
    if (const char* path = std::getenv("PATH")) changes["PATH"] = absolute_search_path(path);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    std::string key = entry.substr(0, entry.find('='));
    if (changes.count(key) == 0) env.push_back(std::move(entry));
  }
  for (const auto& [key, value] : changes)
    if (value) env.push_back(key + "=" + (key == "PATH" ? absolute_search_path(*value) : *value));
  return env;
}

// The program to start: argv[0] itself when it names a file, otherwise found in the absolute
// folders of the search path (never through posix_spawnp, which takes an empty entry for ".").
std::optional<std::string> program_path(const std::string& name) { return find_executable(name); }

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Spawn attributes shared by every child: default SIGPIPE handling and an empty signal mask,
// whatever this process or the calling thread has set.
struct SpawnAttributes {
  posix_spawnattr_t attr;
  explicit SpawnAttributes(bool new_session) {
    posix_spawnattr_init(&attr);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &mask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
    if (new_session) flags |= POSIX_SPAWN_SETSID;
#else
    (void)new_session;
#endif
    posix_spawnattr_setflags(&attr, flags);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

std::optional<std::string> missing_folder_error(const std::optional<std::string>& cwd) {
  if (!cwd) return std::nullopt;
  std::error_code ec;
  if (std::filesystem::is_directory(*cwd, ec)) return std::nullopt;
  return "Cannot run in '" + *cwd + "': " + std::strerror(ENOENT);
}

void ignore_sigpipe_once() {
  // A child that exits before reading its input must not kill us with SIGPIPE; the write
  // then fails with EPIPE, which we handle.
  static const bool done = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Ends a cancelled child and everything it started (its own process group): first politely,
// so git removes its lock files and a clone its half-made folder, then for good.
class GroupStopper {
 public:
  explicit GroupStopper(pid_t group) : group_(group) {}
  // Called on every wake-up of the output loop; true once waiting for the pipes is pointless.
  bool tick(bool cancelled) {
    if (!cancelled) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!terminated_) {
      ::kill(-group_, SIGTERM);
      terminated_ = true;
      terminated_at_ = now;
    } else if (!killed_ && now - terminated_at_ > std::chrono::seconds(3)) {
      ::kill(-group_, SIGKILL);
      killed_ = true;
      killed_at_ = now;
    }
    // Something that left the group may still hold our pipes open: stop reading after a while.
    return killed_ && now - killed_at_ > std::chrono::seconds(1);
  }
  void kill_all_now() const { ::kill(-group_, SIGKILL); }

 private:
  pid_t group_;
  bool terminated_ = false, killed_ = false;
  std::chrono::steady_clock::time_point terminated_at_{}, killed_at_{};
};

}  // namespace

ProcessOutput run_process_unguarded(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                          const std::optional<std::string>& input, const std::vector<EnvOverride>& env,
                          uint64_t max_out_bytes) {
  ProcessOutput result;
  if (argv.empty()) {
    result.error = "No program to run";
    return result;
  }
  if (auto err = missing_folder_error(cwd)) {
    result.error = *err;
    return result;
  }
  ignore_sigpipe_once();
  Operation* const op = current_operation();
  if (op && op->cancelled()) {
    result.error = kCancelledMessage;
    return result;
  }

  Fd out_r, out_w, err_r, err_w, in_r, in_w;
  // A streamed run reads a pipe as the child writes it; any other, the memory file at the end.
  const std::function<void(std::string_view)>* const streamed = streamed_output_sink();
  Fd out_file = streamed ? Fd() : memory_file_for_output();
  if ((out_file.fd < 0 && !make_pipe(out_r, out_w)) || !make_pipe(err_r, err_w) || (input && !make_pipe(in_r, in_w))) {
    result.error = errno_text("Cannot create a pipe", errno);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Without input the child reads an empty file, never our own standard input: that may be a
  // pipe nobody writes to (the window started by a launcher or a test driver), and a git that
  // reads it would wait for ever and take a worker with it.
  if (input) posix_spawn_file_actions_adddup2(&actions, in_r.fd, STDIN_FILENO);
  else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_file.fd >= 0 ? out_file.fd : out_w.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_w.fd, STDERR_FILENO);
  if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd->c_str());
  // A run for an operation gets a session of its own: cancelling ends the whole process group,
  // and without a controlling terminal nothing it starts (ssh) can ask on our terminal.
  SpawnAttributes attributes(op != nullptr);

  std::vector<std::string> args = argv;
  std::vector<char*> c_args = c_strings(args);
  std::vector<std::string> env_strings = child_environment(env);
  std::vector<char*> c_env = c_strings(env_strings);

  pid_t pid = 0;
  const std::optional<std::string> program = program_path(argv[0]);
  int rc = program ? ::posix_spawn(&pid, program->c_str(), &actions, &attributes.attr, c_args.data(), c_env.data())
                   : ENOENT;
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.error = errno_text("Cannot start " + argv[0], rc);
    return result;
  }
  out_w.reset();
  err_w.reset();
  in_r.reset();

  const std::string& to_write = input ? *input : std::string();
  size_t written = 0;
  if (input && to_write.empty()) in_w.reset();
  if (in_w.fd >= 0) ::fcntl(in_w.fd, F_SETFL, ::fcntl(in_w.fd, F_GETFL) | O_NONBLOCK);

  // Without a memory file: large reads from a large pipe, since a log of 100,000 commits is tens
  // of megabytes, and every 64 KiB round trip between git and us costs two context switches.
#ifdef F_SETPIPE_SZ
  if (out_r.fd >= 0) ::fcntl(out_r.fd, F_SETPIPE_SZ, 1 << 20);
#endif
  const size_t buffer_size = out_r.fd >= 0 ? 1 << 20 : 1 << 16;
  const std::unique_ptr<char[]> read_buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
  char* const buffer = read_buffer.get();
  std::optional<ProgressSplitter> progress;
  // Only a run that asked git for its progress has progress lines to take out of its errors.
  if (op && op->wants_progress() && std::find(argv.begin(), argv.end(), "--progress") != argv.end())
    progress.emplace(*op);
  GroupStopper stopper(pid);
  while (out_r.fd >= 0 || err_r.fd >= 0 || in_w.fd >= 0) {
    if (op && stopper.tick(op->cancelled())) break;
    pollfd fds[3];
    int n = 0;
    int out_index = -1, err_index = -1, in_index = -1;
    if (out_r.fd >= 0) { out_index = n; fds[n++] = {out_r.fd, POLLIN, 0}; }
    if (err_r.fd >= 0) { err_index = n; fds[n++] = {err_r.fd, POLLIN, 0}; }
    if (in_w.fd >= 0) { in_index = n; fds[n++] = {in_w.fd, POLLOUT, 0}; }
    // An operation's run wakes up now and then to see whether it was cancelled.
    if (::poll(fds, n, op ? 100 : -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto drain = [&](int index, Fd& fd, std::string& sink) {
      if (index < 0 || fds[index].revents == 0) return;
      ssize_t got = ::read(fd.fd, buffer, buffer_size);
      if (got > 0) sink.append(buffer, static_cast<size_t>(got));
      else if (got == 0 || (errno != EINTR && errno != EAGAIN)) fd.reset();
    };
    const size_t out_before = result.out.size();
    drain(out_index, out_r, result.out);
    if (streamed && result.out.size() > out_before)
      (*streamed)(std::string_view(result.out).substr(out_before));
    if (progress && err_index >= 0 && fds[err_index].revents != 0) {
      ssize_t got = ::read(err_r.fd, buffer, buffer_size);
      if (got > 0) progress->feed(buffer, static_cast<size_t>(got), result.err);
      else if (got == 0 || (errno != EINTR && errno != EAGAIN)) err_r.reset();
    } else {
      drain(err_index, err_r, result.err);
    }
    if (in_index >= 0 && fds[in_index].revents != 0) {
      ssize_t put = ::write(in_w.fd, to_write.data() + written, to_write.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      else if (errno != EINTR && errno != EAGAIN) in_w.reset();  // the child closed its input
      if (written >= to_write.size()) in_w.reset();
    }
  }
  if (progress) progress->flush(result.err);
  out_r.reset();
  err_r.reset();
  in_w.reset();
  if (op && op->cancelled()) stopper.kill_all_now();

  result.exit_code = wait_for(pid);
  if (result.exit_code < 0) {
    result.error = errno_text("Cannot wait for " + argv[0], errno);
    return result;
  }
  if (out_file.fd >= 0 && !read_memory_file(out_file.fd, max_out_bytes, result)) {
    result.error = errno_text("Cannot read the output of " + argv[0], errno);
    return result;
  }
  if (result.out.size() > max_out_bytes) {
    result.unread_out_size = result.out.size();
    std::string().swap(result.out);
  }
  result.started = true;
  return result;
}

namespace {

// Starts the program in a session of its own; the child's pid, or 0 with the error set.
pid_t start_in_own_session(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                           std::string* error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Our standard output may carry the bridge protocol: a started program writes to stderr.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd->c_str());
  SpawnAttributes attributes(true);

  std::vector<std::string> args = argv;
  std::vector<char*> c_args = c_strings(args);
  std::vector<std::string> env_strings = child_environment({});
  std::vector<char*> c_env = c_strings(env_strings);
  pid_t pid = 0;
  const std::optional<std::string> program = program_path(argv[0]);
  int rc = program ? ::posix_spawn(&pid, program->c_str(), &actions, &attributes.attr, c_args.data(), c_env.data())
                   : ENOENT;
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = errno_text("Cannot start " + argv[0], rc);
    return 0;
  }
  return pid;
}

}  // namespace

bool spawn_detached_unguarded(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                              std::string* error, DetachedPriority priority, std::function<void()> ended) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (argv.empty()) return fail("No program to run");
  if (auto err = missing_folder_error(cwd)) return fail(*err);

#ifdef SCHED_IDLE
  if (priority == DetachedPriority::Background) {
    // Linux's idle class: the child runs only on an otherwise idle processor, and its disk
    // reads get the idle I/O class with it. A child takes the class of the thread that starts
    // it, so a thread of its own lowers itself (any user may), starts it and reaps it. The
    // caller does not wait for that thread: in the idle class it may itself wait long for a
    // processor on a busy machine. Where a sandbox refuses the class, the work runs as usual.
    try {
      std::thread([argv, cwd, ended] {
        sched_param no_priority{};
        sched_setscheduler(0, SCHED_IDLE, &no_priority);
        if (pid_t pid = start_in_own_session(argv, cwd, nullptr)) wait_for(pid);
        if (ended) ended();
      }).detach();
    } catch (const std::system_error& e) {
      return fail(std::string("No thread to start it from: ") + e.what());
    }
    return true;
  }
#else
  (void)priority;
#endif
  std::string reason;
  const pid_t pid = start_in_own_session(argv, cwd, &reason);
  if (!pid) return fail(reason);
  // Reap it whenever it ends so it never lingers as a zombie; if we exit first, init adopts it.
  // Without a thread to wait in (a process limit) it stays a zombie until we exit: it started.
  try {
    std::thread([pid, ended] {
      wait_for(pid);
      if (ended) ended();
    }).detach();
  } catch (const std::system_error&) {
    if (ended) ended();  // nobody can follow it: whoever waits for it waits no longer
  }
  return true;
}

std::optional<std::string> find_executable(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (::access(name.c_str(), X_OK) == 0) return name;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view dirs(path);
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    std::string dir(dirs.substr(start, end - start));
    start = end + 1;
    if (!dir.starts_with('/')) continue;  // an empty entry, ".", or any relative folder
    std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}
