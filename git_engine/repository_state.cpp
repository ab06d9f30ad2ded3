#include "repository_state.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <string_view>
#include <vector>

#include "git_engine.hpp"

namespace fs = std::filesystem;

namespace {

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

std::optional<fs::path> git_dir_of(const std::string& path) {
  // As bytes: the folder's name need not be UTF-8.
  RunResult r = run_git_bytes({"rev-parse", "--absolute-git-dir"}, path);
  const std::string dir = trim(r.out);
  if (!r.success || dir.empty()) return std::nullopt;
  return utf8_path(dir);
}

std::string stopped_operation_in(const fs::path& git_dir) {
  if (is_folder(git_dir / "rebase-merge")) return "rebase";
  if (is_folder(git_dir / "rebase-apply"))
    return path_exists(git_dir / "rebase-apply" / "applying") ? "am" : "rebase";
  if (path_exists(git_dir / "MERGE_HEAD")) return "merge";
  if (path_exists(git_dir / "CHERRY_PICK_HEAD")) return "cherry-pick";
  if (path_exists(git_dir / "REVERT_HEAD")) return "revert";
  // A sequence of picks or reverts that stopped on one with nothing to commit keeps no *_HEAD,
  // only its plan: the next step's command says which it is.
  std::FILE* todo = std::fopen(utf8_string(git_dir / "sequencer" / "todo").c_str(), "rb");
  if (!todo) return "";
  char first[16] = {};
  const size_t read = std::fread(first, 1, sizeof first - 1, todo);
  std::fclose(todo);
  const std::string_view step(first, read);
  if (step.starts_with("revert ") || step.starts_with("r ")) return "revert";
  if (step.starts_with("pick ") || step.starts_with("p ")) return "cherry-pick";
  return "";
}

std::string stopped_operation(const std::string& path) {
  const std::optional<fs::path> dir = git_dir_of(path);
  return dir ? stopped_operation_in(*dir) : "";
}

int64_t unmerged_path_count(const std::string& path) {
  // One line per stage of each unmerged path; names end at the NUL.
  RunResult r = run_git({"ls-files", "--unmerged", "-z"}, path);
  if (!r.success) return 0;
  int64_t count = 0;
  std::string_view last;
  std::string_view rest = r.out;
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t tab = entry.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string_view name = entry.substr(tab + 1);
    if (name != last) ++count;
    last = name;
  }
  return count;
}

bool index_lock_held(const std::string& path) {
  const std::optional<fs::path> dir = git_dir_of(path);
  return dir && path_exists(*dir / "index.lock");
}

bool has_staged_changes(const std::string& path) {
  // --quiet: exit 1 when something differs; 0 when nothing does. Any other failure (no
  // repository) counts as nothing staged, and the operation that follows reports it.
  return run_git({"diff", "--cached", "--quiet"}, path).exit_code == 1;
}

std::string outcome_after_failure(const std::string& path) {
  if (unmerged_path_count(path) > 0) return outcome::kConflicts;
  if (index_lock_held(path)) return outcome::kLocked;
  return "";
}

OpResult op_result_with_outcome(const std::string& path, const RunResult& r) {
  OpResult result = op_result_explained(r);
  if (!r.success) result.outcome = r.missing_objects ? outcome::kMissingObjects : outcome_after_failure(path);
  return result;
}

std::optional<std::string> unwritable_repository(const std::string& path) {
  if (!is_folder(utf8_path(path))) return "The folder " + path + " no longer exists.";
  const RepositoryDirs dirs = repository_dirs(path);
#ifndef _WIN32
  for (const std::string& dir : {dirs.git_dir, dirs.common_dir}) {
    if (dir.empty() || ::access(dir.c_str(), W_OK) == 0) continue;
    const int error = errno;
    if (error == ENOENT) continue;  // no repository to write: git says so itself
    return "Git cannot write to the repository in " + path + " (" + dir + ": " + std::strerror(error) +
           "), so nothing was changed there.";
  }
#else
  (void)dirs;
#endif
  return std::nullopt;
}

void explain_failed_change(const std::string& path, OpResult& result) {
  if (result.ok) return;
  if (!is_folder(utf8_path(path))) {
    // Nothing ran there: whatever the operation concluded on the way is no reason.
    result = {false, "The folder " + path + " no longer exists."};
    return;
  }
  if (const std::optional<std::string> why = unwritable_repository(path)) {
    // The code stays: what it names (a backup that could not be written, a push the remote
    // refused) is still so.
    if (trim_view(result.message).empty()) result.message = *why;
    result.sentence = *why;
    return;
  }
  if (result.outcome.empty() && index_lock_held(path)) {
    const std::string locked =
        "Another git program holds this repository's index (index.lock in its git folder), or left it behind when "
        "it stopped. Once no other git runs here, delete that file and try again.";
    result.outcome = outcome::kLocked;
    if (trim_view(result.message).empty()) result.message = locked;
    if (result.sentence.empty()) result.sentence = locked;
  }
}

std::string current_branch_ref(const std::string& path) {
  RunResult r = run_git({"symbolic-ref", "--quiet", "HEAD"}, path);
  const std::string ref = trim(r.out);
  return r.success && starts_with(ref, "refs/heads/") ? ref : "";
}

namespace {

// FNV-1a: the stamp is compared, never trusted for anything else.
struct StampHash {
  uint64_t value = 1469598103934665603ull;
  size_t bytes = 0;
  void add(std::string_view text) {
    for (unsigned char c : text) value = (value ^ c) * 1099511628211ull;
    bytes += text.size();
  }
  std::string text() const {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
    return std::string(hex) + "-" + std::to_string(bytes);
  }
};

// A log's size and time: appending and rewriting it both change them.
std::string log_state(const fs::path& log) {
  std::error_code ec;
  if (!fs::exists(log, ec)) return "";
  return std::to_string(fs::file_size(log, ec)) + "@" +
         std::to_string(fs::last_write_time(log, ec).time_since_epoch().count());
}

std::string references_stamp_from_git(const std::string& path) {
  // HEAD by name and by commit: checking out another branch at the same commit changes the
  // graph's labels too. show-ref exits with 1 when there is no reference yet; that is a state.
  RunResult head = run_git({"symbolic-ref", "--quiet", "HEAD"}, path);
  RunResult refs = run_git({"show-ref", "--head"}, path);
  if (!refs.success && !trim_view(refs.err).empty()) return "";
  // Stash entries below the newest live in refs/stash's log only: dropping one moves no ref.
  RunResult stash_log = run_git({"rev-parse", "--path-format=absolute", "--git-path", "logs/refs/stash"}, path);
  if (stash_log.success) head.out += log_state(utf8_path(trim(stash_log.out)));
  StampHash hash;
  hash.add(head.out);
  hash.add(refs.out);
  return hash.text();
}

bool add_file_contents(StampHash& hash, const fs::path& file) {
  std::FILE* f = std::fopen(utf8_string(file).c_str(), "rb");
  if (!f) return false;
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) hash.add(std::string_view(buffer, got));
  std::fclose(f);
  return true;
}

// Which file is at `file` now. git replaces a reference file by renaming a new one over it, so
// every update leaves a file with another inode number (the new file is made while the old one
// still holds its number); size and time are added for writers that do it otherwise.
#ifndef _WIN32
void add_identity(StampHash& hash, const struct stat& st) {
  char text[128];
  std::snprintf(text, sizeof text, "%llu:%llu:%lld:%lld.%ld", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
  hash.add(text);
}
#endif

void add_file_identity(StampHash& hash, const fs::path& file) {
#ifdef _WIN32
  add_file_contents(hash, file);
#else
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) hash.add("-");
  else add_identity(hash, st);
#endif
}

#ifndef _WIN32
// The folder `dir_fd` and everything below it, by name and identity, in a stable order. The
// identity is the inode number the folder's own listing gives: git replaces a reference by
// renaming a new file over it, so every update shows a new number, and no file is looked at on
// its own (a repository may hold thousands of loose references, and get_repo_info asks for the
// stamp on every refresh). Only an entry whose kind the listing leaves open is looked up.
void add_loose_references_at(StampHash& hash, int dir_fd, const std::string& prefix, int depth) {
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    ::close(dir_fd);
    return;
  }
  struct Entry {
    std::string name;
    ino_t inode;
    bool is_folder;
  };
  std::vector<Entry> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || name.ends_with(".lock")) continue;
    bool is_folder = entry->d_type == DT_DIR;
    ino_t inode = entry->d_ino;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st {};
      if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0) continue;
      is_folder = S_ISDIR(st.st_mode);
      inode = st.st_ino;
    }
    entries.push_back({std::string(name), inode, is_folder});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  for (const Entry& entry : entries) {
    hash.add(prefix);
    hash.add(entry.name);
    if (entry.is_folder) {
      hash.add("/");
      const int sub = ::openat(::dirfd(dir), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub >= 0 && depth < 64) add_loose_references_at(hash, sub, prefix + entry.name + "/", depth + 1);
      else if (sub >= 0) ::close(sub);
    } else {
      hash.add("=" + std::to_string(static_cast<unsigned long long>(entry.inode)));
    }
    hash.add("\n");
  }
  ::closedir(dir);
}
#endif

// Every loose reference below `refs`, by name and identity, in a stable order.
void add_loose_references(StampHash& hash, const fs::path& refs) {
#ifdef _WIN32
  std::error_code ec;
  std::vector<std::string> files;
  for (fs::recursive_directory_iterator it(refs, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) files.push_back(utf8_string(it->path()));
  }
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    if (file.ends_with(".lock")) continue;
    hash.add(file);
    hash.add("\n");
    add_file_contents(hash, utf8_path(file));
  }
#else
  const int fd = ::open(refs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) add_loose_references_at(hash, fd, "", 0);
#endif
}

}  // namespace

std::string references_stamp(const std::string& path) {
  // Read from git's files rather than from three git runs: scrolling the graph checks the
  // stamp on every page. The stamp covers what those runs would print from: HEAD, the loose
  // references and packed-refs (which file is there, not their text: a repository may hold
  // thousands), the HEAD of every other worktree (--all shows them), and the stash's log
  // (entries below the newest live there only). Another reference store, or a
  // layout we do not know, is asked of git.
  const RepositoryDirs dirs = repository_dirs(path);
  if (dirs.git_dir.empty() || dirs.common_dir.empty()) return references_stamp_from_git(path);
  const fs::path git_dir = utf8_path(dirs.git_dir), common_dir = utf8_path(dirs.common_dir);
  std::error_code ec;
  if (fs::exists(common_dir / "reftable", ec) || !fs::is_directory(common_dir / "refs", ec))
    return references_stamp_from_git(path);
  StampHash hash;
  if (!add_file_contents(hash, git_dir / "HEAD")) return references_stamp_from_git(path);
  hash.add("\npacked\n");
  add_file_identity(hash, common_dir / "packed-refs");
  hash.add("\nloose\n");
  add_loose_references(hash, common_dir / "refs");
  if (git_dir != common_dir) add_loose_references(hash, git_dir / "refs");  // per-worktree refs
  hash.add("\nworktrees\n");
  std::vector<fs::path> worktrees;
  for (fs::directory_iterator it(common_dir / "worktrees", ec), end; !ec && it != end; it.increment(ec))
    worktrees.push_back(it->path());
  std::sort(worktrees.begin(), worktrees.end());
  for (const fs::path& worktree : worktrees) {
    hash.add(utf8_string(worktree.filename()));
    add_file_contents(hash, worktree / "HEAD");
  }
  hash.add("\nstash\n");
  hash.add(log_state(common_dir / "logs" / "refs" / "stash"));
  return hash.text();
}

std::string skippable_operation(const std::string& path) {
  const std::optional<fs::path> dir = git_dir_of(path);
  return dir ? skippable_operation_in(*dir, path) : "";
}

std::string skippable_operation_in(const fs::path& git_dir, const std::string& path) {
  const fs::path* dir = &git_dir;  // the state's files first: git runs only for a stop it could skip
  std::string operation;
  if (path_exists(*dir / "rebase-apply" / "applying")) {
    operation = "am";
  } else if (is_folder(*dir / "rebase-merge")) {
    // stopped-sha names the pick that stopped; amend is there when the stop is to edit a
    // commit already made (a break stops without either).
    if (!path_exists(*dir / "rebase-merge" / "stopped-sha") || path_exists(*dir / "rebase-merge" / "amend")) return "";
    operation = "rebase";
  } else if (is_folder(*dir / "rebase-apply")) {
    operation = "rebase";
  } else {
    operation = stopped_operation_in(*dir);
    if (operation != "cherry-pick" && operation != "revert") return "";
  }
  if (unmerged_path_count(path) > 0) return "";
  // 0: the index holds exactly HEAD's tree; 1: it differs; anything else: git could not tell.
  if (run_git({"diff", "--cached", "--quiet", "HEAD", "--"}, path).exit_code != 0) return "";
  return operation;
}
