// The guard run_process puts around every git run: which repository a folder belongs to, where
// git runs for it, and the environment that keeps an untrusted repository from running anything.
//
// Finding that out takes two git runs (rev-parse and config --list), so the answer is cached per
// folder together with a stamp of everything it depends on: the repository's config files and
// every file they include (present or not), its HEAD (onbranch includes), the .git entry, the
// hooks folders and their files, the user's config files, the settings file with the user's
// decisions, and the environment variables that choose those files. An unchanged repository
// costs a few dozen file-status calls per git run and no extra process.

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "paths.hpp"
#include "repository_state.hpp"
#include "repository_trust.hpp"
#include "settings.hpp"
#include "settings_platform.hpp"
#include "text.hpp"

namespace fs = std::filesystem;

namespace {

struct RepositoryState {
  bool in_repository = false;
  bool cacheable = true;
  std::optional<std::string> top_level;  // where git runs for this folder
  std::string trust_key;                 // the real path the user's decision is kept under
  std::string git_dir, common_dir;       // absolute; empty outside a repository
  bool trusted = true;
  std::vector<TrustReason> reasons;
  std::vector<EnvOverride> env;          // for every git run while untrusted
  std::vector<EnvOverride> confinement;  // for runs that use the work tree while untrusted
  std::vector<std::string> remote_programs;  // keys that keep remote commands from running
  std::vector<std::string> watched_files;
  std::vector<std::string> watched_folders;  // each with the files in it
  std::string stamp;
};

std::string absolute_folder(const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::absolute(utf8_path(folder), ec);
  if (ec) p = utf8_path(folder);
  std::string text = utf8_string(p.lexically_normal());
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\') &&
         utf8_string(utf8_path(text).root_path()) != text)
    text.pop_back();
  return text;
}

void add_file_stamp(std::string& stamp, const fs::path& path) {
  stamp += utf8_string(path);
  stamp += '|';
#ifndef _WIN32
  // One status call per file: the stamp is taken before every git run, and the filesystem
  // library asks the system again for the time and again for the size.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    stamp += "-\n";
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, "%o|", static_cast<unsigned>(st.st_mode));
  stamp += text;
  // A folder's own time changes with every file git writes in it (the index in .git): its
  // files are stamped one by one where they matter.
  if (S_ISREG(st.st_mode)) {
    std::snprintf(text, sizeof text, "%lld.%09ld|%lld", static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_size));
    stamp += text;
  }
#else
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    stamp += "-\n";
    return;
  }
  stamp += std::to_string(static_cast<int>(status.type())) + "|" +
           std::to_string(static_cast<unsigned>(status.permissions())) + "|";
  if (fs::is_regular_file(status)) {
    const auto time = fs::last_write_time(path, ec);
    if (!ec) stamp += std::to_string(time.time_since_epoch().count());
    stamp += '|';
    const auto size = fs::file_size(path, ec);
    if (!ec) stamp += std::to_string(size);
  }
#endif
  stamp += '\n';
}

// Everything the answer depends on, as one text to compare.
std::string stamp_of(const RepositoryState& state) {
  std::string stamp;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "APPDATA", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM",
                           "GIT_CONFIG_NOSYSTEM", "GIT_CONFIG_COUNT", "GIT_CONFIG_PARAMETERS", "GIT_DIR",
                           "GIT_WORK_TREE", "SSH_ASKPASS", "GIT_PROXY_COMMAND"}) {
    stamp += name;
    stamp += '=' + environment_text(name).value_or("\x01") + '\n';
  }
  for (const auto& file : state.watched_files) add_file_stamp(stamp, utf8_path(file));
  for (const auto& folder : state.watched_folders) {
    add_file_stamp(stamp, utf8_path(folder));
    std::error_code ec;
    for (fs::directory_iterator it(utf8_path(folder), ec), end; !ec && it != end; it.increment(ec))
      add_file_stamp(stamp, it->path());
  }
  return stamp;
}

// With `keep_bytes`, standard output as git wrote it: folder names that go back to the file
// system need not be UTF-8.
RunResult run_git_unguarded(const std::vector<std::string>& args, const std::string& cwd, bool keep_bytes = false) {
  std::vector<std::string> argv = {"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOutput p = run_process_unguarded(argv, cwd, std::nullopt);
  if (!p.started) return {false, "", p.error};
  return {p.exit_code == 0, keep_bytes ? std::move(p.out) : decode_utf8(std::move(p.out)), decode_utf8(std::move(p.err))};
}

// The nearest folder at or above `folder` that holds a .git entry: where git's own search from
// `folder` stops.
std::optional<fs::path> folder_holding_git_entry(const fs::path& folder) {
  std::error_code ec;
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    if (fs::exists(p / ".git", ec)) return p;
    if (p == p.parent_path()) break;
  }
  return std::nullopt;
}

fs::path real_path(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : real;
}

bool is_within(const fs::path& inner, const fs::path& outer) {
  const fs::path a = real_path(inner), b = real_path(outer);
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty() && std::next(bi) == b.end()) break;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

fs::path expand_home(const std::string& value) {
  if (value == "~" || value.starts_with("~/")) {
    if (const auto home = environment_text("HOME")) return utf8_path(*home) / utf8_path(value.substr(std::min<size_t>(2, value.size())));
  }
  return utf8_path(value);
}

// The user's config files, also those that do not exist yet.
std::vector<std::string> user_config_files() {
  std::vector<std::string> files;
  if (const auto global = environment_text("GIT_CONFIG_GLOBAL")) files.push_back(*global);
  if (const auto home = environment_text("HOME")) files.push_back(utf8_string(utf8_path(*home) / ".gitconfig"));
  const auto xdg = environment_text("XDG_CONFIG_HOME");
  const auto home = environment_text("HOME");
  if (xdg && !xdg->empty()) files.push_back(utf8_string(utf8_path(*xdg) / "git" / "config"));
  else if (home) files.push_back(utf8_string(utf8_path(*home) / ".config" / "git" / "config"));
  return files;
}

std::vector<EnvOverride> config_environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
  // Entries already in our environment (the user's own) keep their numbers.
  size_t base = 0;
  if (const auto count = environment_text("GIT_CONFIG_COUNT"); count && is_all_digits(*count) && count->size() < 6)
    base = std::stoul(*count);
  std::vector<EnvOverride> env;
  for (size_t i = 0; i < overrides.size(); ++i) {
    env.emplace_back("GIT_CONFIG_KEY_" + std::to_string(base + i), overrides[i].first);
    env.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(base + i), overrides[i].second);
  }
  env.emplace_back("GIT_CONFIG_COUNT", std::to_string(base + overrides.size()));
  return env;
}

std::optional<bool> remembered_decision(const std::string& key) {
  return SettingsManager::repository_trust_decision(key);
}

std::optional<std::string> settings_file() {
  Result<std::string> path = get_settings_path();
  if (!path) return std::nullopt;
  return std::move(path).value();
}

std::shared_ptr<RepositoryState> examine(const std::string& folder) {
  auto state = std::make_shared<RepositoryState>();
  const fs::path folder_path = utf8_path(folder);
  const std::optional<fs::path> natural = folder_holding_git_entry(folder_path);

  RunResult probe = run_git_unguarded({"rev-parse", "--path-format=absolute", "--git-dir", "--git-common-dir",
                                       "--is-inside-work-tree", "--show-toplevel", "--show-cdup"},
                                      folder, true);
  // rev-parse prints what it knows before it stops at --show-toplevel outside a work tree.
  normalise_line_ends_in_place(probe.out);
  const std::vector<std::string_view> lines = split_lines(probe.out);
  if (lines.size() < 3 || lines[0].empty()) {
    // Not a repository; watched so that one made here later is noticed. A repository git
    // refused (a broken config, another owner) is asked again every time.
    for (fs::path p = folder_path; !p.empty(); p = p.parent_path()) {
      state->watched_files.push_back(utf8_string(p / ".git"));
      if (p == p.parent_path()) break;
    }
    state->cacheable = !natural;
    state->stamp = stamp_of(*state);
    return state;
  }
  state->in_repository = true;
  const fs::path git_dir = utf8_path(lines[0]);
  const fs::path common_dir = utf8_path(lines[1]);
  state->git_dir = utf8_string(git_dir);
  state->common_dir = utf8_string(common_dir);
  const bool inside = lines[2] == "true";
  std::optional<fs::path> top;
  if (inside && lines.size() >= 4) {
    top = utf8_path(lines[3]);
    // Spelled as the folder was given where that names the same folder.
    const std::string cdup = lines.size() >= 5 ? std::string(lines[4]) : "";
    const fs::path spelled = utf8_path(absolute_folder(utf8_string(folder_path / utf8_path(cdup))));
    std::error_code ec;
    if (fs::equivalent(spelled, *top, ec)) top = spelled;
  }

  RunResult listing = run_git_unguarded({"config", "--list", "--show-origin", "--show-scope", "-z"}, folder);
  if (!listing.success) state->cacheable = false;  // git refuses the config: every run fails alike
  const std::vector<ConfigEntry> entries =
      parse_config_listing(listing.out, utf8_string(inside && top ? *top : folder_path));

  // The hooks folder git would use, and whether the repository chose it.
  std::optional<ConfigEntry> hooks_path;
  for (const auto& e : entries)
    if (e.key == "core.hookspath" && e.value) hooks_path = e;
  std::vector<HookFile> hooks;
  state->watched_folders.push_back(utf8_string(common_dir / "hooks"));
  if (!hooks_path) {
    hooks = executable_hooks(utf8_string(common_dir / "hooks"));
  } else if (hooks_path->scope == "local" || hooks_path->scope == "worktree") {
    fs::path folder_of_hooks = expand_home(*hooks_path->value);
    if (folder_of_hooks.is_relative()) folder_of_hooks = (top ? *top : git_dir) / folder_of_hooks;
    hooks = executable_hooks(utf8_string(folder_of_hooks));
    state->watched_folders.push_back(utf8_string(folder_of_hooks));
  }
  TrustAssessment assessment = assess_repository(entries, hooks);
  state->reasons = std::move(assessment.reasons);

  // A work tree the repository moves outside the folder that holds its .git entry.
  bool outside = false;
  for (const auto& e : entries) {
    if (e.key != "core.worktree" || !e.value || (e.scope != "local" && e.scope != "worktree")) continue;
    fs::path work_tree = expand_home(*e.value);
    if (work_tree.is_relative()) work_tree = git_dir / work_tree;
    outside = natural && !is_within(work_tree.lexically_normal(), *natural);
    if (outside) state->reasons.push_back({e.origin, e.key, *e.value});
  }

  state->trust_key = utf8_string(real_path(natural ? *natural : git_dir));
  state->trusted = remembered_decision(state->trust_key).value_or(state->reasons.empty());
  if (!state->trusted) {
    state->remote_programs = assessment.remote_programs;
    state->env = config_environment(assessment.overrides);
    state->env.insert(state->env.end(), assessment.env.begin(), assessment.env.end());
  }
  if (outside) {
    // git finds such a repository only from the folder that holds its .git entry. Untrusted,
    // it takes the work tree from GIT_WORK_TREE before core.worktree.
    state->top_level = utf8_string(*natural);
    if (!state->trusted) state->confinement.emplace_back("GIT_WORK_TREE", utf8_string(*natural));
  } else if (top) {
    state->top_level = utf8_string(*top);
  }

  // What the answer depends on.
  auto& files = state->watched_files;
  if (natural) files.push_back(utf8_string(*natural / ".git"));
  files.push_back(utf8_string(git_dir / "HEAD"));
  files.push_back(utf8_string(git_dir / "config.worktree"));
  files.push_back(utf8_string(common_dir / "config"));
  for (const auto& e : entries) {
    const bool from_file = !e.origin.empty() && utf8_path(e.origin).is_absolute();
    if (from_file) files.push_back(e.origin);
    const bool include = e.key == "include.path" || (e.key.starts_with("includeif.") && e.key.ends_with(".path"));
    if (include && e.value && from_file) {
      fs::path target = expand_home(*e.value);
      if (target.is_relative()) target = utf8_path(e.origin).parent_path() / target;
      files.push_back(utf8_string(target.lexically_normal()));
    }
  }
  for (auto& file : user_config_files()) files.push_back(std::move(file));
  if (auto settings = settings_file()) files.push_back(std::move(*settings));
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  state->stamp = stamp_of(*state);
  return state;
}

std::mutex cache_mutex;
std::unordered_map<std::string, std::shared_ptr<RepositoryState>>& cache() {
  static std::unordered_map<std::string, std::shared_ptr<RepositoryState>> states;
  return states;
}

std::shared_ptr<RepositoryState> state_for(const std::string& folder) {
  std::shared_ptr<RepositoryState> state;
  {
    std::lock_guard<std::mutex> lock(cache_mutex);
    if (auto it = cache().find(folder); it != cache().end()) state = it->second;
  }
  if (state && state->stamp == stamp_of(*state)) return state;
  state = examine(folder);
  if (state->cacheable) {
    std::lock_guard<std::mutex> lock(cache_mutex);
    if (cache().size() > 512) cache().clear();
    cache()[folder] = state;
  }
  return state;
}

}  // namespace

GitRunSetting git_run_setting(const std::optional<std::string>& cwd, const std::string& subcommand) {
  std::error_code ec;
  const std::string folder = absolute_folder(cwd ? *cwd : utf8_string(fs::current_path(ec)));
  const std::shared_ptr<RepositoryState> state = state_for(folder);
  GitRunSetting setting{cwd, state->env, std::nullopt};
  if (cwd && state->top_level) setting.cwd = state->top_level;
  // clone and init make a new repository, which must not take this one's work tree.
  const bool uses_work_tree = subcommand != "clone" && subcommand != "init";
  if (cwd && uses_work_tree) setting.env.insert(setting.env.end(), state->confinement.begin(), state->confinement.end());
  static const std::vector<std::string> kTalksToRemotes = {"fetch", "pull", "push", "ls-remote", "remote", "submodule"};
  if (!state->remote_programs.empty() &&
      std::find(kTalksToRemotes.begin(), kTalksToRemotes.end(), subcommand) != kTalksToRemotes.end())
    setting.refusal = "This repository's own configuration names the program to start for its remote (" +
                      state->remote_programs.front() +
                      "). It stays off until you trust the repository, so Quorvel does not contact its remotes now.";
  return setting;
}

std::optional<std::string> repository_settings_stamp(const std::string& folder) {
  const std::shared_ptr<RepositoryState> state = state_for(absolute_folder(folder));
  if (!state->in_repository || !state->cacheable) return std::nullopt;
  return state->stamp;
}

std::string repository_top_level(const std::string& folder) {
  return state_for(absolute_folder(folder))->top_level.value_or(folder);
}

RepositoryDirs repository_dirs(const std::string& folder) {
  const std::shared_ptr<RepositoryState> state = state_for(absolute_folder(folder));
  return {state->git_dir, state->common_dir};
}

void forget_repository_states() {
  std::lock_guard<std::mutex> lock(cache_mutex);
  cache().clear();
}

RepositoryTrust repository_trust(const std::string& folder) {
  const std::shared_ptr<RepositoryState> state = state_for(absolute_folder(folder));
  return {state->trusted, state->reasons};
}

OpResult remember_repository_trust(const std::string& folder, bool trusted) {
  const std::shared_ptr<RepositoryState> state = state_for(absolute_folder(folder));
  if (!state->in_repository) return {false, "\"" + folder + "\" is not inside a Git repository."};
  const OpResult saved = SettingsManager::remember_repository_trust_decision(state->trust_key, trusted);
  forget_repository_states();
  if (!saved.ok) return {false, "The decision could not be saved: " + saved.message};
  return {true, ""};
}
