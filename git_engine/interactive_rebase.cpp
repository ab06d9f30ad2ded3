// An interactive rebase that follows the plan the page made, new messages included, in one git
// run with no editor window (the editors are in rebase_editors.hpp).

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "git_engine.hpp"
#include "rebase_editors.hpp"
#include "repository_state.hpp"

namespace fs = std::filesystem;

namespace {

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
  std::vector<std::string> shas;
  // The page's messages by plan line (1 for the first): a reword's at its own line, a squash
  // chain's at the chain's last line, where git asks for the combined message.
  std::vector<std::pair<size_t, std::string>> messages;
};

bool is_squash(const std::string& action) { return action == "squash" || action == "fixup"; }

Plan build_plan(const std::vector<RebaseAction>& actions) {
  Plan plan;
  std::optional<std::string> chain_message;
  size_t chain_end = 0;
  auto close_chain = [&](size_t) {
    if (chain_message && chain_end) plan.messages.emplace_back(chain_end, *chain_message);
    chain_message.reset();
    chain_end = 0;
  };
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
    plan.shas.push_back(item.sha);
    const size_t line = plan.shas.size();
    if (item.action == "reword" && item.message) plan.messages.emplace_back(line, *item.message);
    if (item.action == "squash" && item.message) chain_message = item.message;
    if (is_squash(item.action)) chain_end = line;
    else close_chain(line);
  }
  close_chain(0);
  return plan;
}

// The path as Git for Windows' shell likes it best (C:/Users/...); elsewhere unchanged, where a
// backslash is an ordinary character of a file name.
std::string shell_path(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// A folder of our own in the system's temporary folder, gone with everything in it when the call
// ends, however it ends. error() says why there is none.
class CallFolder {
 public:
  CallFolder() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
      error_ = "Could not find the temporary folder: " + ec.message();
      return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = base / ("quorvel-rebase-" + std::to_string(random()));
      if (fs::create_directory(candidate, ec)) {
        path_ = candidate;
        return;
      }
      if (ec) {
        error_ = "Could not create a temporary folder: " + ec.message();
        return;
      }
    }
    error_ = "Could not create a temporary folder in " + utf8_string(base);
  }
  ~CallFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  CallFolder(const CallFolder&) = delete;
  CallFolder& operator=(const CallFolder&) = delete;
  const fs::path& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  fs::path path_;
  std::string error_;
};

// "" when the file now holds exactly `text`, otherwise why not.
std::string write_whole_file(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return out ? "" : "Could not write the rebase plan to " + utf8_string(file);
}

// The plan and its messages written into `folder`, and the environment that hands them to
// git's editors; the reason when they cannot be written.
Result<std::vector<EnvOverride>> editor_environment(const CallFolder& folder, const Plan& plan) {
  if (!folder.error().empty()) return OpResult{false, folder.error()};
  const fs::path plan_file = folder.path() / "plan";
  if (std::string error = write_whole_file(plan_file, plan.text); !error.empty()) return OpResult{false, error};
  std::vector<EnvOverride> env = rebase_editor_env();
  env.emplace_back("GIT_SEQUENCE_EDITOR", kRebaseSequenceEditor);
  env.emplace_back(kRebasePlanVariable, shell_path(plan_file));
  if (!plan.messages.empty()) {
    const fs::path messages = folder.path() / "messages";
    std::error_code ec;
    fs::create_directory(messages, ec);
    if (ec) return OpResult{false, "Could not create a temporary folder: " + ec.message()};
    for (const auto& [line, text] : plan.messages)
      if (std::string error = write_whole_file(messages / std::to_string(line), text); !error.empty())
        return OpResult{false, error};
    env.emplace_back(kRebaseMessagesVariable, shell_path(messages));
  }
  return env;
}

// The commits of the plan that have more than one parent: a plan replays single commits, and
// "pick" of a merge stops with nothing to resolve.
std::vector<std::string> merges_in(const std::string& path, const std::vector<std::string>& shas) {
  std::vector<std::string> merges;
  if (shas.empty()) return merges;
  std::vector<std::string> args = {"rev-list", "--no-walk", "--min-parents=2", "--end-of-options"};
  args.insert(args.end(), shas.begin(), shas.end());
  RunResult r = run_git(args, path);
  for (std::string_view line : split_lines(r.out))
    if (!trim_view(line).empty()) merges.emplace_back(trim(line));
  return merges;
}

}  // namespace

OpResult GitEngine::execute_interactive_rebase(const std::string& path, const std::string& target,
                                               const std::vector<RebaseAction>& commit_actions) {
  const Plan plan = build_plan(commit_actions);
  if (!plan.error.empty()) return {false, plan.error};
  // An operation that is already stopped belongs to the user: git refuses to start a rebase, and
  // that refusal must neither end in an abort of theirs nor pass for our own conflicts.
  const bool was_stopped = !stopped_operation(path).empty();
  if (const std::vector<std::string> merges = merges_in(path, plan.shas); !merges.empty()) {
    return {false, "Nothing was changed: the plan holds the merge commit " + merges.front().substr(0, 12) +
                       ", and a plan can only replay commits with one parent. Leave merge commits out of it."};
  }

  // The plan's files come first: a temporary folder that cannot be written leaves the
  // repository and its backups exactly as they were.
  const CallFolder folder;
  const Result<std::vector<EnvOverride>> env = editor_environment(folder, plan);
  if (!env) return {false, env.error() + ". Nothing was changed."};
  if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;

  // "-c" carries the same editors for a git that reads configuration before the environment.
  const RunResult r = run_git_with_env({"-c", std::string("sequence.editor=") + kRebaseSequenceEditor, "-c",
                                        std::string("core.editor=") + kRebaseMessageEditor, "rebase", "-i",
                                        "--empty=drop", "--end-of-options", target},
                                       path, std::nullopt, env.value());

  if (r.success) return {true, ""};
  if (was_stopped) return {false, "Rebase failed:\n" + r.err + "\n" + r.out};
  // A rebase stopped on conflicts waits for the user to resolve the files and continue or abort.
  // Stopped for any other reason, with nothing to resolve, it is rolled back.
  if (unmerged_path_count(path) > 0) return {false, "conflict", outcome::kConflicts};
  const std::string locked = index_lock_held(path) ? outcome::kLocked : "";
  if (stopped_operation(path) == "rebase") run_git({"rebase", "--abort"}, path);
  return {false, "Rebase failed:\n" + r.err + "\n" + r.out, locked};
}
