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
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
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
  bool trusted_by_user = false;          // a decision of the user's, not a repository naming nothing
  std::optional<std::string> user_ignore_submodules;  // the user's own diff.ignoreSubmodules
  std::vector<TrustReason> reasons;
  std::vector<EnvOverride> env;          // for every git run while untrusted
  std::vector<std::pair<std::string, std::string>> overrides;  // the configuration part of env
  std::vector<EnvOverride> extra_env;                          // and the rest
  std::vector<EnvOverride> confinement;  // for runs that use the work tree while untrusted
  std::vector<std::string> remote_programs;  // keys that keep remote commands from running
  std::vector<std::string> connection_keys;  // the same, for keys that change where git connects
  bool partial_clone = false;                // git would fetch missing objects during reads
  bool refused_by_git = false;               // git refuses it (another user's repository)
  std::string identity;                      // of the repository's own folder (see identity_of)
  std::vector<std::string> fingerprints;     // of each reason, in order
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
  // The inode too: a folder replaced by another (a received repository unpacked where a
  // trusted one was) has the same mode and may have the same times.
  std::snprintf(text, sizeof text, "%o|%llx:%llx|", static_cast<unsigned>(st.st_mode),
                static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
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
RunResult run_git_unguarded(const std::vector<std::string>& args, const std::string& cwd, bool keep_bytes = false,
                            const std::vector<EnvOverride>& env = {}) {
  std::vector<std::string> argv = {"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<EnvOverride> all = env;
  for (const auto& name : repository_locating_variables())
    if (std::none_of(env.begin(), env.end(), [&](const EnvOverride& e) { return e.first == name; }))
      all.emplace_back(name, std::nullopt);
  all.emplace_back("GIT_ALLOW_PROTOCOL", "");
  ProcessOutput p = run_process_unguarded(argv, cwd, std::nullopt, all);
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

std::optional<Json> remembered_decision(const std::string& key) {
  return SettingsManager::repository_trust_decision(key);
}

std::optional<std::string> settings_file() {
  Result<std::string> path = get_settings_path();
  if (!path) return std::nullopt;
  return std::move(path).value();
}

// SHA-256, for the contents of hooks in the user's decision: whoever writes a hook chooses its
// bytes, so a checksum that can be matched on purpose would let a changed hook pass as seen.
std::string sha256_hex(std::string_view data) {
  static const uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
      0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
      0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
      0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
      0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
      0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
      0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string message(data);
  const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  message += static_cast<char>(0x80);
  while (message.size() % 64 != 56) message += '\0';
  for (int i = 7; i >= 0; --i) message += static_cast<char>((bits >> (i * 8)) & 0xff);
  const auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (size_t block = 0; block < message.size(); block += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      const auto* b = reinterpret_cast<const unsigned char*>(message.data() + block + i * 4);
      w[i] = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
  char hex[65];
  for (int i = 0; i < 8; ++i) std::snprintf(hex + i * 8, 9, "%08x", h[i]);
  return std::string(hex, 64);
}

std::string file_contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Which repository stands in a folder, beyond its path: the device and inode of its git
// directory, so a folder that was removed and replaced (or a repository unpacked where Quorvel
// once cloned) is not taken for the one the user decided about.
std::string identity_of(const fs::path& git_dir) {
#ifndef _WIN32
  struct stat st {};
  if (::stat(git_dir.c_str(), &st) != 0) return "";
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
#else
  return utf8_string(real_path(git_dir));
#endif
}

// What the user sees of a reason and what would make it another program: the key and the
// command; a hook's name and contents; and the repository inside that names it.
std::string fingerprint_of(const TrustReason& reason, const std::string& top) {
  std::string where = reason.repository;
  if (!top.empty() && where.starts_with(top)) where = where.substr(top.size());
  if (reason.key == "hook") return "hook\x1f" + where + "\x1f" + reason.value + "\x1f" + sha256_hex(file_contents(utf8_path(reason.origin)));
  return reason.key + "\x1f" + where + "\x1f" + reason.value;
}

// The hooks folder git would use for a repository, and whether its programs count as the
// repository's: its own core.hooksPath, or the user's when that is relative (it then resolves
// into each repository, to files the repository brings); the default folder otherwise.
struct HooksFolder {
  std::optional<fs::path> folder;  // nullopt: the user's own absolute folder
};

HooksFolder hooks_folder_of(const std::vector<ConfigEntry>& entries, const fs::path& common_dir,
                            const std::optional<fs::path>& work_tree, const fs::path& git_dir) {
  std::optional<ConfigEntry> hooks_path;
  for (const auto& e : entries)
    if (e.key == "core.hookspath" && e.value) hooks_path = e;
  if (!hooks_path) return {common_dir / "hooks"};
  fs::path folder = expand_home(*hooks_path->value);
  const bool repository = hooks_path->scope == "local" || hooks_path->scope == "worktree";
  if (!repository && folder.is_absolute()) return {std::nullopt};
  if (folder.is_relative()) folder = (work_tree ? *work_tree : git_dir) / folder;
  return {folder.lexically_normal()};
}

// A repository git enters on the opened one's behalf: a submodule (its git directory under
// modules/) or an embedded repository (a gitlink whose folder holds a .git of its own).
struct InnerRepository {
  fs::path git_dir;
  std::optional<fs::path> work_tree;
};

constexpr size_t kMostInnerRepositories = 64;

void find_module_git_dirs(const fs::path& folder, int depth, std::vector<InnerRepository>& found,
                          std::vector<std::string>& watched_folders) {
  std::error_code ec;
  if (depth > 8 || !fs::is_directory(folder, ec)) return;
  watched_folders.push_back(utf8_string(folder));
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (found.size() > kMostInnerRepositories) return;
    std::error_code e2;
    if (!it->is_directory(e2) || it->is_symlink(e2)) continue;
    const fs::path dir = it->path();
    if (fs::is_regular_file(dir / "HEAD", e2) && fs::exists(dir / "config", e2)) {
      found.push_back({dir, std::nullopt});
      find_module_git_dirs(dir / "modules", depth + 1, found, watched_folders);
    } else {
      find_module_git_dirs(dir, depth + 1, found, watched_folders);  // a name with slashes
    }
  }
}

// The git directory a .git entry stands for: the folder itself, or the one a .git file names.
std::optional<fs::path> git_dir_of_entry(const fs::path& dot_git) {
  std::error_code ec;
  if (fs::is_directory(dot_git, ec)) return dot_git;
  if (!fs::is_regular_file(dot_git, ec)) return std::nullopt;
  std::string text = file_contents(dot_git);
  if (!text.starts_with("gitdir:")) return std::nullopt;
  fs::path target = utf8_path(trim(std::string_view(text).substr(7)));
  if (target.is_relative()) target = dot_git.parent_path() / target;
  return target.lexically_normal();
}

// The gitlinks in one repository's index whose folder holds a .git, added to `found` (git enters
// each of them for a status or a diff, and inside each one its own).
void add_gitlinks(const fs::path& work_tree, const fs::path& git_dir, std::vector<InnerRepository>& found,
                  RepositoryState& state) {
  // The guard's own look runs no program of the repository's either.
  RunResult staged = run_git_unguarded(
      {"-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null", "ls-files", "--stage", "-z"},
      utf8_string(work_tree), true, {{"GIT_DIR", utf8_string(git_dir)}, {"GIT_WORK_TREE", utf8_string(work_tree)}});
  state.watched_files.push_back(utf8_string(git_dir / "index"));
  for (std::string_view entry : split(staged.out, std::string_view("\0", 1))) {
    if (!entry.starts_with("160000 ")) continue;
    const size_t tab = entry.find('\t');
    if (tab == std::string_view::npos) continue;
    const fs::path inner_tree = work_tree / utf8_path(entry.substr(tab + 1));
    state.watched_files.push_back(utf8_string(inner_tree / ".git"));
    const std::optional<fs::path> inner_git_dir = git_dir_of_entry(inner_tree / ".git");
    if (!inner_git_dir) continue;
    bool known = false;
    for (auto& inner : found) {
      std::error_code ec;
      if (fs::equivalent(inner.git_dir, *inner_git_dir, ec)) {
        if (!inner.work_tree) inner.work_tree = inner_tree;
        known = true;
      }
    }
    if (!known) found.push_back({*inner_git_dir, inner_tree});
    if (found.size() > kMostInnerRepositories) return;
  }
}

std::vector<InnerRepository> inner_repositories(const fs::path& common_dir, const std::optional<fs::path>& top,
                                                RepositoryState& state) {
  std::vector<InnerRepository> found;
  find_module_git_dirs(common_dir / "modules", 0, found, state.watched_folders);
  if (!top) return found;
  add_gitlinks(*top, utf8_path(state.git_dir), found, state);
  // And the gitlinks inside each checked-out one, as deep as they go (within the limit).
  std::set<std::string> read;
  for (size_t i = 0; i < found.size() && found.size() <= kMostInnerRepositories; ++i) {
    if (!found[i].work_tree) continue;
    if (!read.insert(utf8_string(real_path(found[i].git_dir))).second) continue;
    const InnerRepository inner = found[i];  // add_gitlinks may grow `found`
    add_gitlinks(*inner.work_tree, inner.git_dir, found, state);
  }
  return found;
}

// Adds what an inner repository would run: its own configuration's keys, its hooks. Its
// core.worktree is where git keeps a submodule's files, not a reason.
void examine_inner(const InnerRepository& inner, std::vector<ConfigEntry>& entries, std::vector<HookFile>& hooks,
                   std::vector<std::string>& inner_of_hook, std::vector<std::string>& inner_of_entry,
                   RepositoryState& state) {
  const std::string git_dir = utf8_string(inner.git_dir);
  RunResult listing = run_git_unguarded({"config", "--list", "--show-origin", "--show-scope", "-z"}, git_dir, false,
                                        {{"GIT_DIR", git_dir}});
  if (!listing.success) state.cacheable = false;
  const std::vector<ConfigEntry> own = parse_config_listing(listing.out, git_dir);
  const std::string where = utf8_string(inner.work_tree ? *inner.work_tree : inner.git_dir);
  state.watched_files.push_back(utf8_string(inner.git_dir / "config"));
  for (const auto& e : own) {
    if (e.scope != "local" && e.scope != "worktree") continue;
    if (!e.origin.empty() && utf8_path(e.origin).is_absolute()) state.watched_files.push_back(e.origin);
    const bool include = e.key == "include.path" || (e.key.starts_with("includeif.") && e.key.ends_with(".path"));
    if (include && e.value && utf8_path(e.origin).is_absolute()) {
      fs::path target = expand_home(*e.value);
      if (target.is_relative()) target = utf8_path(e.origin).parent_path() / target;
      state.watched_files.push_back(utf8_string(target.lexically_normal()));
    }
    if (e.key == "core.worktree") continue;
    entries.push_back(e);
    inner_of_entry.push_back(where);
  }
  const HooksFolder folder = hooks_folder_of(own, inner.git_dir, inner.work_tree, inner.git_dir);
  if (folder.folder) {
    state.watched_folders.push_back(utf8_string(*folder.folder));
    for (auto& hook : executable_hooks(utf8_string(*folder.folder))) {
      hooks.push_back(std::move(hook));
      inner_of_hook.push_back(where);
    }
  }
}

// The user's decision applied to what the repository names now: trusted only if the user
// trusted this very repository and it names nothing they have not seen. A decision not to
// trust stays whatever the folder holds.
void apply_decision(RepositoryState& state) {
  const std::optional<Json> decision = remembered_decision(state.trust_key);
  const bool names_something = !state.reasons.empty();
  if (!decision || !decision->is_object()) {
    // Decisions kept before they named the repository and what it ran tell neither: asked again.
    state.trusted = !names_something && !(decision && decision->is_boolean() && !decision->get<bool>());
    if (decision && decision->is_boolean() && decision->get<bool>())
      for (auto& r : state.reasons) r.is_new = true;
    return;
  }
  const bool trusted = decision->value("trusted", false);
  if (!trusted) {
    state.trusted = false;
    return;
  }
  if (decision->value("identity", "") != state.identity) {
    state.trusted = !names_something;
    for (auto& r : state.reasons) r.is_new = true;
    return;
  }
  std::set<std::string> seen;
  if (const auto it = decision->find("seen"); it != decision->end() && it->is_array())
    for (const auto& item : *it)
      if (item.is_string()) seen.insert(item.get<std::string>());
  bool all_seen = true;
  for (size_t i = 0; i < state.reasons.size(); ++i) {
    state.reasons[i].is_new = !seen.count(state.fingerprints[i]);
    all_seen = all_seen && !state.reasons[i].is_new;
  }
  state.trusted = all_seen;
  state.trusted_by_user = all_seen;
}

// git refused the folder although it holds a repository: it belongs to another user, and git
// works with it only where the user's own configuration names it in safe.directory.
bool refused_for_ownership(const std::string& folder) {
  return run_git_unguarded({"-c", "safe.directory=*", "rev-parse", "--git-dir"}, folder).success;
}

std::shared_ptr<RepositoryState> examine(const std::string& folder) {
  auto state = std::make_shared<RepositoryState>();
  const fs::path folder_path = utf8_path(folder);
  std::optional<fs::path> natural = folder_holding_git_entry(folder_path);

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
    std::error_code ec;
    const bool looks_like_one = natural || fs::is_regular_file(folder_path / "HEAD", ec);
    state->cacheable = !looks_like_one;
    if (looks_like_one && refused_for_ownership(folder)) {
      state->refused_by_git = true;
      state->trusted = false;
      state->reasons.push_back({utf8_string(natural ? *natural : folder_path), "safe.directory",
                                "git refuses this repository: it belongs to another user", false, ""});
    }
    state->stamp = stamp_of(*state);
    return state;
  }
  state->in_repository = true;
  const fs::path git_dir = utf8_path(lines[0]);
  const fs::path common_dir = utf8_path(lines[1]);
  state->git_dir = utf8_string(git_dir);
  state->common_dir = utf8_string(common_dir);
  // The .git entry found above stands for this repository only if it is the git directory or
  // a .git file: a folder that is itself a git directory has no work tree of its own.
  if (natural) {
    std::error_code ec;
    const fs::path entry = *natural / ".git";
    if (!fs::equivalent(entry, git_dir, ec) && !fs::is_regular_file(entry, ec)) natural.reset();
  }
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
  std::vector<ConfigEntry> entries = parse_config_listing(listing.out, utf8_string(inside && top ? *top : folder_path));
  for (const auto& e : entries) {
    // A promisor remote (what a clone with --filter sets up) is where git fetches missing objects from.
    const bool promisor = e.key.starts_with("remote.") && e.key.ends_with(".promisor") && e.value &&
                          to_lower_ascii(trim(*e.value)) != "false";
    if ((promisor || e.key == "extensions.partialclone") && (e.scope == "local" || e.scope == "worktree"))
      state->partial_clone = true;
    if (e.key == "diff.ignoresubmodules" && e.value && (e.scope == "global" || e.scope == "system" || e.scope == "command"))
      state->user_ignore_submodules = e.value;
  }

  // A work tree the repository moves outside the folder that holds its .git entry, or any
  // work tree at all for a folder that is itself a git directory.
  bool outside = false;
  std::optional<fs::path> work_tree_from_config;
  for (const auto& e : entries) {
    if (e.key != "core.worktree" || !e.value || (e.scope != "local" && e.scope != "worktree")) continue;
    fs::path work_tree = expand_home(*e.value);
    if (work_tree.is_relative()) work_tree = git_dir / work_tree;
    work_tree_from_config = work_tree.lexically_normal();
    outside = !natural || !is_within(*work_tree_from_config, *natural);
  }

  // The hooks folder git would use, and whether its hooks are the repository's.
  std::vector<HookFile> hooks;
  state->watched_folders.push_back(utf8_string(common_dir / "hooks"));
  const std::optional<fs::path> hooks_work_tree = top ? top : natural;
  const HooksFolder hooks_folder = hooks_folder_of(entries, common_dir, hooks_work_tree, git_dir);
  if (hooks_folder.folder) {
    hooks = executable_hooks(utf8_string(*hooks_folder.folder));
    state->watched_folders.push_back(utf8_string(*hooks_folder.folder));
  }
  std::vector<std::string> inner_of_entry(entries.size()), inner_of_hook(hooks.size());

  // Every repository git enters on this one's behalf is judged with it.
  const std::vector<InnerRepository> inner = inner_repositories(common_dir, top, *state);
  const size_t own_entries = entries.size();
  for (size_t i = 0; i < inner.size() && i < kMostInnerRepositories; ++i)
    examine_inner(inner[i], entries, hooks, inner_of_hook, inner_of_entry, *state);

  TrustAssessment assessment = assess_repository(entries, hooks);
  // Name the inner repository each reason comes from (assess_repository keeps the order of its
  // input: configuration keys first, then hooks).
  {
    size_t entry_index = 0, hook_index = 0;
    std::vector<TrustReason>& reasons = assessment.reasons;
    for (auto& r : reasons) {
      if (r.key == "hook") {
        while (hook_index < hooks.size() && hooks[hook_index].path != r.origin) ++hook_index;
        if (hook_index < hooks.size()) r.repository = inner_of_hook[hook_index++];
      } else {
        while (entry_index < entries.size() &&
               !(entries[entry_index].origin == r.origin && entries[entry_index].key == r.key &&
                 entries[entry_index].value.value_or("") == r.value && (entries[entry_index].scope == "local" ||
                                                                       entries[entry_index].scope == "worktree")))
          ++entry_index;
        if (entry_index < entries.size()) r.repository = inner_of_entry[entry_index++];
      }
    }
  }
  state->reasons = std::move(assessment.reasons);
  if (inner.size() > kMostInnerRepositories)
    state->reasons.push_back({utf8_string(common_dir), "submodule",
                              "more than " + std::to_string(kMostInnerRepositories) +
                                  " repositories inside, not all of them read",
                              false, ""});
  if (outside) {
    for (size_t i = 0; i < own_entries; ++i) {
      const auto& e = entries[i];
      if (e.key == "core.worktree" && e.value && (e.scope == "local" || e.scope == "worktree"))
        state->reasons.push_back({e.origin, e.key, *e.value, false, ""});
    }
  }

  state->trust_key = utf8_string(real_path(natural ? *natural : git_dir));
  state->identity = identity_of(common_dir);
  const std::string top_text = top ? utf8_string(*top) : "";
  for (const auto& r : state->reasons) state->fingerprints.push_back(fingerprint_of(r, top_text));
  apply_decision(*state);
  if (!state->trusted) {
    state->remote_programs = assessment.remote_programs;
    state->connection_keys = assessment.connection_keys;
    state->overrides = assessment.overrides;
    state->extra_env = assessment.env;
    state->env = config_environment(assessment.overrides);
    state->env.insert(state->env.end(), assessment.env.begin(), assessment.env.end());
  }
  if (outside && natural) {
    // git finds such a repository only from the folder that holds its .git entry. Untrusted,
    // it takes the work tree from GIT_WORK_TREE before core.worktree.
    state->top_level = utf8_string(*natural);
    if (!state->trusted) state->confinement.emplace_back("GIT_WORK_TREE", utf8_string(*natural));
  } else if (outside) {
    // A git directory opened as it is (git finds it only from there): untrusted, it has no work
    // tree at all, since a path that can never be a folder makes every command that needs one
    // fail before it writes anything.
    if (!state->trusted) state->confinement.emplace_back("GIT_WORK_TREE", "/dev/null");
  } else if (top) {
    state->top_level = utf8_string(*top);
  }

  // What the answer depends on.
  auto& files = state->watched_files;
  if (natural) files.push_back(utf8_string(*natural / ".git"));
  files.push_back(utf8_string(git_dir / "HEAD"));
  files.push_back(utf8_string(git_dir / "config.worktree"));
  files.push_back(utf8_string(common_dir / "config"));
  files.push_back(utf8_string(common_dir));
  for (size_t i = 0; i < own_entries; ++i) {
    const auto& e = entries[i];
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
  GitRunSetting setting{cwd, state->env, std::nullopt, false, ""};
  if (cwd && state->top_level) setting.cwd = state->top_level;
  // A command that changes the index looks at the gitlinks it has just written (checkout's
  // summary of local changes runs a status inside each): in a repository the user has not
  // trusted, one that only another branch records would be entered before the guard has judged
  // it. Dirty submodules are left out of such summaries there instead; the next read, judged
  // anew since the index changed, shows them.
  static const std::vector<std::string> kChangesIndex = {"checkout", "switch", "reset", "merge", "rebase", "cherry-pick",
                                                         "revert", "stash", "restore", "read-tree", "am", "pull"};
  if (state->in_repository && !state->trusted_by_user &&
      std::find(kChangesIndex.begin(), kChangesIndex.end(), subcommand) != kChangesIndex.end()) {
    std::vector<std::pair<std::string, std::string>> overrides = state->overrides;
    if (state->user_ignore_submodules != "all") overrides.emplace_back("diff.ignoreSubmodules", "dirty");
    setting.env = config_environment(overrides);
    setting.env.insert(setting.env.end(), state->extra_env.begin(), state->extra_env.end());
  }
  // clone and init make a new repository, which must not take this one's work tree.
  const bool uses_work_tree = subcommand != "clone" && subcommand != "init";
  if (cwd && uses_work_tree) setting.env.insert(setting.env.end(), state->confinement.begin(), state->confinement.end());
  // `git remote` itself (list, add, rename, remove) stays local: the engine never runs the forms
  // that contact a remote (update, prune, show), and those would meet GIT_ALLOW_PROTOCOL below.
  static const std::vector<std::string> kTalksToRemotes = {"fetch", "pull", "push", "ls-remote", "submodule"};
  const bool talks_to_remotes =
      std::find(kTalksToRemotes.begin(), kTalksToRemotes.end(), subcommand) != kTalksToRemotes.end();
  // A clone run inside an untrusted repository makes a repository of its own from an address
  // the user gave: it neither reads this one's configuration nor may be kept from its remote.
  const bool makes_a_repository = subcommand == "clone";
  if (!state->trusted && state->in_repository && !talks_to_remotes && !makes_a_repository) {
    // No read contacts a remote while the repository is untrusted: git fetches the objects a
    // partial clone lacks by itself (a `git fetch` that runs remote.<n>.uploadpack, which nothing
    // later in the configuration undoes). GIT_ALLOW_PROTOCOL wins over every protocol.*.allow
    // key, and git hands it on to the fetch it starts; an empty list allows none.
    setting.env.emplace_back("GIT_ALLOW_PROTOCOL", "");
    setting.watch_lazy_fetch = state->partial_clone;
    setting.trust_key = state->trust_key;
  }
  if (talks_to_remotes && !state->remote_programs.empty())
    setting.refusal = "This repository's own configuration names the program to start for its remote (" +
                      state->remote_programs.front() +
                      "). It stays off until you trust the repository, so Quorvel does not contact its remotes now.";
  else if (talks_to_remotes && !state->connection_keys.empty())
    setting.refusal = "This repository's own configuration changes where git connects or what it sends there (" +
                      state->connection_keys.front() +
                      "). That stays off until you trust the repository, so Quorvel does not contact its remotes now.";
  return setting;
}

namespace {
std::mutex missing_mutex;
std::set<std::string>& repositories_missing_objects() {
  static std::set<std::string> keys;
  return keys;
}
}  // namespace

void note_missing_objects(const std::string& trust_key) {
  std::lock_guard<std::mutex> lock(missing_mutex);
  repositories_missing_objects().insert(trust_key);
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
  {
    std::lock_guard<std::mutex> lock(cache_mutex);
    cache().clear();
  }
  std::lock_guard<std::mutex> lock(missing_mutex);
  repositories_missing_objects().clear();
}

RepositoryTrust repository_trust(const std::string& folder) {
  const std::shared_ptr<RepositoryState> state = state_for(absolute_folder(folder));
  RepositoryTrust trust{state->trusted, state->reasons, false};
  if (!state->trusted && state->partial_clone) {
    std::lock_guard<std::mutex> lock(missing_mutex);
    trust.missing_objects = repositories_missing_objects().count(state->trust_key) > 0;
  }
  return trust;
}

OpResult remember_repository_trust(const std::string& folder, bool trusted) {
  const std::shared_ptr<RepositoryState> state = state_for(absolute_folder(folder));
  if (state->refused_by_git)
    return {false, "git refuses \"" + folder + "\": it belongs to another user. git works with it only once your own "
                   "configuration names it in safe.directory."};
  if (!state->in_repository) return {false, "\"" + folder + "\" is not inside a Git repository."};
  // The decision holds for this repository and for what it names now: a folder replaced later,
  // or a program added later, is judged again.
  Json decision{{"trusted", trusted}, {"identity", state->identity}, {"seen", state->fingerprints}};
  const OpResult saved = SettingsManager::remember_repository_trust_decision(state->trust_key, decision);
  forget_repository_states();
  if (!saved.ok) return {false, "The decision could not be saved: " + saved.message};
  return {true, ""};
}
