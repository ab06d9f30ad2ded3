/*
 * Builds throwaway git repositories for the tests and runs git in an environment cut off from the
 * user's own settings. The environment is set up once, during static initialisation, and the git
 * helper and the Repo constructors ask for it again, so the order in which source files are
 * initialised does not matter. Repo's git calls go through the free git function, which records a
 * test failure when a command that must succeed does not. Folders are tied to objects, so a Repo
 * takes its working folder and its bare origins with it when it is destroyed.
 */
#include "repo_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "records.hpp"
#include "scoped_env.hpp"
#include "text.hpp"

namespace fs = std::filesystem;

namespace fixture {

void isolate_git_environment() {
  // The initialiser of a local static runs once, and later calls pass straight through. Nothing
  // inside it may call fixture::git, which would enter this same initialiser again.
  static const bool done = [] {
    // Static because HOME points here for the rest of the process; an ordinary local would delete
    // the folder as soon as the lambda returns.
    static TempDir home("quorvel-home");
    ::setenv("HOME", home.str().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", utf8_string(home.path() / ".config").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_AUTHOR_NAME", "Test Author", 1);
    ::setenv("GIT_AUTHOR_EMAIL", "author@example.com", 1);
    ::setenv("GIT_COMMITTER_NAME", "Test Committer", 1);
    ::setenv("GIT_COMMITTER_EMAIL", "committer@example.com", 1);
    ::setenv("GIT_TERMINAL_PROMPT", "0", 1);
    // git writes English unless the run asks for another language (ctest's "german" tests set
    // QUORVEL_GIT_LANGUAGE=de); gettext ignores LANGUAGE under the C locale, hence C.UTF-8.
    const char* language = std::getenv("QUORVEL_GIT_LANGUAGE");
    if (language && *language) {
      ::setenv("LANGUAGE", language, 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
    } else {
      ::unsetenv("LANGUAGE");
      ::setenv("LC_ALL", "C", 1);
    }
    // An inherited GIT_DIR would send git to another repository whatever folder it starts in, and
    // GIT_CONFIG_GLOBAL would take the place of the .gitconfig written below.
    for (const char* var : {"GIT_EDITOR", "GIT_SEQUENCE_EDITOR", "VISUAL", "EDITOR", "GIT_DIR", "GIT_WORK_TREE",
                            "GIT_INDEX_FILE", "GIT_CONFIG_GLOBAL"})
      ::unsetenv(var);
    write_file(home.path() / ".gitconfig",
               "[init]\n\tdefaultBranch = main\n[advice]\n\tdetachedHead = false\n[protocol \"file\"]\n\tallow = always\n");
    return true;
  }();
  (void)done;
}

// Every test process is isolated from its first line, not only from its first Repo: a test
// that runs git in a bare temporary folder must see the same environment and language.
[[maybe_unused]] const bool isolated_from_the_start = (isolate_git_environment(), true);

TempDir::TempDir(const std::string& prefix) {
  static std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << prefix << "-" << std::hex << random();
    fs::path candidate = fs::temp_directory_path() / name.str();
    std::error_code ec;
    // create_directory returns false for a name that already exists, so a collision leads to
    // another attempt and an existing folder is never taken over and later deleted.
    if (fs::create_directory(candidate, ec)) {
      // Resolves symbolic links in the temporary path, so it compares equal to the resolved paths
      // git reports.
      path_ = fs::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The overload with an error code does not report failures by throwing, so a folder that cannot
  // be removed is left behind quietly.
  std::error_code ec;
  // Read-only objects in .git are removable once their folder is writable; remove_all copes.
  fs::remove_all(path_, ec);
}

RunResult git(const std::string& dir, const std::vector<std::string>& args, bool must_succeed) {
  isolate_git_environment();
  // Plain git, as a user would run it: the repository guard is what the tests examine.
  std::vector<std::string> argv = git_command_prefix();
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOutput p = run_process_unguarded(argv, dir, std::nullopt);
  // A process that did not start has no output, so the start error takes the place of stderr and
  // the failure message below still says why.
  RunResult r{p.started && p.exit_code == 0, p.started ? decode_utf8(p.out) : "", p.started ? decode_utf8(p.err) : p.error};
  normalise_line_ends_in_place(r.out);
  normalise_line_ends_in_place(r.err);
  if (must_succeed && !r.success) {
    std::string line;
    for (const auto& a : args) line += " " + a;
    ADD_FAILURE() << "git" << line << " failed in " << dir << ":\n" << r.err << r.out;
  }
  return r;
}

void write_file(const fs::path& file, const std::string& content) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  // Binary mode writes line ends exactly as given, which keeps contents and hashes predictable.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string read_file(const fs::path& file) {
  // A file that cannot be opened reads as an empty string, not as an error.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Repo::Repo() : Repo("quorvel-repo") {}

Repo::Repo(const std::string& prefix) : dir_(prefix) {
  isolate_git_environment();
  fixture::git(str(), {"init", "-q", "-b", "main"});
}

RunResult Repo::git(const std::vector<std::string>& args, bool must_succeed) const {
  return fixture::git(str(), args, must_succeed);
}

void Repo::write(const std::string& relative, const std::string& content) const {
  write_file(path() / utf8_path(relative), content);
}

std::string Repo::read(const std::string& relative) const { return read_file(path() / utf8_path(relative)); }

std::string Repo::commit(const std::string& message,
                         std::initializer_list<std::pair<std::string, std::string>> files) const {
  for (const auto& [name, content] : files) write(name, content);
  git({"add", "-A"});
  // --allow-empty lets a test commit without giving any files.
  git({"commit", "-q", "--allow-empty", "-m", message});
  return head();
}

std::string Repo::head() const {
  RunResult r = git({"rev-parse", "HEAD"});
  std::string sha = r.out;
  while (!sha.empty() && (sha.back() == '\n' || sha.back() == ' ')) sha.pop_back();
  return sha;
}

std::string Repo::add_bare_origin() {
  extra_.push_back(std::make_unique<TempDir>("quorvel-origin"));
  const std::string bare = extra_.back()->str();
  // HEAD of the bare repository names main, so a clone checks out that branch once it has been
  // pushed.
  fixture::git(bare, {"init", "-q", "--bare", "-b", "main"});
  git({"remote", "add", "origin", bare});
  return bare;
}

std::vector<std::string> git_commands_started(const std::function<void()>& run) {
  TempDir folder("quorvel-trace");
  const std::string trace = utf8_string(folder.path() / "trace.json");
  {
    // The variable is set only while run() executes, and the trace is read after this block ends.
    ScopedEnv tracing("GIT_TRACE2_EVENT", trace);
    run();
  }
  std::vector<std::string> commands;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    // With exceptions off, a line that is not valid JSON becomes a discarded value, which the
    // is_object test below skips.
    const Json event = Json::parse(line, nullptr, false);
    // A command git starts itself has its parent's session id before a slash in its own.
    if (!event.is_object() || event.value("event", "") != "start" || event.value("sid", "/").find('/') != std::string::npos)
      continue;
    const Json& argv = event["argv"];
    // Skips the program name and looks for the first argument that is not an option. -c and -C
    // take their value from the next argument, which is skipped too: "git -c a=b -C dir apply
    // --check" yields "apply".
    for (size_t i = 1; i < argv.size(); ++i) {
      const std::string arg = argv[i].get<std::string>();
      if (arg == "-c" || arg == "-C") {
        ++i;
      } else if (!arg.starts_with("-")) {
        commands.push_back(arg);
        break;
      }
    }
  }
  return commands;
}

}  // namespace fixture
