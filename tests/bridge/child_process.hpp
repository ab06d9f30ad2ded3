#pragma once
// A program a test talks to while it runs (the bridge with --events, a test server): lines in
// on its standard input, lines out of its standard output, ended (with everything it started)
// when the object goes.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "run_git.hpp"

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<EnvOverride>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  void write_line(const std::string& line);
  // The next line of its output, or nullopt when none came within the time or the output ended.
  std::optional<std::string> read_line(double timeout_seconds);
  // Closes its input (a polite stop for the bridge and our servers).
  void close_input();
  // Kills it and everything it started at once (SIGKILL, as a crash or the system would), and
  // waits until it is gone.
  void kill_now();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffered_;
};
