#pragma once
// Plain records the engine returns. records_json.cpp is the one place that turns each into
// ordered JSON, with its keys in the order the page relies on.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// The engine's one way of reporting what an operation did: whether it worked, the text for
// the user (git's own text, in the user's language, whenever git explained a failure; an
// engine sentence otherwise), a short code for a result the page must tell apart
// ("conflicts", "not_fully_merged"…, see repository_state.hpp; empty for none) and, where the
// engine explains the result in its own words beside git's text, that sentence. The answer's
// value is [ok, message] (a bare boolean for the operations whose answer has always been one);
// the code and the sentence travel beside it in the bridge's reply, never inside it.
struct OpResult {
  bool ok = false;
  std::string message;
  std::string outcome;
  std::string sentence;

  OpResult() = default;
  OpResult(bool ok_, std::string message_, std::string outcome_ = "", std::string sentence_ = "")
      : ok(ok_), message(std::move(message_)), outcome(std::move(outcome_)), sentence(std::move(sentence_)) {}
};

// What a read gives: its value, or the failed OpResult that says why there is none. The bridge
// answers a failure as an error, so a read that failed never looks like an empty answer.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(OpResult failure) : failure_(std::move(failure)) { failure_.ok = false; }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The failure: its message and code. Empty for a value.
  const OpResult& failure() const { return failure_; }
  const std::string& error() const { return failure_.message; }

  // Reading the value of a failure is a fault of the caller; it throws with the failure's text.
  T& value() & { return checked(), *value_; }
  const T& value() const& { return checked(), *value_; }
  // By value: a temporary's value stays valid where it is used (a range-for over a call's value).
  T value() && { return checked(), std::move(*value_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  void checked() const {
    if (!value_) throw std::logic_error("The value of a failed read was used: " + failure_.message);
  }
  std::optional<T> value_;
  OpResult failure_;
};

struct RepoInfo {
  bool valid = false;
  std::string path;
  std::string name;
  std::string current_branch;
  int64_t unstaged_count = 0;
  int64_t staged_count = 0;
  bool is_rebasing = false;
  std::string operation;  // "" (null in JSON), "merge", "rebase", "cherry-pick", "revert"
  int64_t conflicted_count = 0;
  std::optional<std::string> upstream;  // the current branch's upstream, e.g. "origin/main"
  int64_t ahead = 0;                    // commits on the branch that its upstream lacks
  int64_t behind = 0;                   // and the other way round
  // Why an existing folder is not valid, in git's words (not a repository, or one git refuses
  // to read, such as a repository owned by another user); empty otherwise.
  std::string error;
  // Changes whenever a reference or HEAD moves: a refresh re-reads the graph only then.
  std::string refs_stamp;
  // No git program could be started at all: not a fault of the folder (error says how to
  // install git).
  bool git_missing = false;
  // A stopped cherry-pick, revert, rebase step or am with nothing left to commit (the index
  // equals HEAD, nothing in conflict): git can skip it (JSON member only when true).
  bool can_skip = false;
};

struct RefLabel {
  std::string name;
  std::string type;  // "head", "head_detached", "tag", "remote", "local"
};

struct CommitEntry {
  std::string sha;
  std::string short_sha;
  std::vector<std::string> parents;
  std::string author_name;
  std::string author_email;
  int64_t timestamp = 0;
  std::string subject;
  std::optional<std::vector<RefLabel>> refs;  // graph entries only
};

struct FileEntry {
  std::string path;
  std::string status;  // one character
  std::string name;
  // In the changes lists only, as JSON members after the others when set: a staged rename's
  // former name, and that the file is untracked (its status stays "A").
  std::string old_path{};
  bool untracked = false;
};

struct StatusLists {
  std::vector<FileEntry> unstaged;
  std::vector<FileEntry> staged;
};

struct CommitDetails {
  bool found = false;  // false: JSON is an empty object
  std::string sha;
  std::string short_sha;
  std::vector<std::string> parents;
  std::string author_name;
  std::string author_email;
  std::string committer_name;
  std::string committer_email;
  int64_t timestamp = 0;
  std::string subject;
  std::string body;
  std::vector<FileEntry> files;  // JSON key order here: status, path, name
  // git's verification of the commit's signature: "good", "bad", "unknown_key", "expired",
  // "revoked" or "none"; who signed and with which key, as git names them.
  struct Signature {
    std::string status = "none";
    std::string signer;
    std::string key;
  } signature;
};

struct DiffLine {
  std::string type;  // "add", "delete", "context"
  std::optional<int64_t> old_line;
  std::optional<int64_t> new_line;
  std::string content;
};

// Where a hunk starts among a diff's lines, and the function or section git names for it.
struct DiffHunk {
  int64_t line = 0;  // index into FileDiff::lines
  std::string header;   // "@@ -12,7 +12,8 @@"
  std::string section;  // text git prints after the header, "" when none
};

struct FileDiff {
  std::string file_path;
  std::vector<DiffLine> lines;
  // Members that appear in the JSON only when set: the file is too large to show (lines
  // empty, size in bytes), or its content is binary (lines empty).
  bool too_large = false;
  uint64_t size = 0;
  bool binary = false;
  // Also only when set, after the ones above: the name the file was renamed from, the hunks,
  // and for binary files and images the size of each side (absent side: null) with, for
  // images small enough, each side's bytes in base64 and their media type.
  std::string old_path{};
  std::vector<DiffHunk> hunks{};
  bool has_sides = false;
  std::optional<uint64_t> old_size{};
  std::optional<uint64_t> new_size{};
  std::string image_type{};  // "image/png", …; empty when the file is no image
  std::optional<std::string> old_image{};
  std::optional<std::string> new_image{};
  // A submodule's entry: the two commits it records and, when the submodule has them, the
  // commits between (newest first). JSON member "submodule" only when set.
  struct SubmoduleCommit {
    std::string sha;
    std::string subject;
  };
  struct SubmoduleChange {
    std::optional<std::string> old_sha;
    std::optional<std::string> new_sha;
    std::vector<SubmoduleCommit> commits;
  };
  std::optional<SubmoduleChange> submodule{};
  // Also only when set, after the ones above: a file whose kind changed (a file became a
  // symbolic link, ...), shown as its two parts, the old one removed and the new one added
  // (type_change: {"from": "file", "to": "link"}); with white space ignored, that every
  // change of the file is one of white space (lines empty); and for uncommitted changes the
  // hash of the diff the line operations act on, which they take back to refuse a file that
  // changed since (diff_hash).
  std::string type_change_from{};
  std::string type_change_to{};
  bool whitespace_only = false;
  std::string diff_hash{};
};

struct BranchEntry {
  std::string name;
  bool is_current = false;
  std::optional<std::string> upstream;
  int64_t ahead = 0;
  int64_t behind = 0;
  // The other worktree the branch is checked out in (JSON member only when set).
  std::optional<std::string> worktree{};
};

struct StashEntry {
  std::string ref;
  std::string msg;
};

struct SubmoduleEntry {
  std::string path;
  std::string name;
};

struct SidebarData {
  std::vector<BranchEntry> branches;
  std::vector<std::string> remotes;
  std::vector<std::string> tags;
  std::vector<StashEntry> stashes;
  std::vector<SubmoduleEntry> submodules;
};

// One commit in a file's history: the commit (without refs), the file's name in it and how the
// commit changed it ("A", "M", "D" or "R").
struct FileHistoryEntry {
  CommitEntry commit;
  std::string path;
  std::string status;
};

struct BlameCommit {
  std::string sha;
  std::string author_name;
  std::string author_email;
  int64_t timestamp = 0;
  std::string subject;
  // The commit and file name the lines came from before this commit; absent when the commit
  // brought the lines in from nothing (it added the file, or is where the history ends).
  std::optional<std::string> previous_sha;
  std::optional<std::string> previous_path;
};

struct BlameLine {
  std::string sha;
  int64_t line = 0;
  int64_t original_line = 0;
  std::string original_path;
  std::string content;
};

struct Blame {
  std::vector<BlameCommit> commits;  // in order of first appearance; JSON: an object by sha
  std::vector<BlameLine> lines;
  std::optional<std::string> error;  // JSON member only when blame failed
};

// The files changed between two trees, keys ordered like a commit's files (status, path, name).
struct ChangedFiles {
  std::vector<FileEntry> files;
};

struct CloneResult {
  bool ok = false;
  std::string message;
  std::string cloned_path;
};

struct RebaseAction {
  std::string action = "pick";
  std::string sha;
  std::optional<std::string> message;  // reword: the new message; squash: the combined one
};

// One saved tip of a branch, taken before a history change.
struct BackupEntry {
  std::string ref;
  std::string sha;
  int64_t timestamp = 0;  // when the backup was taken, seconds since 1970
  std::string subject;
};

// A conflicted file: the work tree's text with git's markers, and each side as the index holds
// it (base, ours, theirs; absent where that side has no file, or is binary or too large).
struct ConflictContent {
  std::optional<std::string> content;
  std::optional<std::string> error;
  std::optional<std::string> base, ours, theirs;
  std::string kind;  // as merge_preview.hpp names them; empty when the file has no conflict
  bool binary = false;
  std::optional<uint64_t> base_size, ours_size, theirs_size;
  std::string image_type;                        // set when both sides may be shown as images
  std::optional<std::string> ours_image, theirs_image;  // base64
};

// One changed line of a file's diff, named as get_file_diff numbers it: a removed line by its
// old number, an added line by its new number; the other number is absent.
struct ChangedLine {
  std::optional<int64_t> old_line;
  std::optional<int64_t> new_line;
};

// One discard whose removed contents are kept: when, and the files it changed.
struct DiscardedEntry {
  std::string id;
  int64_t timestamp = 0;
  std::vector<std::string> files;
  // Its record could not be read: set aside (its copies stay in the folder `id` names) and
  // listed, never restored.
  bool damaged = false;
};

// One program a repository's own configuration or hooks folder would have git run.
struct TrustReason {
  std::string origin;  // the configuration file the key comes from, or the hook file
  std::string key;     // "core.fsmonitor", ..., or "hook"
  std::string value;   // the command, or the hook's name
  // Not among what the user saw when they trusted this repository (it is untrusted again).
  bool is_new = false;
  // The repository git enters on the opened one's behalf that names it (a submodule's or an
  // embedded repository's folder, absolute); empty for the opened repository itself.
  std::string repository;
};

// One worktree of a repository, as "git worktree list" gives it.
struct WorktreeEntry {
  std::string path;
  std::optional<std::string> branch;  // nullopt: detached
  std::string head;
  bool is_main = false;
  bool is_current = false;
  bool locked = false;
  bool prunable = false;
};

// A submodule: what the superproject records and what is checked out.
struct SubmoduleStatus {
  std::string path;
  std::string name;
  std::string url;
  std::string recorded_sha;
  std::optional<std::string> checked_out_sha;  // nullopt: not initialised
  std::string state;  // "uninitialized", "up_to_date", "modified", "out_of_date"
};

// The name and address commits are made with; nullopt where git has none.
struct UserIdentity {
  std::optional<std::string> name;
  std::optional<std::string> email;
};

struct RepositoryTrust {
  bool trusted = true;
  std::vector<TrustReason> reasons;
  // A read needed an object this partial clone does not hold, and git may not fetch it from the
  // remote while the repository is untrusted.
  bool missing_objects = false;
};

Json to_json(const OpResult& r);          // [ok, message] or [ok, message, outcome]
Json to_json(const RepoInfo& r);
Json to_json(const RefLabel& r);
Json to_json(const CommitEntry& r);
Json to_json(const std::vector<CommitEntry>& r);
Json to_json(const FileEntry& r);         // path, status, name
Json to_json(const StatusLists& r);
Json to_json(const CommitDetails& r);
Json to_json(const DiffLine& r);
Json to_json(const FileDiff& r);
Json to_json(const SidebarData& r);
Json to_json(const CloneResult& r);       // [ok, message, cloned_path]
Json to_json(const ConflictContent& r);
Json to_json(const std::vector<std::string>& r);
Json to_json(const std::vector<FileHistoryEntry>& r);
Json to_json(const Blame& r);
Json to_json(const ChangedFiles& r);
Json to_json(const DiscardedEntry& r);    // id, timestamp, files
Json to_json(const std::vector<DiscardedEntry>& r);
Json to_json(const RepositoryTrust& r);   // trusted, reasons [{origin, key, value[, new][, repository]}][, missing_objects]
Json to_json(const std::vector<BackupEntry>& r);
Json to_json(const UserIdentity& r);      // {name, email}, null where unknown
Json to_json(const std::vector<WorktreeEntry>& r);
Json to_json(const std::vector<SubmoduleStatus>& r);

// The same records written straight to JSON text, for the answers that can be large (tens of
// thousands of commits, paths or diff lines): no intermediate JSON tree is built. Key order
// and values are those of to_json, which for these records is defined by parsing this text.
std::string to_json_text(const std::vector<CommitEntry>& r);
std::string to_json_text(const StatusLists& r);
std::string to_json_text(const CommitDetails& r);
std::string to_json_text(const FileDiff& r);
std::string to_json_text(const std::vector<std::string>& r);
std::string to_json_text(const std::vector<FileHistoryEntry>& r);
std::string to_json_text(const Blame& r);
std::string to_json_text(const ChangedFiles& r);  // a JSON array
std::string to_json_text(const SidebarData& r);
// The non-empty names of NUL-separated text as a JSON array: to_json_text of those names, but a
// name that is not UTF-8 is {"path": its text, "path_bytes": its bytes in base64}.
std::string names_json_text(std::string_view nul_separated);

// Page-supplied rebase plan: objects with optional "action", "sha" and "message".
std::vector<RebaseAction> rebase_actions_from_json(const Json& items);

// Page-supplied changed lines: pairs [old_line, null] or [null, new_line]. nullopt, with the
// sentence in `error`, when an item is not such a pair.
std::optional<std::vector<ChangedLine>> changed_lines_from_json(const Json& items, std::string& error);
// One change made through Quorvel, as the undo history lists it (newest first).
struct UndoEntry {
  std::string id;
  int64_t timestamp = 0;  // seconds since 1970
  std::string action;     // the operation's name
  std::string description;
  bool undoable = false;  // can still be taken back (not undone, of a kind undo knows)
  bool undone = false;
  // Came with the repository's own journal (not signed with this user's key): listed, never
  // acted on.
  bool received = false;
};
Json to_json(const std::vector<UndoEntry>& r);
