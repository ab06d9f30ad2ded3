// Everything that talks to another repository: fetch, pull, push, clone and the connection
// test, and the list of remotes itself (add, rename, remove, a branch's upstream).
//
// Runs for an operation report git's progress, ask the user through our askpass program when
// git or ssh needs a password or a decision, and end when the operation is cancelled.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>

#include "askpass_channel.hpp"
#include "autostash.hpp"
#include "branch_name_check.hpp"
#include "git_engine.hpp"
#include "remote_git.hpp"
#include "repository_state.hpp"

namespace fs = std::filesystem;

namespace {

// The window has no terminal to answer a credential prompt on, and a prompt on the terminal
// the program was started from would hold the call forever. Credential helpers and askpass
// programs still work; only git's own terminal prompt is turned off.
const std::vector<EnvOverride> kNoTerminalPrompt = {{"GIT_TERMINAL_PROMPT", "0"}};

const std::string kNoRemoteMessage = "This repository has no remote. Add one in the side panel first.";

// Where a branch that tracks an upstream is pushed: its remote and the branch there, read
// without any of the remote's push settings; nullopt when it tracks none.
struct PushTarget {
  std::string remote;
  std::string ref;  // "refs/heads/..." on the remote
};

std::optional<PushTarget> upstream_target(const std::string& path, const std::string& branch_ref) {
  RunResult r = run_git({"for-each-ref", "--format=%(upstream:remotename)%00%(upstream:remoteref)", "--end-of-options",
                         branch_ref},
                        path);
  const std::string line = r.success ? trim(r.out) : "";
  const size_t nul = line.find('\0');
  if (nul == std::string::npos || nul == 0 || nul + 1 >= line.size()) return std::nullopt;
  return PushTarget{line.substr(0, nul), line.substr(nul + 1)};
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded, as git decodes the user and password of an address.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// An http(s) or ftp(s) address with a password in it ("https://alice:S3cret@host/repo"), split
// into the address without the password, which git may show, store and pass to its helpers,
// and the password, which reaches git only as the answer to its own question.
struct AddressAndPassword {
  std::string address;
  std::string asked_for;  // what git's question names: "https://alice@host"
  std::optional<std::string> password;
};

AddressAndPassword split_password(const std::string& url) {
  AddressAndPassword split{url, "", std::nullopt};
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return split;
  const std::string scheme = to_lower_ascii(url.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "ftps") return split;
  const size_t authority = scheme_end + 3;
  const size_t authority_end = std::min(url.find_first_of("/?#", authority), url.size());
  const size_t at = url.rfind('@', authority_end - 1);
  if (at == std::string::npos || at < authority) return split;
  const size_t colon = url.find(':', authority);
  if (colon == std::string::npos || colon > at) return split;  // a user without a password
  const std::string user = url.substr(authority, colon - authority);
  const std::string host = url.substr(at + 1, authority_end - at - 1);
  split.password = percent_decoded(std::string_view(url).substr(colon + 1, at - colon - 1));
  split.address = url.substr(0, authority) + (user.empty() ? "" : user + "@") + url.substr(at + 1);
  split.asked_for = url.substr(0, authority) + (user.empty() ? "" : percent_decoded(user) + "@") + percent_decoded(host);
  return split;
}

// While it lives, the operation this thread works for answers git's password question for the
// address with the password that came inside it; without one (no --events, a test), an
// operation of its own does, with nobody to ask anything else.
class SuppliedPassword {
 public:
  explicit SuppliedPassword(AddressAndPassword& split) {
    if (!split.password) return;
    op_ = current_operation();
    if (!op_) {
      own_ = std::make_shared<Operation>(std::numeric_limits<int64_t>::min(), nullptr, nullptr);
      scope_.emplace(own_);
      op_ = own_.get();
    }
    op_->supply_secret(split.asked_for, std::move(*split.password));
    wipe(*split.password);
  }
  ~SuppliedPassword() {
    if (op_) op_->forget_supplied_secret();
  }
  SuppliedPassword(const SuppliedPassword&) = delete;
  SuppliedPassword& operator=(const SuppliedPassword&) = delete;

 private:
  static void wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
  }
  Operation* op_ = nullptr;
  std::shared_ptr<Operation> own_;
  std::optional<OperationScope> scope_;
};

// The upstream a branch ref tracks ("refs/remotes/origin/x"), "" when it has none.
std::string upstream_of(const std::string& path, const std::string& branch_ref) {
  RunResult r = run_git({"for-each-ref", "--format=%(upstream)", "--end-of-options", branch_ref}, path);
  return r.success ? trim(r.out) : "";
}

// Where a branch without an upstream is published: its own push remote, the repository's
// default one, "origin", or the only remote there is; "" when none of these exists.
std::string publish_remote(const std::string& path, const std::string& branch) {
  for (const std::string& key : {"branch." + branch + ".pushRemote", std::string("remote.pushDefault")}) {
    RunResult r = run_git({"config", "--get", key}, path);
    if (r.success && !trim_view(r.out).empty()) return trim(r.out);
  }
  RunResult listed = run_git({"remote"}, path);
  if (!listed.success) return "";
  const std::vector<std::string_view> remotes = split_lines(trim(listed.out));
  for (std::string_view remote : remotes)
    if (remote == "origin") return "origin";
  return remotes.size() == 1 ? std::string(remotes[0]) : "";
}

// Whether git refused one of the pushed refs (not fast-forward, stale lease, declined by the
// remote): asked again without sending anything, in git's machine-readable form, where "!"
// marks a rejected ref whatever language git speaks.
bool push_was_rejected(const std::string& path, std::vector<std::string> args) {
  const auto push = std::find(args.begin(), args.end(), "push");
  if (push == args.end()) return false;
  args.insert(push + 1, {"--dry-run", "--porcelain"});
  RunResult r = run_remote_git(args, path);
  for (std::string_view line : split_lines(r.out))
    if (starts_with(line, "!\t")) return true;
  return false;
}

// Whether the repository names a remote; a failed listing (the guard refused it, the folder is
// gone) is no answer, and the remote command that follows says what stops it.
bool has_no_remote(const std::string& path) {
  RunResult r = run_git({"remote"}, path);
  return r.success && trim_view(r.out).empty();
}

// `push --porcelain` marks each refused ref with "!" and, for one the remote has moved past,
// the fixed (untranslated) reasons below.
bool remote_is_ahead(const RunResult& r) {
  for (std::string_view line : split_lines(r.out)) {
    if (!line.starts_with("!\t")) continue;
    if (line.find("[rejected] (fetch first)") != std::string_view::npos ||
        line.find("[rejected] (non-fast-forward)") != std::string_view::npos)
      return true;
  }
  return false;
}

bool looks_like_option(const std::string& name) { return !name.empty() && name.front() == '-'; }

// A pull that failed with nothing moved and nothing stopped, on a work tree whose changes are in
// the way of where it was going (the upstream, fetched by now): "local_changes", else "".
std::string pull_refusal(const std::string& path, bool rebases, const std::string& head_before,
                         bool fast_forward_only = false) {
  if (!stopped_operation(path).empty() || trim(run_git({"rev-parse", "-q", "--verify", "HEAD"}, path).out) != head_before)
    return "";
  RunResult upstream = run_git({"rev-parse", "-q", "--verify", "--symbolic-full-name", "@{upstream}"}, path);
  const std::string target = trim(upstream.out);
  if (!upstream.success || target.empty()) return "";
  // A fast-forward that cannot be one failed for that reason, whatever the work tree holds.
  if (fast_forward_only && run_git({"merge-base", "--is-ancestor", "HEAD", target}, path).exit_code != 0) return "";
  const ChangesCheck kind = rebases ? ChangesCheck::AnyTracked : ChangesCheck::Overlap;
  return local_changes_in_the_way(path, kind, target) ? outcome::kLocalChanges : "";
}

// A remote named like an option would be read as one by every later command that names it.
OpResult refuse_remote_name(const std::string& name) { return {false, "'" + name + "' is not a valid remote name."}; }

// Removes what a failed or cancelled clone left in `target`: all of it when the folder was not
// there before, its contents when it was there and empty.
void remove_clone_leftovers(const fs::path& target, bool existed, bool was_empty) {
  std::error_code ec;
  if (!existed) {
    fs::remove_all(target, ec);
  } else if (was_empty) {
    for (const auto& entry : fs::directory_iterator(target, ec)) fs::remove_all(entry.path(), ec);
  }
}

// Removes the folders a clone made on its way to the target, deepest first, each only while
// empty: whatever else appeared in one meanwhile stays, with the folders above it.
void remove_made_folders(const std::vector<fs::path>& made) {
  for (const fs::path& folder : made) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec) || !fs::remove(folder, ec)) return;
  }
}

}  // namespace

RunResult run_remote_git(std::vector<std::string> args, const std::optional<std::string>& cwd) {
  std::vector<EnvOverride> env = kNoTerminalPrompt;
  if (Operation* op = current_operation()) {
    std::vector<EnvOverride> ask = askpass_environment(*op);
    env.insert(env.end(), ask.begin(), ask.end());
    // git writes its progress only to a terminal unless asked; the lines go to the operation.
    size_t at = 0;
    while (at + 1 < args.size() && args[at] == "-c") at += 2;  // configuration for this run comes first
    const std::string& command = args[at];
    if (op->wants_progress() && (command == "clone" || command == "fetch" || command == "pull" || command == "push"))
      args.insert(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, "--progress");
  }
  return run_git_with_env(args, cwd, std::nullopt, env);
}

// Why `name` is not a remote to push to: none of the repository's remotes, or the list could
// not be read (the guard refused it), which is said as it is.
std::optional<OpResult> unknown_remote(const std::string& path, const std::string& name) {
  RunResult listed = run_git({"remote"}, path);
  if (!listed.success) return op_result_explained(listed);
  for (std::string_view remote : split_lines(listed.out))
    if (trim_view(remote) == name) return std::nullopt;
  return OpResult{false, "There is no remote named '" + name + "'."};
}

// Configuration for one push to `remote` that keeps its mirror setting from turning the named
// refs into a mirror push (which git refuses beside a refspec); nothing for a name that cannot
// be a configuration key, where git's refusal stands.
std::vector<std::string> not_as_mirror(const std::string& remote) {
  if (remote.find_first_of("=\n") != std::string::npos) return {};
  return {"-c", "remote." + remote + ".mirror=false"};
}

const std::string kRemoteAheadMessage =
    "The remote has commits that this branch does not have. Pull them first, or force push with lease "
    "to replace them.";

OpResult GitEngine::fetch_repo(const std::string& path) {
  if (is_git_repo(path) && has_no_remote(path)) return {false, kNoRemoteMessage};
  OpResult result = op_result_explained(run_remote_git({"fetch", "--all", "--prune"}, path));
  explain_failed_change(path, result);
  return result;
}

OpResult GitEngine::pull_repo(const std::string& path) {
  if (is_git_repo(path) && has_no_remote(path)) return {false, kNoRemoteMessage};
  const std::string head_ref = current_branch_ref(path);
  const bool tracks = !head_ref.empty() && !upstream_of(path, head_ref).empty();
  // A pull may merge or rebase: the tip is saved first. Without an upstream git refuses to pull,
  // so there is nothing to save.
  if (tracks) {
    if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;
  }
  const std::string head_before = trim(run_git({"rev-parse", "-q", "--verify", "HEAD"}, path).out);
  RunResult r = run_remote_git({"pull"}, path);
  OpResult result = op_result_with_outcome(path, r);
  if (!r.success && result.outcome.empty() && tracks && !current_operation_cancelled()) {
    const std::optional<std::string> mode = get_pull_default(path);
    result.outcome = pull_refusal(path, mode == "rebase", head_before);
  }
  if (!r.success && result.outcome.empty() && !head_ref.empty() && !tracks) result.outcome = outcome::kNoUpstream;
  return result;
}

OpResult GitEngine::pull_with(const std::string& path, PullMode mode, bool autostash) {
  if (autostash) return with_autostash(path, "pull", [&] { return pull_with(path, mode); });
  std::vector<std::string> args;
  switch (mode) {
    case PullMode::Merge: args = {"pull", "--no-rebase", "--ff"}; break;  // the choice wins over pull.ff
    case PullMode::Rebase: args = {"pull", "--rebase"}; break;
    case PullMode::FastForwardOnly: args = {"pull", "--ff-only"}; break;
  }
  if (is_git_repo(path) && has_no_remote(path)) return {false, kNoRemoteMessage};
  // A fast-forward only moves the branch ahead; merging and rebasing change it.
  if (mode != PullMode::FastForwardOnly) {
    if (OpResult backup = create_backup_branch(path); !backup.ok) return backup;
  }
  const std::string head_before = trim(run_git({"rev-parse", "-q", "--verify", "HEAD"}, path).out);
  RunResult r = run_remote_git(args, path);
  OpResult result = op_result_with_outcome(path, r);
  if (!r.success && result.outcome.empty() && !current_operation_cancelled()) result.outcome = pull_refusal(path, mode == PullMode::Rebase, head_before, mode == PullMode::FastForwardOnly);
  return result;
}

std::optional<std::string> GitEngine::get_pull_default(const std::string& path) {
  auto config = [&](const std::string& key) {
    RunResult r = run_git({"config", "--get", key}, path);
    return r.success ? std::optional<std::string>(to_lower_ascii(trim(r.out))) : std::nullopt;
  };
  if (auto rebase = config("pull.rebase")) {
    for (const char* no : {"false", "no", "off", "0"})
      if (*rebase == no) return "merge";
    return "rebase";  // true, merges, interactive
  }
  if (auto ff = config("pull.ff")) return *ff == "only" ? "ff-only" : "merge";
  return std::nullopt;
}

OpResult GitEngine::push_repo(const std::string& path, bool force) {
  const std::string head_ref = current_branch_ref(path);
  if (head_ref.empty()) {
    if (!is_git_repo(path)) return op_result_explained(run_git({"rev-parse", "--git-dir"}, path));
    return {false, "HEAD is not on a branch, so there is no branch to push. Create a branch here first."};
  }
  const std::string branch = head_ref.substr(std::string("refs/heads/").size());
  // The branch goes where the user sees it go: to its upstream, or, on its first push, to the
  // branch of its name on the remote it is published to; to the push remote the user set up
  // for it, under its own name. The remote's configured refspecs and mirror setting are never
  // used: a received repository's `remote.origin.push=:refs/heads/colleague`, a `+` refspec or
  // `mirror=true` would otherwise delete or overwrite other people's branches on a plain push.
  const std::optional<PushTarget> upstream = upstream_target(path, head_ref);
  std::string push_remote;
  for (const std::string& key : {"branch." + branch + ".pushRemote", std::string("remote.pushDefault")}) {
    RunResult r = run_git({"config", "--get", key}, path);
    if (r.success && !trim_view(r.out).empty()) {
      push_remote = trim(r.out);
      break;
    }
  }
  const bool publishing = !upstream;
  PushTarget target;
  if (upstream && (push_remote.empty() || push_remote == upstream->remote)) {
    if (upstream->remote == ".") {
      return {false, branch + " tracks a branch of this repository, not of a remote, so there is nowhere to push it. "
                     "Set its upstream to a remote branch first.",
              outcome::kNoUpstream};
    }
    // As git's default (push.default "simple") decides: to an upstream of the branch's own
    // name, or of another name only when the user's push.default says "upstream"; "current"
    // pushes to the branch's own name whatever it tracks.
    const std::string mode = to_lower_ascii(trim(run_git({"config", "--get", "push.default"}, path).out));
    target = *upstream;
    if (mode == "current") target.ref = head_ref;
    if (target.ref != head_ref && mode != "upstream" && mode != "tracking") {
      const std::string tracked =
          upstream->ref.starts_with("refs/heads/") ? upstream->ref.substr(std::string("refs/heads/").size()) : upstream->ref;
      return {false, branch + " tracks " + upstream->remote + "/" + tracked +
                         ", a branch of another name, so Quorvel does not push it there. Set its upstream to " +
                         upstream->remote + "/" + branch + " to publish it under its own name."};
    }
  } else if (!push_remote.empty()) {
    target = {push_remote, head_ref};
  } else {
    target = {publish_remote(path, branch), head_ref};
    if (target.remote.empty()) {
      // The list of remotes could not be read (the guard refused it): its reason, not "none".
      if (RunResult listed = run_git({"remote"}, path); !listed.success) return op_result_explained(listed);
      return {false, branch + " has no upstream branch, and there is no remote to publish it to. Add a remote first.",
              outcome::kNoUpstream};
    }
  }
  std::vector<std::string> args = not_as_mirror(target.remote);
  args.insert(args.end(), {"push", "--porcelain"});
  // The lease alone passes once a fetch of ours has moved the remote-tracking branch over a
  // colleague's commit; "if includes" also asks that the local branch contain what we fetched.
  if (force) args.insert(args.end(), {"--force-with-lease", "--force-if-includes"});
  // First push of a new branch: remember the remote as its upstream.
  if (publishing) args.push_back("-u");
  args.insert(args.end(), {"--end-of-options", target.remote, head_ref + ":" + target.ref});
  RunResult r = run_remote_git(args, path);
  if (!r.success && !current_operation_cancelled() && remote_is_ahead(r))
    return {false, r.err + r.out, outcome::kRemoteAhead, kRemoteAheadMessage};
  OpResult result = op_result_explained(r);
  if (r.success && publishing) result.outcome = outcome::kUpstreamSet;
  if (!r.success && !current_operation_cancelled() && push_was_rejected(path, args)) result.outcome = outcome::kPushRejected;
  return result;
}

CloneResult GitEngine::clone_repo(const std::string& url, const std::string& parent_folder, const std::string& name) {
  const fs::path parent = utf8_path(parent_folder);
  const std::string target = utf8_string(parent / utf8_path(name));
  std::error_code ec;
  // The folders made for the clone, deepest first: a failed clone takes them away again.
  std::vector<fs::path> made;
  if (!fs::exists(parent, ec)) {
    const fs::path absolute_parent = fs::absolute(parent, ec).lexically_normal();
    for (fs::path p = absolute_parent; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
      made.push_back(p);
      if (p == p.parent_path()) break;
    }
    fs::create_directories(parent, ec);
    if (ec) {
      remove_made_folders(made);
      return {false, "Could not create parent directory: " + ec.message(), ""};
    }
  }
  std::optional<std::string> cwd;
  if (fs::is_directory(parent, ec)) cwd = parent_folder;
  // git runs inside the parent folder, so a relative target would land one level too deep.
  const fs::path absolute_target = fs::absolute(utf8_path(target), ec);
  const std::string git_target = ec ? target : utf8_string(absolute_target);
  const bool existed = fs::exists(utf8_path(git_target), ec);
  const bool was_empty = existed && fs::is_directory(utf8_path(git_target), ec) && fs::is_empty(utf8_path(git_target), ec);
  // A password typed into the address goes to git as the answer to its question, never on its
  // command line (where any user's `ps` shows it) nor into the clone's configuration.
  AddressAndPassword address = split_password(url);
  SuppliedPassword supplied(address);
  // "--": an address that begins with "-" is still an address.
  // Submodules come with it, as a checkout that works at once needs them.
  RunResult r = run_remote_git({"clone", "--recurse-submodules", "--", address.address, git_target}, cwd);
  if (!r.success) {
    remove_clone_leftovers(utf8_path(git_target), existed, was_empty);
    remove_made_folders(made);
  }
  // What Quorvel cloned holds only what the clone wrote (and the user's own templates): the
  // user chose it, so its programs run without asking.
  if (r.success) set_repository_trust(git_target, true);
  return {r.success, r.success ? r.out : r.err, target};
}

OpResult GitEngine::test_connection(const std::string& url) {
  AddressAndPassword address = split_password(url);
  SuppliedPassword supplied(address);
  RunResult r = run_remote_git({"ls-remote", "--", address.address}, ".");
  if (r.success) return {true, "Connection successful"};
  return {false, r.err};
}

OpResult GitEngine::add_remote(const std::string& path, const std::string& name, const std::string& url) {
  if (looks_like_option(name)) return refuse_remote_name(name);
  return op_result_explained(run_git({"remote", "add", "--end-of-options", name, url}, path));
}

OpResult GitEngine::remove_remote(const std::string& path, const std::string& name) {
  return op_result_explained(run_git({"remote", "remove", "--end-of-options", name}, path));
}

OpResult GitEngine::rename_remote(const std::string& path, const std::string& old_name, const std::string& new_name) {
  if (looks_like_option(new_name)) return refuse_remote_name(new_name);
  return op_result_explained(run_git({"remote", "rename", "--end-of-options", old_name, new_name}, path));
}

OpResult GitEngine::set_upstream(const std::string& path, const std::string& branch, const std::string& upstream) {
  if (upstream.empty())
    return op_result_explained(run_git({"branch", "--unset-upstream", "--end-of-options", branch}, path));
  // The upstream is glued to its option, so it is read as a value whatever it starts with; a
  // leading "-" is refused all the same, as no branch name has one.
  if (looks_like_option(upstream)) return {false, "'" + upstream + "' is not a valid branch name."};
  return op_result_explained(run_git({"branch", "--set-upstream-to=" + upstream, "--end-of-options", branch}, path));
}

OpResult GitEngine::fetch_all(const std::string& path, bool prune) {
  if (is_git_repo(path) && has_no_remote(path)) return {false, kNoRemoteMessage};
  std::vector<std::string> args = {"fetch", "--all"};
  args.push_back(prune ? "--prune" : "--no-prune");  // the choice wins over fetch.prune
  RunResult r = run_remote_git(args, path);
  if (!r.success) return op_result_explained(r);
  return {true, prune ? "Fetched every remote and removed the branches they no longer have." : "Fetched every remote."};
}

OpResult GitEngine::push_branch(const std::string& path, const std::string& remote, const std::string& branch,
                                const std::optional<std::string>& remote_branch, bool set_upstream) {
  if (std::optional<OpResult> unknown = unknown_remote(path, remote)) return *unknown;
  if (looks_like_option(branch) ||
      !run_git({"rev-parse", "-q", "--verify", "--end-of-options", "refs/heads/" + branch}, path).success)
    return {false, "There is no branch named '" + branch + "'."};
  const std::string target = remote_branch && !remote_branch->empty() ? *remote_branch : branch;
  if (auto problem = branch_name_problem(path, target)) return {false, *problem};
  // Full ref names on both sides: nothing is matched or guessed on the remote.
  std::vector<std::string> args = not_as_mirror(remote);
  args.insert(args.end(), {"push", "--porcelain"});
  if (set_upstream) args.push_back("--set-upstream");
  args.insert(args.end(), {"--end-of-options", remote, "refs/heads/" + branch + ":refs/heads/" + target});
  RunResult r = run_remote_git(args, path);
  if (!r.success && !current_operation_cancelled() && remote_is_ahead(r))
    return {false, kRemoteAheadMessage + "\n\n" + r.err + r.out, outcome::kPushRejected};
  if (!r.success) {
    OpResult result = op_result_explained(r);
    if (!current_operation_cancelled() && push_was_rejected(path, args)) result.outcome = outcome::kPushRejected;
    return result;
  }
  return {true, "Pushed " + branch + " to " + remote + "/" + target + (set_upstream ? ", and it tracks it now." : ".")};
}

// The branch's tip is fetched into a ref of our own first, and the deletion holds the remote
// to that tip: what is deleted is exactly what is kept, even when a colleague pushed meanwhile.
OpResult GitEngine::delete_remote_branch(const std::string& path, const std::string& remote, const std::string& branch) {
  if (std::optional<OpResult> unknown = unknown_remote(path, remote)) return *unknown;
  if (branch.empty() || looks_like_option(branch) ||
      !run_git({"check-ref-format", "refs/heads/" + branch}, path).success)
    return {false, "'" + branch + "' is not a valid branch name."};
  const std::string remote_ref = "refs/heads/" + branch;
  const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string kept = "refs/quorvel/remote-backups/" + remote + "/" + branch + "/" + std::to_string(stamp);
  RunResult fetched = run_remote_git({"fetch", "--no-tags", "--no-write-fetch-head", "--end-of-options", remote,
                                      "+" + remote_ref + ":" + kept}, path);
  if (!fetched.success) {
    if (current_operation_cancelled()) return {false, kCancelledMessage};
    return {false, "Nothing was deleted: the branch " + branch + " could not be read from " + remote +
                   " (is it still there?).\n" + fetched.err};
  }
  const std::string sha = trim(run_git({"rev-parse", "-q", "--verify", kept}, path).out);
  if (sha.empty()) return {false, "Nothing was deleted: the tip of " + branch + " on " + remote + " could not be kept."};
  std::vector<std::string> deletion = not_as_mirror(remote);
  deletion.insert(deletion.end(), {"push", "--porcelain", "--force-with-lease=" + remote_ref + ":" + sha,
                                   "--end-of-options", remote, ":" + remote_ref});
  RunResult r = run_remote_git(deletion, path);
  if (!r.success) {
    run_git({"update-ref", "-d", kept, sha}, path);
    OpResult result = op_result_explained(r);
    if (!current_operation_cancelled() && push_was_rejected(path, deletion))
      result.outcome = outcome::kPushRejected;
    return result;
  }
  return {true, "Deleted " + branch + " on " + remote + ". Its last commit, " + sha.substr(0, 7) + ", is kept in " +
                    kept + "."};
}
