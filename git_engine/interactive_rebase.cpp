// An interactive rebase that follows the plan the page made, with no editor window.
//
// git gets two editors for the run. The sequence editor replaces git's own plan with ours: it is
// a shell line that git runs with its plan file as argument, and it has git itself copy our plan
// file over that one. Our file's path travels in an environment variable, never inside the
// line, so no temporary folder name (blanks, quotes, "$") can change what the shell does. The
// message editor is ":", which git knows as "leave the message as it is" and starts nothing
// for. Both lines work unchanged with Git for Windows, whose editors run in its own POSIX shell.

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "git_engine.hpp"

namespace fs = std::filesystem;

namespace {

const char* const kPlanVariable = "QUORVEL_REBASE_PLAN";
// git appends ' "$@"', so the output goes to git's plan file. stripspace leaves plan lines as
// they are (they hold no comments, blank lines or trailing blanks).
const char* const kSequenceEditor = "git stripspace <\"$QUORVEL_REBASE_PLAN\" >";
const char* const kKeepMessage = ":";

bool is_plan_action(const std::string& action) {
  for (const char* known : {"pick", "reword", "edit", "squash", "fixup", "drop"})
    if (action == known) return true;
  return false;
}

// A revision git reads as one word of a plan line and never as an option.
bool is_plain_revision(const std::string& sha) {
  if (sha.empty() || sha.front() == '-') return false;
  for (unsigned char c : sha)
    if (c <= ' ' || c == 0x7f) return false;
  return true;
}

// The plan as git reads it, oldest commit first; an error text when an item would make the plan
// do more than replay, reword, stop on, combine or drop commits (an "exec" line runs a shell
// command, a line break in a hash starts a line of its own).
struct Plan {
  std::string text;
  std::string error;
};

Plan build_plan(const std::vector<RebaseAction>& actions) {
  Plan plan;
  for (const RebaseAction& item : actions) {
    if (item.sha.empty()) continue;
    if (!is_plan_action(item.action)) {
      plan.error = "Invalid rebase plan: unknown action '" + item.action + "'.";
      return plan;
    }
    if (!is_plain_revision(item.sha)) {
      plan.error = "Invalid rebase plan: '" + item.sha + "' is not a commit hash.";
      return plan;
    }
    plan.text += item.action + " " + item.sha + "\n";
  }
  return plan;
}

// A folder of our own in the system's temporary folder, gone with everything in it when the call
// ends, however it ends.
class CallFolder {
 public:
  CallFolder() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) throw std::runtime_error("Could not find the temporary folder: " + ec.message());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = base / ("quorvel-rebase-" + std::to_string(random()));
      if (fs::create_directory(candidate, ec)) {
        path_ = candidate;
        return;
      }
      if (ec) throw std::runtime_error("Could not create a temporary folder: " + ec.message());
    }
    throw std::runtime_error("Could not create a temporary folder in " + utf8_string(base));
  }
  ~CallFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  CallFolder(const CallFolder&) = delete;
  CallFolder& operator=(const CallFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_whole_file(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("Could not write the rebase plan to " + utf8_string(file));
}

// The path as Git for Windows' shell likes it best (C:/Users/...); elsewhere unchanged, where a
// backslash is an ordinary character of a file name.
std::string shell_path(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

bool rebase_in_progress(const std::string& path) {
  RunResult r = run_git({"rev-parse", "--path-format=absolute", "--git-path", "rebase-merge", "--git-path", "rebase-apply"}, path);
  if (!r.success) return false;
  for (std::string_view line : split_lines(r.out)) {
    fs::path dir = utf8_path(line);
    if (dir.is_relative()) dir = utf8_path(path) / dir;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
  }
  return false;
}

bool mentions_conflict(const RunResult& r) {
  for (const std::string* text : {&r.err, &r.out}) {
    const std::string lower = to_lower_ascii(*text);
    if (lower.find("conflict") != std::string::npos || lower.find("could not apply") != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

OpResult GitEngine::execute_interactive_rebase(const std::string& path, const std::string& target,
                                               const std::vector<RebaseAction>& commit_actions) {
  const Plan plan = build_plan(commit_actions);
  if (!plan.error.empty()) return {false, plan.error};
  // A rebase that is already stopped belongs to the user: git refuses to start another one, and
  // that refusal must not end in an abort of theirs.
  const bool was_rebasing = rebase_in_progress(path);

  create_backup_branch(path);

  RunResult r;
  {
    CallFolder folder;
    const fs::path plan_file = folder.path() / "plan";
    write_whole_file(plan_file, plan.text);
    // git lets these variables win over "-c", so they carry the helpers as well; VISUAL and
    // EDITOR go so that nothing of the user's can open.
    const std::vector<EnvOverride> env = {
        {"GIT_SEQUENCE_EDITOR", kSequenceEditor},
        {"GIT_EDITOR", kKeepMessage},
        {"VISUAL", std::nullopt},
        {"EDITOR", std::nullopt},
        {kPlanVariable, shell_path(plan_file)},
    };
    r = run_git_with_env({"-c", std::string("sequence.editor=") + kSequenceEditor, "-c",
                          std::string("core.editor=") + kKeepMessage, "rebase", "-i", "--empty=drop",
                          "--end-of-options", target},
                         path, std::nullopt, env);
  }

  if (r.success) return {true, ""};
  // A stopped rebase waits for the user to resolve the files and continue or abort.
  if (mentions_conflict(r)) return {false, "conflict"};
  if (!was_rebasing) run_git({"rebase", "--abort"}, path);
  return {false, "Rebase failed:\n" + r.err + "\n" + r.out};
}
