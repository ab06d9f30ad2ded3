// What a repository would run: the configuration keys that name a program git starts by itself,
// the executable hooks, and the overrides that switch each of them off while the user's own
// configuration stays in force. The guard that applies them is in repository_guard.cpp.
//
// How each key is switched off (checked against git's sources and, for each, a test that a
// marker program does not run):
// - filter.<d>.clean/smudge/process "" : git treats an empty filter command as no filter; .required
//   is set to false too, or a required filter without a command would stop the checkout.
// - diff.<d>.textconv "cat"             : an empty one fails every diff of the file; cat keeps it.
// - diff.external, diff.<d>.command ""  : git reports it cannot run the program instead of
//   running it; hiding the change (a program that prints nothing) would be worse. Quorvel's own
//   diffs pass --no-ext-diff and never meet them.
// - merge.<d>.driver                    : git's own three-way text merge, through git merge-file,
//   which is what git does for a file with no driver.
// - mergetool.<t>.cmd/path, difftool.<t>.cmd/path "" : a tool of the repository's own is "not
//   available" to git mergetool / difftool, and a known tool is looked for on the search path.
// - core.alternateRefsCommand "true"    : no alternate refs advertised (an empty one is an error).
// - core.editor, sequence.editor ":"    : git's "no editor", the message or plan kept as it is.
// - core.pager "cat", pager.<cmd> false : no pager (Quorvel never has a terminal for one anyway).
// - interactive.diffFilter "cat"        : the diff as git made it.
// - core.sshCommand "ssh", gpg programs their defaults.
// - remote.<n>.uploadpack/receivepack   : git keeps the first value it reads (the repository's),
//   and `fetch --all` does not pass --upload-pack on to the fetch of each remote, so commands
//   that talk to remotes are refused with a sentence that says why (no value is added: git would
//   only complain about it on every run), and no other run may fetch (a partial clone's lazy
//   fetch): GIT_ALLOW_PROTOCOL in the guard.
// - core.askPass                        : SSH_ASKPASS from our environment, as git would use.
// - gpg.ssh.defaultKeyCommand ""        : no key command; signing asks for user.signingKey.
// - credential helpers                  : an empty helper empties the list, then the user's own
//   helpers are added again in their order.
// - core.gitProxy                       : configuration cannot undo it (the first match wins and
//   ours comes last), so GIT_PROXY_COMMAND is set, to the user's catch-all proxy or to nothing.
// - remote.<n>.vcs ""                   : the remote fails instead of starting a helper.
// - submodule.<n>.update "!cmd"         : "none".
// - ext:: addresses (remotes, url.<base>.insteadOf, protocol.ext.allow, protocol.allow=always):
//   protocol.ext.allow=never.
// - hooks                               : core.hooksPath to the user's own hooks folder if they
//   set an absolute one, otherwise /dev/null, where no hook can exist (a relative one resolves
//   into each repository, to hooks the repository brings, which are reasons then).
// - connection keys (http.* proxy, resolve, TLS, extra header, cookie keys and their
//   http.<url>.* forms, url.<base>.insteadOf/pushInsteadOf, remote.<n>.proxy, credential.* but the
//   helpers): a later value cannot undo most of them (a per-address key outranks any plain one,
//   an address rewrite keeps its first longest match), so commands that talk to remotes are
//   refused, and no other run may contact a remote (GIT_ALLOW_PROTOCOL, in the guard).
// - submodule.recurse false                : writes do not go into submodules by themselves.
// - core.fsmonitor false; lfs.customtransfer.<n>.path and lfs.extension.<n>.clean/smudge "".

#include "repository_trust.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "git_engine.hpp"
#include "paths.hpp"
#include "repository_state.hpp"
#include "settings_platform.hpp"
#include "text.hpp"

namespace fs = std::filesystem;

namespace {

struct KeyParts {
  std::string_view section;
  std::optional<std::string_view> subsection;
  std::string_view name;
};

KeyParts split_key(std::string_view key) {
  const size_t first = key.find('.');
  const size_t last = key.rfind('.');
  if (first == std::string_view::npos) return {key, std::nullopt, ""};
  if (first == last) return {key.substr(0, first), std::nullopt, key.substr(last + 1)};
  return {key.substr(0, first), key.substr(first + 1, last - first - 1), key.substr(last + 1)};
}

bool user_scope(const std::string& scope) { return scope == "system" || scope == "global" || scope == "command"; }
bool repository_scope(const std::string& scope) { return scope == "local" || scope == "worktree"; }

bool is_boolean(const std::optional<std::string>& value) {
  if (!value) return true;
  const std::string v = to_lower_ascii(trim_view(*value));
  static const std::set<std::string> kWords = {"", "true", "false", "yes", "no", "on", "off"};
  if (kWords.count(v)) return true;
  std::string_view digits = v;
  if (digits.starts_with('-')) digits.remove_prefix(1);
  return !digits.empty() && is_all_digits(digits);
}

enum class Handling {
  Override,          // the key is set again, to the user's own value or to `off`
  CredentialHelper,  // the helper list is emptied and the user's helpers added again
  GitProxy,          // GIT_PROXY_COMMAND
  ExtProtocol,       // covered by protocol.ext.allow=never
  Connection,        // where a connection goes, what it trusts or sends: remote commands refused
};

struct ProgramKey {
  Handling handling;
  std::string off;
};

// Configuration that changes where git connects, what it trusts there or what it sends: a
// received repository could send the user's stored password to another server (curloptResolve
// with sslVerify off), read or replace a file of theirs (cookieFile with saveCookies), or rewrite
// a remote's address. Most of them cannot be undone by a later value (an address rewrite keeps
// the first longest match, a per-address http.<url>.* wins over any plain http.* value), so
// while the repository is untrusted no command that talks to a remote runs, and no other run
// may contact one (GIT_ALLOW_PROTOCOL in the guard).
bool connection_key(const KeyParts& k) {
  if (k.section == "http") {
    static const std::set<std::string_view> kNames = {
        "curloptresolve", "proxy", "proxyauthmethod", "sslverify", "sslcainfo", "sslcapath", "sslcert", "sslkey",
        "extraheader", "cookiefile", "savecookies", "followredirects", "emptyauth", "sslbackend", "pinnedpubkey"};
    return kNames.count(k.name) > 0;
  }
  if (k.section == "remote" && k.subsection) return k.name == "proxy" || k.name == "proxyauthmethod";
  // Every credential.* key but the helpers, which are switched off one by one.
  return k.section == "credential" && k.name != "helper";
}

std::string default_gpg_program(std::string_view format) {
  if (format == "x509") return "gpgsm";
  if (format == "ssh") return "ssh-keygen";
  return "gpg";
}

// The program `key = value` names, if git would start one by itself.
std::optional<ProgramKey> program_key(const std::string& key, const std::optional<std::string>& value) {
  const KeyParts k = split_key(key);
  const auto sub = k.subsection;
  const auto is = [&](std::string_view section, std::string_view name) { return k.section == section && k.name == name; };
  const auto override_with = [](std::string off) { return ProgramKey{Handling::Override, std::move(off)}; };
  const std::string text = value.value_or("");

  if (!sub) {
    if (is("core", "fsmonitor")) return is_boolean(value) ? std::nullopt : std::optional(override_with("false"));
    if (is("core", "sshcommand")) return override_with("ssh");
    if (is("core", "askpass")) return override_with(environment_text("SSH_ASKPASS").value_or(""));
    if (is("core", "editor") || is("sequence", "editor")) return override_with(":");
    if (is("core", "pager")) return override_with("cat");
    if (is("core", "alternaterefscommand")) return override_with("true");
    if (is("core", "gitproxy")) return ProgramKey{Handling::GitProxy, ""};
    if (is("diff", "external")) return override_with("");
    if (is("gpg", "program")) return override_with("gpg");
    if (is("interactive", "difffilter")) return override_with("cat");
    if (is("credential", "helper")) return ProgramKey{Handling::CredentialHelper, ""};
    if (k.section == "pager") return is_boolean(value) ? std::nullopt : std::optional(override_with("false"));
    if (connection_key(k)) return ProgramKey{Handling::Connection, ""};
    if (is("protocol", "allow")) return to_lower_ascii(trim_view(text)) == "always"
                                            ? std::optional(ProgramKey{Handling::ExtProtocol, ""})
                                            : std::nullopt;
    return std::nullopt;
  }
  if (connection_key(k)) return ProgramKey{Handling::Connection, ""};
  if (k.section == "diff" && k.name == "command") return override_with("");
  if (k.section == "diff" && k.name == "textconv") return override_with("cat");
  if ((k.section == "mergetool" || k.section == "difftool") && (k.name == "cmd" || k.name == "path"))
    return override_with("");
  if (is("merge", "driver")) return override_with("git merge-file -L ours -L base -L theirs --marker-size=%L %A %O %B");
  if (k.section == "filter" && (k.name == "clean" || k.name == "smudge" || k.name == "process"))
    return override_with("");
  if (is("gpg", "program")) return override_with(default_gpg_program(*sub));
  if (is("gpg", "defaultkeycommand") && *sub == "ssh") return override_with("");
  if (is("credential", "helper")) return ProgramKey{Handling::CredentialHelper, ""};
  if (is("remote", "uploadpack")) return override_with("git-upload-pack");
  if (is("remote", "receivepack")) return override_with("git-receive-pack");
  if (is("remote", "vcs")) return override_with("");
  if (k.section == "remote" && (k.name == "url" || k.name == "pushurl"))
    return starts_with(trim_view(text), "ext::") ? std::optional(ProgramKey{Handling::ExtProtocol, ""}) : std::nullopt;
  if (k.section == "url" && (k.name == "insteadof" || k.name == "pushinsteadof"))
    return ProgramKey{Handling::Connection, ""};
  if (is("protocol", "allow") && *sub == "ext")
    return to_lower_ascii(trim_view(text)) != "never" ? std::optional(ProgramKey{Handling::ExtProtocol, ""})
                                                      : std::nullopt;
  if (is("submodule", "update"))
    return starts_with(trim_view(text), "!") ? std::optional(override_with("none")) : std::nullopt;
  if (k.section == "lfs" && ((sub->starts_with("customtransfer.") && k.name == "path") ||
                             (sub->starts_with("extension.") && (k.name == "clean" || k.name == "smudge"))))
    return override_with("");
  return std::nullopt;
}

// The last value the user's own configuration gives `key`.
std::optional<std::string> user_value(const std::vector<ConfigEntry>& entries, const std::string& key) {
  std::optional<std::string> found;
  for (const auto& e : entries)
    if (user_scope(e.scope) && e.key == key && e.value) found = e.value;
  return found;
}

bool key_is_remote_program(const std::string& key) {
  const KeyParts k = split_key(key);
  return k.section == "remote" && (k.name == "uploadpack" || k.name == "receivepack");
}

bool is_credential_helper_key(const std::string& key) {
  const KeyParts k = split_key(key);
  return k.section == "credential" && k.name == "helper";
}

// The proxy git would use from the user's own configuration for every host: the first
// core.gitProxy without a "for" part ("none" meaning no proxy).
std::string user_catch_all_proxy(const std::vector<ConfigEntry>& entries) {
  for (const auto& e : entries) {
    if (!user_scope(e.scope) || e.key != "core.gitproxy" || !e.value) continue;
    if (e.value->find(" for ") != std::string::npos) continue;
    return trim(*e.value) == "none" ? "" : *e.value;
  }
  return "";
}

}  // namespace

std::vector<ConfigEntry> parse_config_listing(std::string_view listing, const std::string& origin_base) {
  std::vector<ConfigEntry> entries;
  const std::string_view nul("\0", 1);
  std::vector<std::string_view> fields = split(listing, nul);
  if (!fields.empty() && fields.back().empty()) fields.pop_back();
  for (size_t i = 0; i + 2 < fields.size(); i += 3) {
    ConfigEntry e;
    e.scope = std::string(fields[i]);
    std::string_view origin = fields[i + 1];
    if (origin.starts_with("file:")) {
      fs::path file = utf8_path(origin.substr(5));
      if (file.is_relative()) file = utf8_path(origin_base) / file;
      e.origin = utf8_string(file.lexically_normal());
    } else {
      e.origin = std::string(origin);
    }
    const std::string_view key_value = fields[i + 2];
    const size_t nl = key_value.find('\n');
    e.key = std::string(key_value.substr(0, nl));
    if (nl != std::string_view::npos) e.value = std::string(key_value.substr(nl + 1));
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<HookFile> executable_hooks(const std::string& folder) {
  std::vector<HookFile> hooks;
  std::error_code ec;
  fs::directory_iterator it(utf8_path(folder), ec);
  if (ec) return hooks;
  for (const auto& entry : it) {
    const std::string name = utf8_string(entry.path().filename());
    if (name.ends_with(".sample")) continue;
    const fs::file_status status = fs::status(entry.path(), ec);  // a link counts as what it points at
    if (ec || !fs::is_regular_file(status)) continue;
#ifndef _WIN32
    // Git for Windows runs a hook whatever its mode; elsewhere only an executable one runs.
    using fs::perms;
    if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) == perms::none) continue;
#endif
    hooks.push_back({utf8_string(entry.path()), name});
  }
  std::sort(hooks.begin(), hooks.end(), [](const HookFile& a, const HookFile& b) { return a.name < b.name; });
  return hooks;
}

TrustAssessment assess_repository(const std::vector<ConfigEntry>& entries, const std::vector<HookFile>& hooks) {
  TrustAssessment a;
  std::vector<std::pair<std::string, std::string>> overridden;  // (key, off) in the order first set
  bool credential_helpers = false, git_proxy = false;
  for (const auto& e : entries) {
    if (!repository_scope(e.scope)) continue;
    const std::optional<ProgramKey> program = program_key(e.key, e.value);
    if (!program) continue;
    a.reasons.push_back({e.origin, e.key, e.value.value_or(""), false, ""});
    switch (program->handling) {
      case Handling::Override:
        // A second value would only make git complain on every run ("more than one uploadpack
        // given"): the commands that would start it are refused instead.
        if (key_is_remote_program(e.key)) {
          a.remote_programs.push_back(e.key);
          break;
        }
        if (std::none_of(overridden.begin(), overridden.end(), [&](const auto& o) { return o.first == e.key; }))
          overridden.emplace_back(e.key, program->off);
        break;
      case Handling::CredentialHelper: credential_helpers = true; break;
      case Handling::GitProxy: git_proxy = true; break;
      case Handling::ExtProtocol: break;
      case Handling::Connection: a.connection_keys.push_back(e.key); break;
    }
  }
  for (const auto& hook : hooks) a.reasons.push_back({hook.path, "hook", hook.name, false, ""});

  // Always part of the overrides: they cost nothing when nothing would run.
  // The user's own hooks folder, unless it is relative: that resolves into the repository.
  std::string hooks_folder = user_value(entries, "core.hookspath").value_or("/dev/null");
  if (!utf8_path(hooks_folder).is_absolute() && !hooks_folder.starts_with("~")) hooks_folder = "/dev/null";
  a.overrides.emplace_back("core.hooksPath", hooks_folder);
  // Writes do not go into submodules on their own (a submodule's core.worktree may point
  // anywhere); the user's own choice stays.
  a.overrides.emplace_back("submodule.recurse", user_value(entries, "submodule.recurse").value_or("false"));
  // A repository git enters that the guard has not read (beyond its limit) runs no monitor.
  a.overrides.emplace_back("core.fsmonitor", user_value(entries, "core.fsmonitor").value_or("false"));
  a.overrides.emplace_back("protocol.ext.allow", "never");

  std::set<std::string> blanked_filters;
  for (const auto& [key, off] : overridden) {
    std::optional<std::string> value = user_value(entries, key);
    const KeyParts k = split_key(key);
    if (!value) {
      value = off;
      if (k.section == "filter" && value->empty()) blanked_filters.insert(std::string(*k.subsection));
    }
    a.overrides.emplace_back(key, *value);
  }
  for (const auto& driver : blanked_filters) a.overrides.emplace_back("filter." + driver + ".required", "false");

  if (credential_helpers) {
    a.overrides.emplace_back("credential.helper", "");
    for (const auto& e : entries)
      if (user_scope(e.scope) && is_credential_helper_key(e.key) && e.value) a.overrides.emplace_back(e.key, *e.value);
  }
  if (git_proxy && !environment_text("GIT_PROXY_COMMAND"))
    a.env.emplace_back("GIT_PROXY_COMMAND", user_catch_all_proxy(entries));
  return a;
}

const std::vector<std::string>& repository_locating_variables() {
  static const std::vector<std::string> kNames = {
      "GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES",
      "GIT_COMMON_DIR", "GIT_NAMESPACE", "GIT_CEILING_DIRECTORIES", "GIT_DISCOVERY_ACROSS_FILESYSTEM", "GIT_PREFIX",
      "GIT_SUPER_PREFIX", "GIT_INTERNAL_SUPER_PREFIX", "GIT_SHALLOW_FILE", "GIT_GRAFT_FILE", "GIT_REPLACE_REF_BASE",
      "GIT_NO_REPLACE_OBJECTS", "GIT_IMPLICIT_WORK_TREE", "GIT_QUARANTINE_PATH"};
  return kNames;
}

RepositoryTrust GitEngine::get_repository_trust(const std::string& path) { return repository_trust(path); }

OpResult GitEngine::set_repository_trust(const std::string& path, bool trusted,
                                         const std::optional<std::vector<std::string>>& shown) {
  // The user trusts what they were shown: a program the repository names since then (a hook
  // written while the dialog was open) is not trusted along with it.
  if (trusted && shown) {
    const std::set<std::string> seen(shown->begin(), shown->end());
    for (const auto& reason : repository_trust(path).reasons)
      if (!seen.count(reason.key + " " + reason.value))
        return {false, "The repository names something it did not name when you looked: " + reason.key + " " + reason.value +
                           " (" + reason.origin + "). Nothing was trusted; look at it again."};
  }
  return remember_repository_trust(path, trusted);
}

// What git's own lazy fetch does for a missing object (a fetch of exactly those objects from
// the promisor remote), for every object the current commit's tree lacks, asked for once by
// the user. It is a command that talks to a remote, so the guard refuses it where the
// repository's configuration would choose the program or the connection.
OpResult GitEngine::fetch_missing_objects(const std::string& path) {
  const RunResult remote = run_git({"config", "--get-regexp", "^remote\\..*\\.promisor$"}, path);
  std::string promisor;
  for (std::string_view line : split_lines(remote.out)) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || to_lower_ascii(trim_view(line.substr(space + 1))) == "false") continue;
    std::string_view key = line.substr(0, space);
    key.remove_prefix(7);                          // remote.
    key.remove_suffix(std::string_view(".promisor").size());
    promisor = std::string(key);
    break;
  }
  if (promisor.empty()) return {false, "This repository is not a partial clone: it has no remote to fetch missing contents from."};
  // --missing=print lists what is missing without trying to fetch it.
  const RunResult listed = run_git({"rev-list", "--objects", "--missing=print", "HEAD"}, path);
  if (!listed.success) return op_result_explained(listed);
  std::string wanted;
  for (std::string_view line : split_lines(listed.out))
    if (line.starts_with('?')) wanted += std::string(line.substr(1)) + "\n";
  if (wanted.empty()) return {true, "Nothing is missing."};
  const RunResult fetched = run_git({"-c", "fetch.negotiationAlgorithm=noop", "fetch", "--no-tags", "--no-write-fetch-head",
                                     "--recurse-submodules=no", "--filter=blob:none", "--stdin", "--end-of-options", promisor},
                                    path, wanted);
  if (fetched.success) forget_repository_states();
  return op_result_with_outcome(path, fetched);
}
