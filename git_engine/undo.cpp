// The undo journal: every change made through Quorvel, newest last, in a JSON file inside the
// repository's git directory (so it survives restarts and is no branch, stash entry or commit
// the user sees), and undo of the newest change not yet undone.
//
// Each entry keeps the refs before and after the change (HEAD, branch and tag tips, the stash
// top) and what taking it back needs beyond refs (a dropped stash entry, a deleted branch's
// upstream). Undo first checks that everything the change touched is still exactly as the
// change left it, and refuses otherwise: a commit made outside Quorvel, a branch moved since.
// Moving the current branch back uses "reset --soft" (a commit's changes are staged again) or
// "reset --keep" (never over local changes in the way), so undo loses no work.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "durable_files.hpp"
#include "git_engine.hpp"
#include "hmac_sha256.hpp"
#include "repository_state.hpp"
#include "settings.hpp"
#include "settings_platform.hpp"
#include "undo_journal.hpp"

namespace fs = std::filesystem;

namespace {

constexpr size_t kKeptEntries = 200;
std::mutex journal_mutex;

// How the change is taken back.
namespace kind {
const std::string kNone;                         // listed, but not undoable
const std::string kSoft = "soft";                // branch back, index and files as they are
const std::string kMixed = "mixed";              // branch and index back, files as they are
const std::string kKeep = "keep";                // branch, index and files back (reset --keep)
const std::string kCheckout = "checkout";        // HEAD back on the branch or commit it was on
const std::string kRefs = "refs";                // branches and tags other than the current one
const std::string kStashSave = "stash_save";     // the saved changes back in the files
const std::string kStashApply = "stash_apply";   // the applied changes out of the files again
const std::string kStashDrop = "stash_drop";     // the entry stored again
const std::string kRename = "rename";            // the branch back under its old name
}  // namespace kind

bool is_known_kind(const std::string& k) {
  for (const std::string* known : {&kind::kNone, &kind::kSoft, &kind::kMixed, &kind::kKeep, &kind::kCheckout,
                                   &kind::kRefs, &kind::kStashSave, &kind::kStashApply, &kind::kStashDrop, &kind::kRename})
    if (k == *known) return true;
  return false;
}

const std::set<std::string>& recorded_operations() {
  static const std::set<std::string> names = {
      "stage_file", "unstage_file", "stage_all", "unstage_all", "discard_files", "commit", "commit_and_push",
      "checkout_branch", "create_branch", "delete_branch", "merge_branch", "reset_branch", "rebase_branch",
      "execute_interactive_rebase", "abort_rebase", "continue_rebase", "continue_operation", "abort_operation",
      "skip_operation",
      "resolve_conflict", "resolve_conflict_with", "open_merge_tool", "pull", "push", "stash", "stash_apply", "stash_drop", "create_tag", "delete_tag",
      "push_tag", "delete_remote_tag", "cherry_pick", "revert_commit", "stage_lines", "unstage_lines",
      "discard_lines", "restore_discarded", "pull_with", "add_remote", "remove_remote", "rename_remote", "set_upstream",
      "stash_and_checkout", "checkout_bringing_changes", "apply_patch",
      // Listed, and not undone: a bisect moves HEAD only, and its Stop puts it back.
      "bisect_start", "bisect_mark", "bisect_reset",
      // Listed only when it removed remote-tracking branches (their tips are named), never undone.
      "fetch",
      // Listed, and not undoable: they change other repositories (a remote, a submodule) or
      // folders undo cannot give back, each said where it is built.
      "rename_branch", "delete_remote_branch", "push_branch", "add_worktree", "remove_worktree", "prune_worktrees",
      "update_submodules"};
  return names;
}

std::string arg_text(const Json& args, const std::string& name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : "";
}

bool arg_flag(const Json& args, const std::string& name) {
  auto it = args.find(name);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// The repository's own git directory (a linked worktree's), as the guard in front of every git
// run already knows it.
std::optional<fs::path> git_dir(const std::string& path) {
  const std::string dir = repository_dirs(path).git_dir;
  if (dir.empty()) return std::nullopt;
  return utf8_path(dir);
}

fs::path journal_file(const fs::path& dir) { return dir / "quorvel" / "undo-journal.json"; }

// The journal is read like any file that came with a repository: a received repository may
// hold one that Quorvel never wrote, damaged or made to hurt. Limits on its size and nesting
// keep the reading, copying and writing of it bounded; anything else it could hold is checked
// against the shape Quorvel writes before a member is used.
constexpr uintmax_t kMaxJournalBytes = 8u << 20;
constexpr int kMaxJournalNesting = 32;
constexpr size_t kKeptListItems = 50;  // of a list among an entry's arguments (files, commits)
constexpr size_t kKeptSetAside = 3;

struct TooDeep : std::runtime_error {
  TooDeep() : std::runtime_error("it nests deeper than " + std::to_string(kMaxJournalNesting) + " levels") {}
};

// The user's own key, which every entry Quorvel writes is signed with, so an entry that came
// with a received repository (its author's, or one written to mislead) is listed but never
// acted on. Kept beside the settings; without a settings folder, a key of this process only.
const std::string& user_key() {
  static const std::string key = [] {
    auto make = [] {
      std::random_device random;
      std::string text;
      char part[9];
      for (int i = 0; i < 8; ++i) {
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        text += part;
      }
      return text;
    };
    const Result<std::string> settings = get_settings_path();
    if (!settings) return make();
    const fs::path folder = utf8_path(settings.value()).parent_path();
    std::string why;
    auto lock = FileLock::acquire(folder / "undo-key.lock", why);
    const fs::path file = folder / "undo-key";
    {
      std::ifstream in(file, std::ios::binary);
      std::string text;
      if (in && std::getline(in, text) && text.size() == 64) return text;
    }
    std::string text = make();
    if (lock && replace_file(file, text + "\n").empty()) {
      std::error_code ec;
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    }
    return text;
  }();
  return key;
}

std::string signature_of(Json entry) {
  entry.erase("mac");
  return hmac_sha256_hex(user_key(), "quorvel undo entry\n" + entry.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool is_text(const Json& object, const char* name) { return object.contains(name) && object[name].is_string(); }

// A state before or after a change, as snapshot() writes it.
bool is_snapshot(const Json& s) {
  if (!s.is_object() || !is_text(s, "head_ref") || !is_text(s, "head") || !is_text(s, "stopped")) return false;
  if (!s.contains("refs") || !s["refs"].is_object()) return false;
  for (const auto& [name, value] : s["refs"].items())
    if (!value.is_string()) return false;
  if (s.contains("state") && !s["state"].is_string()) return false;
  if (s.contains("pruned")) {
    if (!s["pruned"].is_object()) return false;
    for (const auto& [name, value] : s["pruned"].items())
      if (!value.is_string()) return false;
  }
  if (s.contains("stash_entry")) {
    const Json& e = s["stash_entry"];
    if (!e.is_null() && (!e.is_object() || !is_text(e, "sha") || !is_text(e, "message") || !e.contains("position") ||
                         !e["position"].is_number_unsigned()))
      return false;
  }
  if (s.contains("upstream")) {
    if (!s["upstream"].is_object()) return false;
    for (const auto& [key, value] : s["upstream"].items())
      if (!value.is_string() || (key != "remote" && key != "merge")) return false;
  }
  return true;
}

bool is_entry(const Json& e) {
  return e.is_object() && is_text(e, "id") && !e["id"].get_ref<const std::string&>().empty() && e.contains("timestamp") &&
         e["timestamp"].is_number_integer() && is_text(e, "action") && is_text(e, "description") && is_text(e, "kind") &&
         is_known_kind(e["kind"].get<std::string>()) && e.contains("undone") && e["undone"].is_boolean() &&
         (!e.contains("stopped") || e["stopped"].is_boolean()) && e.contains("args") && e["args"].is_object() &&
         e.contains("before") && is_snapshot(e["before"]) && e.contains("after") && is_snapshot(e["after"]) &&
         (!e.contains("mac") || e["mac"].is_string());
}

// The journal as read: its entries, oldest first, and which of them Quorvel wrote for this
// user (signed with the user's key). Only those are ever undone, joined or signed again.
struct Journal {
  Json entries = Json::array();
  std::vector<bool> own;
  std::string notice;  // why the file on disk was set aside, when it was
};

std::string time_stamp_for_name() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

// Moves a journal that cannot be used out of the way, under a name that says so, keeping the
// newest few; answers the name, or "" when it could not be moved (it is then removed, so the
// next change is not refused for ever).
std::string set_aside(const fs::path& file) {
  std::error_code ec;
  const fs::path folder = file.parent_path();
  std::string name = "undo-journal.damaged-" + time_stamp_for_name() + ".json";
  for (int n = 2; fs::exists(folder / name, ec) && n < 100; ++n)
    name = "undo-journal.damaged-" + time_stamp_for_name() + "-" + std::to_string(n) + ".json";
  fs::rename(file, folder / name, ec);
  if (ec) {
    fs::remove(file, ec);
    return "";
  }
  std::vector<fs::path> kept;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (utf8_string(it->path().filename()).starts_with("undo-journal.damaged-")) kept.push_back(it->path());
  std::sort(kept.begin(), kept.end());
  for (size_t i = 0; i + kKeptSetAside < kept.size(); ++i) fs::remove(kept[i], ec);
  return name;
}

// Reads the journal. A file that is too large, is not JSON, nests too deep or does not have
// the shape Quorvel writes is set aside; the journal then starts again with a notice that
// says so as its first entry.
Journal load_journal(const fs::path& dir) {
  Journal journal;
  const fs::path file = journal_file(dir);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  if (ec || status.type() == fs::file_type::not_found) return journal;
  std::string problem;
  Json parsed;
  if (!fs::is_regular_file(status)) {
    problem = "it is not a plain file";
  } else if (const uintmax_t size = fs::file_size(file, ec); ec || size > kMaxJournalBytes) {
    problem = ec ? ec.message() : "it is larger than " + std::to_string(kMaxJournalBytes >> 20) + " MB";
  } else {
    std::ifstream in(file, std::ios::binary);
    const Json::parser_callback_t limit_nesting = [](int depth, Json::parse_event_t event, Json&) {
      if ((event == Json::parse_event_t::array_start || event == Json::parse_event_t::object_start) &&
          depth >= kMaxJournalNesting)
        throw TooDeep();
      return true;
    };
    try {
      if (!in) throw std::runtime_error(std::strerror(errno));
      parsed = Json::parse(in, limit_nesting);
      if (!parsed.is_array()) problem = "it is not a list of changes";
      for (const Json& entry : parsed.is_array() ? parsed : Json::array())
        if (!is_entry(entry)) {
          problem = "an entry does not have the form Quorvel writes";
          break;
        }
    } catch (const TooDeep& e) {
      problem = e.what();
    } catch (const Json::exception&) {
      problem = "it is not valid JSON";
    } catch (const std::exception& e) {
      problem = e.what();
    }
  }
  if (problem.empty()) {
    journal.entries = std::move(parsed);
    for (const Json& entry : journal.entries)
      journal.own.push_back(entry.contains("mac") && entry["mac"].get<std::string>() == signature_of(entry));
    return journal;
  }
  const std::string name = set_aside(file);
  journal.notice = "The undo history of this repository could not be read (" + problem + "), so it was " +
                   (name.empty() ? "removed" : "set aside as " + name) + "; changes made before cannot be undone here.";
  return journal;
}

// Empty when the journal was written; otherwise which file could not be, and what the system
// said. The journal on disk is then the one before. The entries this user's Quorvel wrote are
// signed; any others keep what they came with, so they stay unsigned.
std::string save_journal(const fs::path& dir, Journal& journal) {
  Json& entries = journal.entries;
  journal.own.resize(entries.size(), true);
  auto drop_oldest = [&] {
    entries.erase(entries.begin());
    journal.own.erase(journal.own.begin());
  };
  while (entries.size() > kKeptEntries) drop_oldest();
  for (size_t i = 0; i < entries.size(); ++i)
    if (journal.own[i]) entries[i]["mac"] = signature_of(entries[i]);
  const fs::path file = journal_file(dir);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return "cannot create the folder " + utf8_string(file.parent_path()) + ": " + ec.message();
  const fs::path temporary = file.parent_path() / "undo-journal.json.new";
  std::string text = entries.dump(1, ' ', false, Json::error_handler_t::replace);
  // The newest entries are what undo needs; a journal past its size is kept within it.
  while (text.size() > kMaxJournalBytes / 2 && entries.size() > 1) {
    const size_t drop = std::max<size_t>(1, entries.size() / 4);
    for (size_t i = 0; i < drop; ++i) drop_oldest();
    text = entries.dump(1, ' ', false, Json::error_handler_t::replace);
  }
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + utf8_string(temporary) + ": " + std::strerror(errno);
    out << text;
    out.close();
    if (!out) {
      const std::string why = std::strerror(errno);
      fs::remove(temporary, ec);
      return "cannot write " + utf8_string(temporary) + ": " + why;
    }
  }
  if (const std::string why = sync_to_disk(temporary); !why.empty()) {
    fs::remove(temporary, ec);
    return "cannot write " + utf8_string(temporary) + ": " + why;
  }
  // One rename replaces the file whole: a crash leaves the old journal or the new one.
  fs::rename(temporary, file, ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(temporary, ec);
    return "cannot replace " + utf8_string(file) + ": " + why;
  }
  sync_to_disk(file.parent_path());
  return "";
}

// One read-modify-write of a repository's journal at a time, across threads and across
// processes (two windows on one repository): each holds the journal's lock from reading the
// file to replacing it, so no entry written by the other is lost.
class JournalLock {
 public:
  // `create`: make the journal's folder when missing (a change is being recorded).
  JournalLock(const fs::path& dir, bool create) : thread_lock_(journal_mutex) {
    const fs::path folder = journal_file(dir).parent_path();
    std::error_code ec;
    if (create) fs::create_directories(folder, ec);
    if (ec) {
      problem_ = "cannot create the folder " + utf8_string(folder) + ": " + ec.message();
      return;
    }
    if (!create && !fs::is_directory(folder, ec)) return;  // no journal yet, nothing to guard
    std::string why;
    file_lock_ = FileLock::acquire(folder / "undo-journal.lock", why);
    if (!file_lock_) problem_ = "cannot lock " + utf8_string(folder / "undo-journal.lock") + ": " + why;
  }
  const std::string& problem() const { return problem_; }

 private:
  std::lock_guard<std::mutex> thread_lock_;
  std::unique_ptr<FileLock> file_lock_;
  std::string problem_;
};

// A new entry keeps its arguments for what undo needs (names) and for the record; a list among
// them (a discard of 1,500 files, a pick of hundreds of commits) keeps its first items and
// its length, so no entry is large.
Json kept_args(const Json& args) {
  Json kept = args;
  for (const auto& [name, value] : args.items())
    if (value.is_array() && value.size() > kKeptListItems) {
      Json& list = kept[name];
      list.erase(list.begin() + kKeptListItems, list.end());
      kept[name + "_count"] = value.size();
    }
  return kept;
}

// What an operation adds to its answer when its undo entry was not kept: the operation itself
// has happened, only taking it back through Quorvel is lost.
std::string not_kept(const std::string& why) {
  return "The undo history could not keep this change, so it cannot be undone here (" + why + ").";
}

std::string stopped_state_in(const fs::path& dir) {
  std::error_code ec;
  if (fs::exists(dir / "rebase-merge", ec) || fs::exists(dir / "rebase-apply", ec)) return "rebase";
  if (fs::exists(dir / "MERGE_HEAD", ec)) return "merge";
  if (fs::exists(dir / "CHERRY_PICK_HEAD", ec)) return "cherry-pick";
  if (fs::exists(dir / "REVERT_HEAD", ec)) return "revert";
  return "";
}

// The working files and index as two tree hashes ("" when nothing differs from HEAD), written
// without touching either: "stash create" makes the commit but stores no stash entry.
std::string working_state(const std::string& path) {
  RunResult r = run_git({"stash", "create"}, path);
  const std::string commit = trim(r.out);
  if (!r.success || commit.empty()) return "";
  RunResult trees = run_git({"rev-parse", commit + "^{tree}", commit + "^2^{tree}"}, path);
  return trees.success ? trim(trees.out) : commit;
}

bool needs_working_state(const std::string& action) { return action == "stash" || action == "stash_apply"; }

Json references_snapshot(const std::string& path) {
  Json s = Json::object();
  RunResult head_ref = run_git({"symbolic-ref", "-q", "HEAD"}, path);
  s["head_ref"] = head_ref.success ? trim(head_ref.out) : "";
  RunResult head = run_git({"rev-parse", "-q", "--verify", "HEAD"}, path);
  s["head"] = head.success ? trim(head.out) : "";
  Json refs = Json::object();
  RunResult list = run_git({"for-each-ref", "--format=%(objectname) %(refname)", "refs/heads", "refs/tags", "refs/stash"},
                           path);
  for (std::string_view line : split_lines(list.out)) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string name(line.substr(space + 1));
    // Backups are the safety net of the changes undo takes back; undo leaves them alone.
    if (starts_with(name, "refs/heads/backup/")) continue;
    refs[name] = std::string(line.substr(0, space));
  }
  s["refs"] = std::move(refs);
  return s;
}

// The references of each repository as last read, with the stamp of its references taken just
// before the read: while the stamp is the same, so are the references, and the snapshot taken
// around every change (twice for each, and a line staged is one change) needs no git run.
struct KeptReferences {
  std::string stamp;
  Json snapshot;
};
std::mutex kept_references_mutex;
std::map<std::string, KeptReferences> kept_references;

Json snapshot(const std::string& path, const fs::path& dir, const std::string& action) {
  const std::string key = utf8_string(dir);
  const std::string stamp = references_stamp(path);
  Json s;
  if (!stamp.empty()) {
    std::lock_guard<std::mutex> lock(kept_references_mutex);
    auto it = kept_references.find(key);
    if (it != kept_references.end() && it->second.stamp == stamp) s = it->second.snapshot;
  }
  if (s.is_null()) {
    s = references_snapshot(path);
    if (!stamp.empty()) {
      std::lock_guard<std::mutex> lock(kept_references_mutex);
      if (kept_references.size() > 64) kept_references.clear();
      kept_references[key] = {stamp, s};
    }
  }
  s["stopped"] = stopped_state_in(dir);
  if (needs_working_state(action)) s["state"] = working_state(path);
  return s;
}

std::string ref_value(const Json& snap, const std::string& ref) {
  auto it = snap["refs"].find(ref);
  return it == snap["refs"].end() ? "" : it->get<std::string>();
}

std::string short_ref(const std::string& ref) {
  for (const char* prefix : {"refs/heads/", "refs/tags/", "refs/"})
    if (starts_with(ref, prefix)) return ref.substr(std::string(prefix).size());
  return ref;
}

std::string short_sha(const std::string& sha) { return sha.substr(0, 7); }

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The mode as a description names it: "Reset main to 1234567 (hard)".
std::string reset_word(ResetMode mode) {
  switch (mode) {
    case ResetMode::Soft: return "soft";
    case ResetMode::Mixed: return "mixed";
    case ResetMode::Hard: return "hard";
    case ResetMode::Keep: return "keep";
    case ResetMode::Merge: return "merge";
  }
  return "mixed";
}

std::string branch_phrase(const Json& snap) {
  const std::string ref = snap["head_ref"].get<std::string>();
  return ref.empty() ? "the detached HEAD" : short_ref(ref);
}

std::string describe(const std::string& action, const Json& args, const Json& before) {
  const std::string on = branch_phrase(before);
  if (action == "commit" || action == "commit_and_push") {
    const std::string verb = arg_flag(args, "amend") ? "Amend" : "Commit";
    return verb + (action == "commit_and_push" ? " and push " : " ") + quoted(arg_text(args, "subject")) + " on " + on;
  }
  if (action == "checkout_branch") return "Check out " + arg_text(args, "branch_name");
  if (action == "stash_and_checkout") return "Stash the changes and switch to " + arg_text(args, "branch_name");
  if (action == "checkout_bringing_changes") return "Switch to " + arg_text(args, "branch_name") + " with the changes";
  if (action == "create_branch") return "Create branch " + arg_text(args, "branch_name");
  if (action == "delete_branch") return "Delete branch " + arg_text(args, "branch_name");
  if (action == "merge_branch") return "Merge " + arg_text(args, "source_branch") + " into " + on;
  if (action == "reset_branch") {
    const auto mode = mode_named<ResetMode>(arg_text(args, "reset_type")).value_or(ResetMode::Mixed);
    return "Reset " + on + " to " + short_sha(arg_text(args, "target_sha")) + " (" + reset_word(mode) + ")";
  }
  if (action == "rebase_branch") return "Rebase " + on + " onto " + arg_text(args, "upstream");
  if (action == "execute_interactive_rebase") return "Edit the history of " + on;
  if (action == "cherry_pick") {
    const size_t n = args.contains("shas") ? args["shas"].size() : 0;
    return "Cherry-pick " + (n == 1 ? "1 commit" : std::to_string(n) + " commits") + " onto " + on;
  }
  if (action == "revert_commit") return "Revert " + short_sha(arg_text(args, "sha")) + " on " + on;
  if (action == "apply_patch") {
    const std::string file = std::filesystem::path(arg_text(args, "patch_file")).filename().string();
    return "Apply " + file + (arg_text(args, "mode") == "commit" || arg_text(args, "mode").empty()
                                  ? " onto " + on
                                  : " to the files");
  }
  if (action == "bisect_start") return "Start a bisect";
  if (action == "bisect_mark") return "Mark the bisect's commit " + arg_text(args, "verdict");
  if (action == "bisect_reset") return "Stop the bisect";
  if (action == "stash") {
    const std::string message = arg_text(args, "message");
    return message.empty() ? "Stash changes on " + on : "Stash " + quoted(message);
  }
  if (action == "stash_apply")
    return (arg_flag(args, "delete") ? "Pop " : "Apply ") + arg_text(args, "ref");
  if (action == "stash_drop") return "Drop " + arg_text(args, "ref");
  if (action == "create_tag") {
    const std::string at = arg_text(args, "sha");
    return "Create tag " + arg_text(args, "name") + " at " + (at.size() == 40 ? short_sha(at) : at);
  }
  if (action == "delete_tag") return "Delete tag " + arg_text(args, "name");
  if (action == "push_tag") return "Push tag " + arg_text(args, "name") + " to " + arg_text(args, "remote");
  if (action == "delete_remote_tag") return "Delete tag " + arg_text(args, "name") + " on " + arg_text(args, "remote");
  if (action == "pull" || action == "pull_with") return "Pull into " + on;
  if (action == "rename_branch") return "Rename branch " + arg_text(args, "old_name") + " to " + arg_text(args, "new_name");
  if (action == "delete_remote_branch")
    return "Delete branch " + arg_text(args, "branch") + " on " + arg_text(args, "remote");
  if (action == "push_branch") return "Push " + arg_text(args, "branch") + " to " + arg_text(args, "remote");
  if (action == "add_worktree") return "Add the worktree " + arg_text(args, "folder");
  if (action == "remove_worktree") return "Remove the worktree " + arg_text(args, "folder");
  if (action == "prune_worktrees") return "Forget the worktrees whose folders are gone";
  if (action == "update_submodules") return "Update the submodules";
  if (action == "push") return "Push " + on;
  if (action == "stage_file") return "Stage " + arg_text(args, "file_path");
  if (action == "unstage_file") return "Unstage " + arg_text(args, "file_path");
  if (action == "stage_all") return "Stage all changes";
  if (action == "unstage_all") return "Unstage all changes";
  if (action == "discard_files") return "Discard changes";
  if (action == "resolve_conflict") return "Resolve " + arg_text(args, "file_path");
  if (action == "open_merge_tool") return "Resolve " + arg_text(args, "file_path") + " in the merge tool";
  if (action == "resolve_conflict_with") {
    const std::string choice = arg_text(args, "choice");
    return (choice == "delete" ? "Resolve " + arg_text(args, "file_path") + " by deleting it"
                               : "Resolve " + arg_text(args, "file_path") + " with " + choice);
  }
  if (action == "skip_operation") return "Skip the commit that stopped on " + on;
  std::string words = action;
  std::replace(words.begin(), words.end(), '_', ' ');
  if (!words.empty()) words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
  return words;
}

// How an action is taken back, or kind::kNone.
std::string undo_kind(const std::string& action, const Json& args, const Json& before) {
  if (action == "commit") return kind::kSoft;
  if (action == "reset_branch") {
    switch (mode_named<ResetMode>(arg_text(args, "reset_type")).value_or(ResetMode::Mixed)) {
      case ResetMode::Soft: return kind::kSoft;
      case ResetMode::Mixed: return kind::kMixed;
      case ResetMode::Hard:
      case ResetMode::Keep:
      case ResetMode::Merge: return kind::kKeep;
    }
  }
  // A squash merge commits nothing: what it staged is the user's to keep or drop.
  if (action == "merge_branch")
    return mode_named<MergeOption>(arg_text(args, "option")) == MergeOption::Squash ? kind::kNone : kind::kKeep;
  if (action == "rebase_branch" || action == "execute_interactive_rebase" || action == "cherry_pick" ||
      action == "revert_commit" || action == "pull" || action == "pull_with")
    return kind::kKeep;
  // As commits, a patch is taken back as a cherry-pick is; applied to the files it is listed only.
  if (action == "apply_patch") {
    const std::string mode = arg_text(args, "mode");
    return mode == "commit" || mode.empty() ? kind::kKeep : kind::kNone;
  }
  if (action == "checkout_branch") return kind::kCheckout;
  if (action == "create_branch" || action == "delete_branch" || action == "create_tag" || action == "delete_tag")
    return kind::kRefs;
  if (action == "stash") return kind::kStashSave;
  // Taking applied changes out again is only sure to lose nothing when there were none before.
  if (action == "stash_apply") return before.value("state", "").empty() ? kind::kStashApply : kind::kNone;
  if (action == "stash_drop") return kind::kStashDrop;
  // A pushed branch, a deleted remote branch (its tip is kept in refs/quorvel/remote-backups/),
  // worktrees and submodules are not taken back by undo: none of these is a ref of this
  // repository alone that undo could set back without losing someone's work.
  if (action == "rename_branch") return kind::kRename;
  return kind::kNone;
}

bool same_refs(const Json& a, const Json& b) {
  return a["head_ref"] == b["head_ref"] && a["head"] == b["head"] && a["refs"] == b["refs"] &&
         a.value("state", "") == b.value("state", "") && a["stopped"] == b["stopped"];
}

std::string new_id() {
  static std::mt19937_64 random{std::random_device{}()};
  std::ostringstream id;
  id << std::hex << random();
  return id.str();
}

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An entry that records no change: why the journal started again.
Json notice_entry(const std::string& text) {
  const Json empty = {{"head_ref", ""}, {"head", ""}, {"refs", Json::object()}, {"stopped", ""}};
  return {{"id", new_id()}, {"timestamp", now_seconds()}, {"action", "journal_set_aside"}, {"description", text},
          {"kind", kind::kNone}, {"undone", false}, {"stopped", false}, {"args", Json::object()},
          {"before", empty}, {"after", empty}};
}


// The stash entry `ref` names ("stash@{n}"), with its message, before an operation drops it.
Json stash_entry(const std::string& path, const std::string& ref) {
  RunResult list = run_git({"stash", "list", "--format=%gd%x1f%H%x1f%gs"}, path);
  size_t position = 0;
  for (std::string_view line : split_lines(list.out)) {
    auto fields = split(line, "\x1f");
    if (fields.size() == 3 && fields[0] == ref)
      return {{"sha", std::string(fields[1])}, {"message", std::string(fields[2])}, {"position", position}};
    ++position;
  }
  return nullptr;
}

// Whether a stash entry with commit `sha` is listed.
bool stash_holds(const std::string& path, const std::string& sha) {
  RunResult list = run_git({"stash", "list", "--format=%H"}, path);
  for (std::string_view line : split_lines(list.out))
    if (line == sha) return true;
  return false;
}

// Stores a dropped entry again at the position it had: the entries above it are taken off
// (their commits are in hand) and stored again on top of it, in their order.
std::optional<RunResult> store_stash_at(const std::string& path, const Json& entry) {
  const size_t position = entry.value("position", size_t{0});
  std::vector<std::pair<std::string, std::string>> above;
  RunResult list = run_git({"stash", "list", "--format=%H%x1f%gs"}, path);
  for (std::string_view line : split_lines(list.out)) {
    if (above.size() >= position) break;
    auto fields = split(line, "\x1f");
    if (fields.size() == 2) above.emplace_back(std::string(fields[0]), std::string(fields[1]));
  }
  for (size_t i = 0; i < above.size(); ++i)
    if (RunResult r = run_git({"stash", "drop", "-q", "stash@{0}"}, path); !r.success) return r;
  above.insert(above.end(), {entry["sha"].get<std::string>(), entry["message"].get<std::string>()});
  // Oldest first, so the entry that was on top is on top again.
  for (auto it = above.rbegin(); it != above.rend(); ++it)
    if (RunResult r = run_git({"stash", "store", "-m", it->second, it->first}, path); !r.success) return r;
  return std::nullopt;
}

// An entry keeps only the refs the change moved, so a repository with thousands of tags does
// not make every entry (and every write of the journal) large.
void keep_changed_refs_only(Json& before, Json& after) {
  std::vector<std::string> unchanged;
  for (const auto& [name, value] : before["refs"].items())
    if (ref_value(after, name) == value.get<std::string>()) unchanged.push_back(name);
  for (const auto& name : unchanged) {
    before["refs"].erase(name);
    after["refs"].erase(name);
  }
}

// Makes `second` (from S1 to S2) cover both steps, from `first`'s start S0 to S2. Each entry
// holds only the refs its step moved: a ref the other step left alone had the same value at
// both ends of that step.
void join_steps(const Json& first, Json& second) {
  std::set<std::string> names;
  for (const Json* step : std::initializer_list<const Json*>{&first, &second})
    for (const char* end : {"before", "after"})
      for (const auto& [name, _] : (*step)[end]["refs"].items()) names.insert(name);
  auto moved_by = [](const Json& step, const std::string& name) {
    return step["before"]["refs"].contains(name) || step["after"]["refs"].contains(name);
  };
  Json start = first["before"], end = second["after"];
  start["refs"] = Json::object();
  end["refs"] = Json::object();
  for (const auto& name : names) {
    const std::string s0 = moved_by(first, name) ? ref_value(first["before"], name) : ref_value(second["before"], name);
    const std::string s2 = moved_by(second, name) ? ref_value(second["after"], name) : ref_value(first["after"], name);
    if (s0 == s2) continue;
    if (!s0.empty()) start["refs"][name] = s0;
    if (!s2.empty()) end["refs"][name] = s2;
  }
  second["before"] = std::move(start);
  second["after"] = std::move(end);
}

// A branch's upstream settings, which deleting the branch removes with it.
Json upstream_of(const std::string& path, const std::string& branch) {
  Json settings = Json::object();
  for (const char* key : {"remote", "merge"}) {
    RunResult r = run_git({"config", "--get", "branch." + branch + "." + key}, path);
    if (r.success) settings[key] = trim(r.out);
  }
  return settings;
}

void restore_upstream(const std::string& path, const std::string& branch, const Json& settings) {
  for (const auto& [key, value] : settings.items())
    run_git({"config", "branch." + branch + "." + key, value.get<std::string>()}, path);
}

Json remote_tracking_refs(const std::string& path) {
  Json refs = Json::object();
  RunResult list = run_git({"for-each-ref", "--format=%(objectname) %(refname)", "refs/remotes"}, path);
  for (std::string_view line : split_lines(list.out)) {
    const size_t space = line.find(' ');
    if (space != std::string_view::npos) refs[std::string(line.substr(space + 1))] = std::string(line.substr(0, space));
  }
  return refs;
}

std::string record_entry(const fs::path& dir, Json entry);

// A fetch changes only remote-tracking branches, which undo does not move; it is listed when it
// removed some (the remote no longer has them), naming each with its last tip, so the commits
// can still be found.
std::string finish_fetch(const ChangeRecording& recording, const fs::path& dir, bool ok) {
  const Json& before = recording.before["remotes"];
  const Json after = remote_tracking_refs(recording.path);
  Json pruned = Json::object();
  std::string named;
  size_t count = 0;
  for (const auto& [name, sha] : before.items()) {
    if (after.contains(name) || name.ends_with("/HEAD")) continue;
    pruned[name] = sha;
    if (++count <= 10) named += (named.empty() ? "" : ", ") + name.substr(std::string("refs/remotes/").size()) + " (was " +
                                short_sha(sha.get<std::string>()) + ")";
  }
  if (pruned.empty()) return "";
  if (count > 10) named += " and " + std::to_string(count - 10) + " more";
  Json state = recording.before;
  state.erase("remotes");
  state["refs"] = Json::object();
  Json end = state;
  state["pruned"] = std::move(pruned);
  return record_entry(dir, {{"id", new_id()},
                            {"timestamp", now_seconds()},
                            {"action", "fetch"},
                            {"description", std::string(ok ? "Fetch" : "Fetch (failed)") + ": removed " +
                                                (count == 1 ? "the remote-tracking branch " : "the remote-tracking branches ") +
                                                named + ", which the remote no longer has"},
                            {"kind", kind::kNone},
                            {"undone", false},
                            {"stopped", false},
                            {"args", Json::object()},
                            {"before", std::move(state)},
                            {"after", std::move(end)}});
}

// Appends one entry to the journal, under its lock; the note for the operation's answer.
std::string record_entry(const fs::path& dir, Json entry) {
  JournalLock lock(dir, true);
  if (!lock.problem().empty()) return not_kept(lock.problem());
  Journal journal = load_journal(dir);
  if (!journal.notice.empty()) journal.entries.push_back(notice_entry(journal.notice));
  journal.own.resize(journal.entries.size(), true);
  journal.entries.push_back(std::move(entry));
  journal.own.push_back(true);
  if (const std::string why = save_journal(dir, journal); !why.empty()) return not_kept(why);
  return journal.notice;
}

}  // namespace

bool is_recorded_change(const std::string& operation) { return recorded_operations().count(operation) > 0; }

ChangeRecording begin_change(const std::string& path, const std::string& operation, const Json& args) {
  ChangeRecording recording{path, operation, args, Json::object(), false, {}};
  try {
    auto dir = git_dir(path);
    if (!dir) return recording;
    recording.before = snapshot(path, *dir, operation);
    if (operation == "stash_drop" || (operation == "stash_apply" && arg_flag(args, "delete")))
      recording.before["stash_entry"] = stash_entry(path, arg_text(args, "ref"));
    if (operation == "delete_branch") recording.before["upstream"] = upstream_of(path, arg_text(args, "branch_name"));
    if (operation == "fetch") recording.before["remotes"] = remote_tracking_refs(path);
    recording.active = true;
  } catch (const std::exception& e) {
    recording.problem = e.what();
  }
  return recording;
}

std::string finish_change(const ChangeRecording& recording, bool ok) {
  if (!recording.active) return ok && !recording.problem.empty() ? not_kept(recording.problem) : "";
  try {
    auto dir = git_dir(recording.path);
    if (!dir) return "";
    Json after = snapshot(recording.path, *dir, recording.action);
    // A failure that left everything as it was changed nothing worth listing.
    if (!ok && same_refs(recording.before, after)) return "";
    if (recording.action == "fetch") return finish_fetch(recording, *dir, ok);
    // A change that moved nothing undo takes back (a stash with nothing to stash, a checkout of
    // the current branch, a reset to where the branch is) is not listed: its undo would act on
    // what came before it.
    const std::string how = ok ? undo_kind(recording.action, recording.args, recording.before) : kind::kNone;
    if (!how.empty() && same_refs(recording.before, after)) return "";
    Json before = recording.before;
    keep_changed_refs_only(before, after);
    JournalLock lock(*dir, true);
    if (!lock.problem().empty()) return not_kept(lock.problem());
    Journal journal = load_journal(*dir);
    if (!journal.notice.empty()) journal.entries.push_back(notice_entry(journal.notice));
    Json& entries = journal.entries;
    journal.own.resize(entries.size(), true);
    Json entry = {{"id", new_id()},
                  {"timestamp", now_seconds()},
                  {"action", recording.action},
                  {"description", describe(recording.action, recording.args, recording.before)},
                  {"kind", how},
                  {"undone", false},
                  {"stopped", !after["stopped"].get<std::string>().empty()},
                  {"args", kept_args(recording.args)},
                  {"before", before},
                  {"after", after}};
    // An operation stopped on conflicts and later finished (continued, or a merge committed) is
    // one change: its undo goes back to before it started.
    if (!entries.empty() && journal.own.back() && ok && !entry["stopped"].get<bool>()) {
      Json& last = entries.back();
      if (last.value("stopped", false) && !last["undone"].get<bool>() && last["after"]["head_ref"] == after["head_ref"] &&
          recording.before["stopped"] != "") {
        entry["action"] = last["action"];
        entry["description"] = last["description"].get<std::string>() + " (finished after conflicts)";
        join_steps(last, entry);
        entry["kind"] = kind::kKeep;
        last["stopped"] = false;
      }
    }
    if (entry["stopped"].get<bool>()) entry["kind"] = kind::kNone;
    entries.push_back(std::move(entry));
    journal.own.push_back(true);
    const std::string why = save_journal(*dir, journal);
    if (!why.empty()) return not_kept(why);
    if (!journal.notice.empty()) return journal.notice;
  } catch (const std::exception& e) {
    return not_kept(e.what());
  }
  return "";
}

std::vector<UndoEntry> GitEngine::get_undo_history(const std::string& path) {
  std::vector<UndoEntry> list;
  auto dir = git_dir(path);
  if (!dir) return list;
  JournalLock lock(*dir, false);
  Journal journal = load_journal(*dir);
  if (!journal.notice.empty()) {
    // Said once in the history itself, where the user looks for what was lost.
    journal.entries.push_back(notice_entry(journal.notice));
    if (lock.problem().empty()) save_journal(*dir, journal);
  }
  journal.own.resize(journal.entries.size(), true);
  for (size_t i = journal.entries.size(); i-- > 0;) {
    const Json& it = journal.entries[i];
    UndoEntry e;
    e.id = it["id"];
    e.timestamp = it["timestamp"];
    e.action = it["action"];
    e.description = it["description"];
    e.undone = it["undone"];
    e.received = !journal.own[i];
    e.undoable = !e.undone && !e.received && !it["kind"].get<std::string>().empty();
    list.push_back(std::move(e));
  }
  return list;
}

namespace {

OpResult refused(const std::string& why) { return {false, why + " Nothing was undone."}; }

OpResult failed_step(const std::string& what, const RunResult& r) {
  return {false, what + " failed: " + trim(r.err.empty() ? r.out : r.err)};
}

// Moves every ref the change touched, other than the current branch, back to its value before.
std::optional<OpResult> restore_refs(const std::string& path, const Json& before, const Json& after,
                                     const std::set<std::string>& skip) {
  std::set<std::string> names;
  for (const auto& [name, _] : before["refs"].items()) names.insert(name);
  for (const auto& [name, _] : after["refs"].items()) names.insert(name);
  for (const auto& name : names) {
    if (skip.count(name) || name == "refs/stash") continue;
    const std::string was = ref_value(before, name), is = ref_value(after, name);
    if (was == is) continue;
    RunResult r = was.empty() ? run_git({"update-ref", "-m", "Quorvel: undo", "-d", name, is}, path)
                              : run_git({"update-ref", "-m", "Quorvel: undo", name, was, is}, path);
    if (!r.success) return failed_step("Restoring " + short_ref(name), r);
  }
  return std::nullopt;
}

}  // namespace

OpResult GitEngine::undo(const std::string& path, const std::string& id) {
  auto dir = git_dir(path);
  if (!dir) return {false, "This folder is not a git repository."};
  JournalLock lock(*dir, false);
  if (!lock.problem().empty()) return {false, "The undo history cannot be changed (" + lock.problem() + "). Nothing was undone."};
  Journal journal = load_journal(*dir);
  if (!journal.notice.empty()) {
    journal.entries.push_back(notice_entry(journal.notice));
    save_journal(*dir, journal);
    return {false, journal.notice + " Nothing was undone."};
  }
  Json& entries = journal.entries;
  Json* entry = nullptr;
  for (size_t i = entries.size(); i-- > 0;) {
    if (entries[i]["id"] == id && !journal.own[i])
      return refused("This change came with the repository: Quorvel did not record it for you on this computer, "
                     "so it is not acted on.");
    if (journal.own[i] && !entries[i]["undone"].get<bool>() && !entries[i]["kind"].get<std::string>().empty()) {
      entry = &entries[i];
      break;
    }
  }
  if (!entry) return {false, "There is nothing to undo."};
  if ((*entry)["id"] != id)
    return refused("The newest change that can be undone is no longer the one shown (" +
                   (*entry)["description"].get<std::string>() + ").");
  const std::string kind = (*entry)["kind"];
  const Json& before = (*entry)["before"];
  const Json& after = (*entry)["after"];
  const Json now = snapshot(path, *dir, kind == kind::kStashSave || kind == kind::kStashApply ? "stash" : "");

  if (const std::string stopped = now["stopped"]; !stopped.empty())
    return refused("A " + stopped + " is stopped half-way: continue or abort it first.");
  // Everything the change touched must still be as the change left it.
  std::set<std::string> names;
  for (const auto& [name, _] : before["refs"].items()) names.insert(name);
  for (const auto& [name, _] : after["refs"].items()) names.insert(name);
  for (const auto& name : names) {
    if (ref_value(before, name) == ref_value(after, name)) continue;
    if (ref_value(now, name) != ref_value(after, name))
      return refused(short_ref(name) == "stash"
                         ? "The stash changed since."
                         : quoted(short_ref(name)) + " moved since this change (perhaps outside Quorvel).");
  }
  const bool moves_head = kind == kind::kSoft || kind == kind::kMixed || kind == kind::kKeep || kind == kind::kCheckout ||
                          kind == kind::kStashSave || kind == kind::kStashApply;
  if (moves_head && (now["head_ref"] != after["head_ref"] || now["head"] != after["head"]))
    return refused("HEAD is no longer where this change left it (a checkout or commit since?).");
  if ((kind == kind::kStashSave || kind == kind::kStashApply) && now.value("state", "") != after.value("state", ""))
    return refused("The files changed since; stash or commit those changes first.");
  // Taking a stash back out needs the very entry it made on top: never an older one.
  if (kind == kind::kStashSave) {
    const std::string made = ref_value(after, "refs/stash");
    if (made.empty() || made == ref_value(before, "refs/stash") || ref_value(now, "refs/stash") != made)
      return refused("The stash entry this change made is no longer the newest one.");
  }
  // A dropped entry is stored again only while it is not in the stash already.
  if (before.contains("stash_entry") && before["stash_entry"].is_object() &&
      stash_holds(path, before["stash_entry"]["sha"].get<std::string>()))
    return refused("The stash entry is in the stash again already.");
  // Moving the branch back resets the index: work staged since would be unstaged, and a staged
  // version that differs from its file lost.
  if ((kind == kind::kMixed || kind == kind::kKeep) && has_staged_changes(path))
    return refused("You have staged changes since; undoing this would take them out of the index. Commit or "
                   "stash them first, or unstage them.");

  const std::string head_ref = after["head_ref"];
  std::set<std::string> skip;
  if (kind == kind::kSoft || kind == kind::kMixed || kind == kind::kKeep) {
    skip.insert(head_ref);
    const std::string target = before["head"];
    RunResult r;
    if (target.empty()) {
      // The change made the branch's first commit: the branch is unborn again, the index kept.
      r = run_git({"update-ref", "-m", "Quorvel: undo", "-d", head_ref.empty() ? "HEAD" : head_ref,
                   after["head"].get<std::string>()}, path);
    } else {
      r = run_git({"reset", "-q", "--" + kind, target, "--"}, path);
    }
    if (!r.success) return failed_step("Moving " + branch_phrase(after) + " back", r);
  } else if (kind == kind::kCheckout) {
    const std::string was = before["head_ref"];
    // A branch the checkout made (from a remote branch) goes after HEAD has left it.
    RunResult r = was.empty() ? run_git({"checkout", "-q", "--detach", before["head"].get<std::string>(), "--"}, path)
                              : run_git({"checkout", "-q", short_ref(was), "--"}, path);
    if (!r.success) return failed_step("Checking out " + (was.empty() ? short_sha(before["head"]) : short_ref(was)), r);
  } else if (kind == kind::kStashSave) {
    RunResult r = run_git({"stash", "pop", "--index", "-q"}, path);
    if (!r.success) return failed_step("Putting the stashed changes back", r);
  } else if (kind == kind::kRename) {
    // "-m" back carries the upstream settings and HEAD (here or in another worktree) back too.
    const std::string old_name = arg_text((*entry)["args"], "old_name"), new_name = arg_text((*entry)["args"], "new_name");
    RunResult r = run_git({"branch", "-m", "--end-of-options", new_name, old_name}, path);
    if (!r.success) return failed_step("Renaming " + new_name + " back to " + old_name, r);
    skip.insert("refs/heads/" + old_name);
    skip.insert("refs/heads/" + new_name);
  } else if (kind == kind::kStashApply || kind == kind::kStashDrop) {
    const Json& dropped = before.contains("stash_entry") ? before["stash_entry"] : Json(nullptr);
    if (!dropped.is_null())
      if (auto r = store_stash_at(path, dropped)) return failed_step("Storing the stash entry again", *r);
    if (kind == kind::kStashApply) {
      // The files hold exactly what applying the entry wrote onto a clean tree, and the entry is
      // in the stash: taking those changes out loses nothing.
      RunResult r = run_git({"reset", "-q", "--hard", "HEAD"}, path);
      if (!r.success) return failed_step("Taking the applied changes out", r);
    }
  }
  if (auto problem = restore_refs(path, before, after, skip)) return *problem;
  if (before.contains("upstream"))
    restore_upstream(path, arg_text((*entry)["args"], "branch_name"), before["upstream"]);

  (*entry)["undone"] = true;
  const std::string description = (*entry)["description"];
  if (const std::string why = save_journal(*dir, journal); !why.empty())
    return {true, "Undone: " + description + ".\nThe undo history could not record that it was undone (" + why + ")."};
  return {true, "Undone: " + description + "."};
}
