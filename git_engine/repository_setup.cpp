// Starting out: a new repository in a folder, and the name and address commits are made with
// when the user has not told git yet.

#include <cstdlib>
#include <filesystem>

#include "branch_name_check.hpp"
#include "git_engine.hpp"

namespace fs = std::filesystem;

namespace {

std::optional<std::string> config_value(const std::string& path, const std::string& key) {
  RunResult r = run_git({"config", "--get", key}, path);
  const std::string value = trim(r.out);
  if (!r.success || value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// git takes a name or an address up to the first of these; it would cut the value short or
// write a broken identity.
bool fits_an_identity(const std::string& value) {
  return value.find_first_of("<>\n\r") == std::string::npos && !trim(value).empty();
}

}  // namespace

OpResult GitEngine::init_repository(const std::string& folder, const std::optional<std::string>& initial_branch) {
  if (folder.empty()) return {false, "Choose a folder for the new repository."};
  std::error_code ec;
  const fs::path target = fs::absolute(utf8_path(folder), ec).lexically_normal();
  if (ec) return {false, "The folder " + folder + " cannot be used: " + ec.message()};
  if (fs::exists(target / ".git", ec)) return {false, utf8_string(target) + " is already a git repository."};
  if (fs::exists(target, ec) && !fs::is_directory(target, ec)) return {false, utf8_string(target) + " is not a folder."};
  std::vector<std::string> args = {"init"};
  if (initial_branch && !initial_branch->empty()) {
    if (auto problem = branch_name_problem(utf8_string(target.parent_path()), *initial_branch)) return {false, *problem};
    args.push_back("--initial-branch=" + *initial_branch);
  }
  args.insert(args.end(), {"--end-of-options", utf8_string(target)});
  // Outside the new folder: git would otherwise be asked about a repository it contains.
  RunResult r = run_git(args, utf8_string(target.parent_path()));
  if (!r.success) return op_result_explained(r);
  // The user made it, and it holds only what git's templates put there: its programs may run.
  set_repository_trust(utf8_string(target), true);
  return {true, "Created a repository in " + utf8_string(target) + "."};
}

UserIdentity GitEngine::get_user_identity(const std::string& path) {
  UserIdentity identity;
  // git's own order: the environment over the configuration.
  identity.name = environment_value("GIT_AUTHOR_NAME");
  if (!identity.name) identity.name = config_value(path, "user.name");
  identity.email = environment_value("GIT_AUTHOR_EMAIL");
  if (!identity.email) identity.email = config_value(path, "user.email");
  if (!identity.email) identity.email = environment_value("EMAIL");
  return identity;
}

OpResult GitEngine::set_user_identity(const std::string& path, const std::string& name, const std::string& email) {
  if (!fits_an_identity(name)) return {false, "Give a name without <, > or line breaks."};
  if (!fits_an_identity(email) || email.find('@') == std::string::npos)
    return {false, "Give an email address such as you@example.com."};
  const std::optional<std::string> cwd = path.empty() ? std::nullopt : std::optional<std::string>(path);
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"user.name", trim(name)}, {"user.email", trim(email)}}) {
    RunResult r = run_git({"config", "--global", "--end-of-options", key, value}, cwd);
    if (!r.success) return {false, "Your name and email could not be saved in your git settings.\n" + r.err};
  }
  return {true, "Saved your name and email in your git settings; every repository uses them."};
}
