#pragma once
// Which programs a repository would have git run, and the guard every git run passes through.
//
// A repository's own configuration (its config and config.worktree files and whatever they
// include) can name programs git runs on its own: an fsmonitor on every status, filters and diff
// drivers on reads, hooks, ssh and proxy commands on writes. A folder received from someone else
// must run none of them until the user says they trust it. Until then every git run for it gets
// configuration overrides that switch each such program off, while the user's own global and
// system configuration stays in force. A repository whose configuration names no program, or
// that the user trusted, or that Quorvel cloned itself, runs git exactly as git would.
//
// The same guard resolves a folder inside a work tree to the work tree's top level, so every
// operation acts on the repository whichever of its folders it was given, and keeps a work tree
// that core.worktree moves outside the opened folder inside it until the user trusts it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records.hpp"
#include "run_git.hpp"

// One entry of `git config --list --show-scope --show-origin -z`.
struct ConfigEntry {
  std::string scope;                 // "system", "global", "local", "worktree", "command"
  std::string origin;                // the file, absolute; or git's own text ("command line:")
  std::string key;                   // section and name in lower case, subsection as written
  std::optional<std::string> value;  // nullopt for a key written without "="
};

// Parses that listing; relative file origins are made absolute against `origin_base` (the
// folder git ran in after finding the repository).
std::vector<ConfigEntry> parse_config_listing(std::string_view listing, const std::string& origin_base);

// An executable file in a repository's hooks folder.
struct HookFile {
  std::string path;
  std::string name;
};

// What a repository would run, and how to stop it.
struct TrustAssessment {
  std::vector<TrustReason> reasons;
  // Configuration to add after every configuration file while the repository is untrusted, in
  // this order (git reads it as command-line configuration, which comes last).
  std::vector<std::pair<std::string, std::string>> overrides;
  // Environment changes for the keys configuration cannot undo (core.gitProxy).
  std::vector<EnvOverride> env;
  // remote.<n>.uploadpack / receivepack: git takes the first value it reads, which is the
  // repository's, so nothing later undoes them; commands that talk to remotes are refused.
  std::vector<std::string> remote_programs;
  // Keys that change where git connects or what it sends: commands that talk to remotes are
  // refused for them too.
  std::vector<std::string> connection_keys;
};

// Judges a repository from its configuration listing and the executable files of its hooks
// folder. The user's own values (system, global, command-line scope) are kept wherever a
// repository value is switched off.
TrustAssessment assess_repository(const std::vector<ConfigEntry>& entries, const std::vector<HookFile>& hooks);

// The executable files in a hooks folder, sample hooks left out.
std::vector<HookFile> executable_hooks(const std::string& folder);

// How a git run for a folder is set up.
struct GitRunSetting {
  std::optional<std::string> cwd;
  std::vector<EnvOverride> env;
  std::optional<std::string> refusal;  // the run must not start, for this reason
  // A read in an untrusted partial clone: whether git tried to fetch a missing object is
  // watched (note_missing_objects), so the answer can say so.
  bool watch_lazy_fetch = false;
  std::string trust_key;
};

// A read in the repository kept under `trust_key` needed an object git could not fetch while
// the repository is untrusted; the trust answer says so until the user decides.
void note_missing_objects(const std::string& trust_key);

// The environment variables that tell git where a repository, its index or its objects are:
// set in Quorvel's own environment (started from a hook, a shell inside another repository),
// they would send every git run to that repository. No git run gets them.
const std::vector<std::string>& repository_locating_variables();

// The folder git runs in (the work tree's top level when `cwd` is inside one) and the
// environment that neutralises an untrusted repository. Answered from a cache that is checked
// against the modification state of every file the answer depends on, so an unchanged
// repository costs no extra git run. Without `cwd` git runs in our own folder, which is judged
// the same way but not changed. `subcommand` is the git command the run starts.
GitRunSetting git_run_setting(const std::optional<std::string>& cwd, const std::string& subcommand);

// The top level of the work tree `folder` is in, spelled as the folder was (not through
// symbolic links); the folder itself, absolute, when it is not inside a work tree.
std::string repository_top_level(const std::string& folder);

// A text that changes whenever anything the guard's answer for `folder` depends on changes:
// the repository's config files and their includes, its HEAD and .git entry, its hooks, the
// user's config files, the settings file and the environment that chooses them. Nothing when
// `folder` is not in a repository or git refuses its config (no answer is kept then).
std::optional<std::string> repository_settings_stamp(const std::string& folder);

// Forgets every cached answer (after the user's decision changed).
void forget_repository_states();

// Remembers the user's decision for the repository `folder` is in. Throws nothing.
OpResult remember_repository_trust(const std::string& folder, bool trusted);
RepositoryTrust repository_trust(const std::string& folder);
