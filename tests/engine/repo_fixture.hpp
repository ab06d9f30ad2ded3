#pragma once
// Test fixtures: temporary folders and small real repositories built with git itself.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "paths.hpp"
#include "run_git.hpp"

namespace fixture {

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "quorvel-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return utf8_string(path_); }

 private:
  std::filesystem::path path_;
};

// Runs git in `dir` with a fixed identity and no user or system configuration; fails the
// current test (and returns the result anyway) when git fails and `must_succeed` holds.
RunResult git(const std::string& dir, const std::vector<std::string>& args, bool must_succeed = true);

void write_file(const std::filesystem::path& file, const std::string& content);
std::string read_file(const std::filesystem::path& file);

// A repository on branch "main" in a folder of its own.
class Repo {
 public:
  Repo();
  explicit Repo(const std::string& prefix);
  const std::filesystem::path& path() const { return dir_.path(); }
  std::string str() const { return dir_.str(); }

  RunResult git(const std::vector<std::string>& args, bool must_succeed = true) const;
  void write(const std::string& relative, const std::string& content) const;
  std::string read(const std::string& relative) const;
  // Writes the files, stages everything and commits; returns the new commit's hash.
  std::string commit(const std::string& message,
                     std::initializer_list<std::pair<std::string, std::string>> files = {}) const;
  std::string head() const;
  // A bare repository in its own temporary folder, added as remote "origin".
  std::string add_bare_origin();

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<TempDir>> extra_;
};

// The git commands `run` starts, in order, each as its subcommand ("apply", "rev-parse"), read
// from git's own trace; what git itself starts on the way (hooks, helpers) is not listed.
std::vector<std::string> git_commands_started(const std::function<void()>& run);

// Keeps the user's git configuration and editors out of every git run of the test process,
// and gives commits a fixed identity. Installed once by the test main or the first Repo.
void isolate_git_environment();

}  // namespace fixture
