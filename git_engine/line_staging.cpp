// Staging, unstaging and discarding single changed lines of one file.
//
// A changed line is named as get_file_diff numbers it. The engine reads git's own diff of the
// file again (the same command, so the numbers agree), checks every named line against it,
// writes a patch that holds just those changes and has `git apply` take it: forward into the
// index to stage, in reverse out of the index to unstage or out of the work tree to discard.
// git thus does all the writing itself, with its modes, line-end conversion and new or
// deleted files, and refuses a patch that no longer fits instead of guessing.

#include <algorithm>
#include <filesystem>

#include "discard_history.hpp"
#include "git_engine.hpp"
#include "relative_paths.hpp"
#include "worktree_diff_cache.hpp"

namespace fs = std::filesystem;

namespace {

// What is done with the named lines, and to which of git's copies.
struct LineAction {
  bool staged_diff;     // the lines come from HEAD -> index (otherwise index -> work tree)
  bool reverse;         // the patch takes the named changes back out
  bool to_index;        // the patch is applied to the index (otherwise to the work tree)
  const char* verb;     // for sentences: "stage", "unstage", "discard"
  const char* done;     // "staged", "unstaged", "discarded"
  const char* changes;  // which changes the lines belong to
};
constexpr LineAction kStage{false, false, true, "stage", "staged", "unstaged changes"};
constexpr LineAction kUnstage{true, true, true, "unstage", "unstaged", "staged changes"};
constexpr LineAction kDiscard{false, true, false, "discard", "discarded", "unstaged changes"};

struct PatchLine {
  char mark;                // ' ', '-' or '+'
  std::string_view text;    // without the mark and the line feed
  bool no_newline = false;  // the last line of its side(s), without a line end
  int64_t number = 0;       // old number of a removed line, new number of an added line
};

struct Hunk {
  int64_t old_start = 0, old_count = 1, new_start = 0, new_count = 1;
  size_t first = 0, end = 0;  // its lines in FileChange::lines
};

struct FileSide {
  bool exists = true;
  std::string mode;
};

// One file's diff as git printed it.
struct FileChange {
  int sections = 0;       // "diff --git" headers
  bool combined = false;  // a conflict's combined diff
  bool other = false;     // text outside any section ("* Unmerged path", a warning)
  bool binary = false;
  bool malformed = false;
  FileSide old_side, new_side;
  std::vector<Hunk> hunks;
  std::vector<PatchLine> lines;
};

bool read_number(std::string_view text, size_t& pos, int64_t& value) {
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    if (value > (int64_t{1} << 50)) return false;
    value = value * 10 + (text[pos++] - '0');
  }
  return true;
}

// "@@ -a[,b] +c[,d] @@": an absent count is 1.
bool parse_hunk_header(std::string_view line, Hunk& hunk) {
  size_t pos = 4;
  if (!line.starts_with("@@ -") || !read_number(line, pos, hunk.old_start)) return false;
  hunk.old_count = 1;
  if (pos < line.size() && line[pos] == ',' && !read_number(line, ++pos, hunk.old_count)) return false;
  if (line.substr(pos, 2) != " +" || !read_number(line, pos += 2, hunk.new_start)) return false;
  hunk.new_count = 1;
  if (pos < line.size() && line[pos] == ',' && !read_number(line, ++pos, hunk.new_count)) return false;
  return line.substr(pos).starts_with(" @@");
}

void read_header_line(std::string_view line, FileChange& change) {
  auto after = [&](std::string_view prefix, std::string& into) {
    if (!line.starts_with(prefix)) return false;
    into = std::string(line.substr(prefix.size()));
    return true;
  };
  std::string ignored;
  if (after("old mode ", change.old_side.mode) || after("new mode ", change.new_side.mode)) return;
  if (after("deleted file mode ", change.old_side.mode)) {
    change.new_side.exists = false;
  } else if (after("new file mode ", change.new_side.mode)) {
    change.old_side.exists = false;
  } else if (line.starts_with("index ")) {
    // "index <old>..<new> <mode>": the mode is given here when it did not change.
    const size_t blank = line.find(' ', 6);
    if (blank != std::string_view::npos) {
      const std::string mode(line.substr(blank + 1));
      if (change.old_side.mode.empty() && change.old_side.exists) change.old_side.mode = mode;
      if (change.new_side.mode.empty() && change.new_side.exists) change.new_side.mode = mode;
    }
  } else if (line.starts_with("Binary files ") || line.starts_with("GIT binary patch")) {
    change.binary = true;
  }
}

// Reads git's diff output, raw: lines end at LF only, so a CR stays part of its line.
FileChange parse_file_change(std::string_view out) {
  FileChange change;
  Hunk* hunk = nullptr;
  int64_t old_left = 0, new_left = 0;
  size_t start = 0;
  while (start < out.size()) {
    size_t nl = out.find('\n', start);
    if (nl == std::string_view::npos) nl = out.size();
    const std::string_view line = out.substr(start, nl - start);
    start = nl + 1;

    if (hunk && line.starts_with('\\')) {
      if (hunk->end > hunk->first) change.lines[hunk->end - 1].no_newline = true;
      continue;
    }
    if (hunk && (old_left > 0 || new_left > 0)) {
      // An empty line is an empty context line (diff.suppressBlankEmpty).
      const char mark = line.empty() ? ' ' : line[0];
      PatchLine patch_line{mark, line.empty() ? line : line.substr(1)};
      const int64_t old_no = hunk->old_start + (hunk->old_count - old_left);
      const int64_t new_no = hunk->new_start + (hunk->new_count - new_left);
      if (mark == ' ') {
        --old_left, --new_left;
      } else if (mark == '-') {
        patch_line.number = old_no, --old_left;
      } else if (mark == '+') {
        patch_line.number = new_no, --new_left;
      } else {
        change.malformed = true;
        return change;
      }
      if (old_left < 0 || new_left < 0) {
        change.malformed = true;
        return change;
      }
      change.lines.push_back(patch_line);
      hunk->end = change.lines.size();
      continue;
    }
    hunk = nullptr;
    if (line.starts_with("diff --git ")) {
      ++change.sections;
    } else if (line.starts_with("diff ")) {
      change.combined = true;
    } else if (change.sections == 0) {
      if (!line.empty()) change.other = true;
    } else if (line.starts_with("@@")) {
      Hunk next;
      if (!parse_hunk_header(line, next)) {
        change.malformed = true;
        return change;
      }
      next.first = next.end = change.lines.size();
      change.hunks.push_back(next);
      hunk = &change.hunks.back();
      old_left = next.old_count;
      new_left = next.new_count;
    } else if (change.hunks.empty()) {
      read_header_line(line, change);
    }
  }
  if (old_left > 0 || new_left > 0) change.malformed = true;
  return change;
}

// "a/<name>" as a C-quoted patch name, which git reads back exactly whatever the name holds.
std::string patch_name(std::string_view side, std::string_view name) {
  std::string out = "\"";
  out += side;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      const char octal[] = {'\\', static_cast<char>('0' + (u >> 6)), static_cast<char>('0' + ((u >> 3) & 7)),
                            static_cast<char>('0' + (u & 7)), 0};
      out += octal;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct PatchItem {
  std::string_view text;
  bool in_old = false;
  bool in_new = false;
  bool no_newline = false;  // its source line had no line end
};

// One block of changed lines (removed lines replaced by added ones) as patch items. The base
// side's lines all stay, in order: the unchosen ones become context. The chosen lines of the
// other side take the places of the chosen base lines, pair by pair, so that choosing the
// second removed and the second added line of a replaced block swaps just that line; when no
// base line is chosen they go where git put them, before (reverse) or after (forward) the
// base lines.
void add_block_items(const FileChange& change, const std::vector<bool>& chosen, size_t begin, size_t end,
                     bool reverse, std::vector<PatchItem>& items) {
  const char base_mark = reverse ? '+' : '-';
  std::vector<size_t> base, other;  // other: the chosen lines of the side that is not the base
  for (size_t i = begin; i < end; ++i) {
    if (change.lines[i].mark == base_mark) base.push_back(i);
    else if (chosen[i]) other.push_back(i);
  }
  size_t chosen_base = 0;
  for (size_t i : base) chosen_base += chosen[i];
  auto add_other = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const PatchLine& line = change.lines[other[k]];
      items.push_back({line.text, line.mark == '-', line.mark == '+', line.no_newline});
    }
  };
  if (chosen_base == 0 && reverse) add_other(0, other.size());
  size_t seen = 0, placed = 0;
  for (size_t i : base) {
    const PatchLine& line = change.lines[i];
    if (!chosen[i]) {
      items.push_back({line.text, true, true, line.no_newline});
      continue;
    }
    items.push_back({line.text, line.mark == '-', line.mark == '+', line.no_newline});
    const size_t up_to = ++seen == chosen_base ? other.size() : std::min(placed + 1, other.size());
    add_other(placed, up_to);
    placed = std::max(placed, up_to);
  }
  if (chosen_base == 0 && !reverse) add_other(0, other.size());
}

// The patch that makes the chosen changes. Staging applies it forward: its old side is the
// index as it is, and unchosen removed lines stay as context while unchosen added lines are
// left out. Unstaging and discarding apply it in reverse: its new side is the index or work
// tree as it is, and unchosen added lines stay while unchosen removed lines are left out.
// (add_block_items decides the order within a replaced block.)
// Choosing every changed line also carries the file's own change (created, deleted, mode).
struct Patch {
  std::string text;
  bool without_context = false;  // some hunk has no context line (diff.context = 0)
};

Patch write_patch(const FileChange& change, const std::vector<bool>& chosen, bool reverse, const std::string& name) {
  bool every_line = true;
  for (size_t i = 0; i < change.lines.size(); ++i)
    if (change.lines[i].mark != ' ' && !chosen[i]) every_line = false;
  FileSide old_side = change.old_side, new_side = change.new_side;
  if (!every_line) {
    // A part of a change leaves the file in place, with the mode of the side that stays.
    if (reverse) old_side = {true, new_side.exists ? new_side.mode : old_side.mode};
    else new_side = {true, old_side.exists ? old_side.mode : new_side.mode};
  }

  Patch patch;
  std::string& out = patch.text;
  out = "diff --git " + patch_name("a/", name) + " " + patch_name("b/", name) + "\n";
  if (!old_side.exists) {
    out += "new file mode " + new_side.mode + "\n";
  } else if (!new_side.exists) {
    out += "deleted file mode " + old_side.mode + "\n";
  } else if (old_side.mode != new_side.mode) {
    out += "old mode " + old_side.mode + "\nnew mode " + new_side.mode + "\n";
  }
  out += "--- " + (old_side.exists ? patch_name("a/", name) : std::string("/dev/null")) + "\n";
  out += "+++ " + (new_side.exists ? patch_name("b/", name) : std::string("/dev/null")) + "\n";

  std::vector<PatchItem> items;
  std::string body;
  int64_t gained = 0;  // lines the new side has gained over the old in the hunks written so far
  for (const Hunk& hunk : change.hunks) {
    bool any = false;
    for (size_t i = hunk.first; i < hunk.end; ++i) any = any || chosen[i];
    if (!any) continue;

    items.clear();
    for (size_t i = hunk.first; i < hunk.end;) {
      const PatchLine& line = change.lines[i];
      if (line.mark == ' ') {
        items.push_back({line.text, true, true, line.no_newline});
        ++i;
        continue;
      }
      size_t block_end = i;
      while (block_end < hunk.end && change.lines[block_end].mark != ' ') ++block_end;
      add_block_items(change, chosen, i, block_end, reverse, items);
      i = block_end;
    }

    // A line keeps a missing line end only while it stays the last line of its side: when
    // chosen lines follow it there, it gains one, and so becomes a change of its own.
    size_t last_old = items.size(), last_new = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].in_old) last_old = i;
      if (items[i].in_new) last_new = i;
    }
    static constexpr std::string_view kNoNewline = "\\ No newline at end of file\n";
    auto emit = [&](char mark, std::string_view text, bool no_newline) {
      body += mark;
      body += text;
      body += '\n';
      if (no_newline) body += kNoNewline;
    };
    body.clear();
    int64_t old_count = 0, new_count = 0;
    bool has_context = false;
    for (size_t i = 0; i < items.size(); ++i) {
      const PatchItem& item = items[i];
      const bool old_open = item.in_old && item.no_newline && i == last_old;
      const bool new_open = item.in_new && item.no_newline && i == last_new;
      old_count += item.in_old;
      new_count += item.in_new;
      if (item.in_old && item.in_new && old_open == new_open) {
        emit(' ', item.text, old_open);
        has_context = true;
      } else {
        if (item.in_old) emit('-', item.text, old_open);
        if (item.in_new) emit('+', item.text, new_open);
      }
    }
    patch.without_context = patch.without_context || !has_context;

    // Lines before the hunk on each side; the side git finds keeps git's own numbers.
    int64_t old_before, new_before;
    if (!reverse) {
      old_before = hunk.old_count ? hunk.old_start - 1 : hunk.old_start;
      new_before = old_before + gained;
    } else {
      new_before = hunk.new_count ? hunk.new_start - 1 : hunk.new_start;
      old_before = new_before - gained;
    }
    gained += new_count - old_count;
    auto range = [](int64_t before, int64_t count) {
      return std::to_string(count ? before + 1 : before) + "," + std::to_string(count);
    };
    out += "@@ -" + range(old_before, old_count) + " +" + range(new_before, new_count) + " @@\n";
    out += body;
  }
  return patch;
}

std::string describe_line(const ChangedLine& line) {
  return line.old_line ? "removed line " + std::to_string(*line.old_line)
                       : "added line " + std::to_string(line.new_line.value_or(0));
}

// Marks the named lines; the sentence for the first one that is not a changed line.
std::optional<std::string> choose_lines(const FileChange& change, const std::vector<ChangedLine>& named,
                                        std::vector<bool>& chosen, const std::string& file_path,
                                        const LineAction& action) {
  std::vector<std::pair<int64_t, size_t>> removed, added;  // (number, line index), ascending
  for (size_t i = 0; i < change.lines.size(); ++i) {
    if (change.lines[i].mark == '-') removed.emplace_back(change.lines[i].number, i);
    if (change.lines[i].mark == '+') added.emplace_back(change.lines[i].number, i);
  }
  chosen.assign(change.lines.size(), false);
  for (const ChangedLine& line : named) {
    const auto& list = line.old_line ? removed : added;
    const int64_t number = line.old_line ? *line.old_line : line.new_line.value_or(0);
    auto it = std::lower_bound(list.begin(), list.end(), std::pair<int64_t, size_t>{number, 0});
    if ((line.old_line && line.new_line) || it == list.end() || it->first != number)
      return "The " + std::string(action.changes) + " to \"" + file_path + "\" have no " + describe_line(line) +
             " (the file may have changed since it was shown), so nothing was " + action.done + ".";
    chosen[it->second] = true;
  }
  return std::nullopt;
}

// The folder git should apply in and the file's name from the top of the work tree. In a
// subfolder git applies only patches to files beneath it, and the page's names are relative
// to the folder it opened.
bool locate(const std::string& path, const std::string& file_path, std::string& name, std::string& error) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(utf8_path(path) / ".git", ec))) {
    name = file_path;
    return true;
  }
  RunResult prefix = run_git({"rev-parse", "--show-prefix"}, path);
  if (!prefix.success) {
    error = trim(prefix.err).empty() ? "\"" + path + "\" is not a git repository." : trim(prefix.err);
    return false;
  }
  std::string folder = prefix.out;
  while (!folder.empty() && folder.back() == '\n') folder.pop_back();
  name = folder + file_path;
  return true;
}

// An untracked file's lines as git would add them (attributes and line-end conversion
// applied): its diff against nothing. false when it cannot be read that way.
bool read_untracked_diff(const std::string& path, const std::string& file_path, std::string& out, std::string& error) {
  RunResult p = run_git_bytes(
      {"diff", "--no-index", "--no-color", "--no-ext-diff", "--no-textconv", "--", "/dev/null", file_path}, path);
  // Exit code 1: there are differences.
  if ((p.exit_code != 0 && p.exit_code != 1) || current_operation_cancelled()) {
    error = trim(p.err);
    return false;
  }
  out = std::move(p.out);
  return true;
}

OpResult change_lines(const std::string& path, const std::string& file_path, const std::vector<ChangedLine>& named,
                      const LineAction& action) {
  const std::string quoted = "\"" + file_path + "\"";
  if (file_path.empty() || !stays_inside_folder(file_path))
    return {false, "Cannot " + std::string(action.verb) + " lines of " + quoted +
                       ": the path is not inside the repository."};
  if (named.empty()) return {true, ""};

  RunResult diff = action.staged_diff ? run_git_bytes(working_diff_command(file_path, true), path)
                                      : read_unstaged_diff(path, file_path, working_diff_command(file_path, false));
  if (!diff.success) return {false, "Could not read the changes to " + quoted + ": " + trim(diff.err)};

  if (diff.out.empty() && !action.staged_diff) {
    // No diff against the index: an untracked file, read as git would add it.
    RunResult listed = run_git({"--literal-pathspecs", "ls-files", "-z", "--", file_path}, path);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(utf8_path(path) / utf8_path(file_path), ec);
    if (listed.success && listed.out.empty() && fs::is_regular_file(status)) {
      std::string error;
      if (!read_untracked_diff(path, file_path, diff.out, error))
        return {false, "Could not read the changes to " + quoted + ": " + error};
    }
  }

  const FileChange change = parse_file_change(diff.out);
  if (change.combined || change.other || change.sections > 1 || (change.sections == 0 && !diff.out.empty())) {
    RunResult unmerged = run_git({"--literal-pathspecs", "ls-files", "-u", "-z", "--", file_path}, path);
    if (unmerged.success && !unmerged.out.empty())
      return {false, quoted + " has conflicts: resolve them before you " + action.verb + " single lines."};
    return {false, "The changes to " + quoted + " cannot be split into lines."};
  }
  if (change.binary) return {false, quoted + " is a binary file: " + action.verb + " it as a whole."};
  for (const FileSide* side : {&change.old_side, &change.new_side})
    if (side->mode == "120000" || side->mode == "160000")
      return {false, quoted + " is a " + (side->mode == "120000" ? "symbolic link" : "submodule") + ": " +
                         action.verb + " it as a whole."};
  if (change.malformed) return {false, "Could not read the changes to " + quoted + "."};
  if (change.hunks.empty())
    return {false, quoted + " has no " + action.changes + ", so nothing was " + action.done + "."};

  std::vector<bool> chosen;
  if (auto refusal = choose_lines(change, named, chosen, file_path, action)) return {false, *refusal};

  std::string name, error;
  if (!locate(path, file_path, name, error)) return {false, error};
  const Patch patch = write_patch(change, chosen, action.reverse, name);

  // git's own settings could alter the lines on the way in (apply.whitespace=fix) or match
  // context loosely (apply.ignoreWhitespace): both are turned off so the lines go exactly.
  std::vector<std::string> args = {"apply", "--whitespace=nowarn", "--no-ignore-whitespace"};
  if (action.to_index) args.push_back("--cached");
  if (action.reverse) args.push_back("-R");
  if (patch.without_context) args.push_back("--unidiff-zero");

  std::optional<DiscardBackup> backup;
  if (!action.to_index) {
    backup.emplace(DiscardBackup::keep(path, {file_path}));
    if (!backup->kept()) return {false, backup->error()};
  }
  RunResult applied = run_git_bytes(args, path, patch.text);
  if (!applied.success)
    return {false, "Could not " + std::string(action.verb) + " the chosen lines of " + quoted + ": " +
                       trim(applied.err)};
  return {true, ""};
}

}  // namespace

OpResult GitEngine::stage_lines(const std::string& path, const std::string& file_path,
                                const std::vector<ChangedLine>& lines) {
  return change_lines(path, file_path, lines, kStage);
}

OpResult GitEngine::unstage_lines(const std::string& path, const std::string& file_path,
                                  const std::vector<ChangedLine>& lines) {
  return change_lines(path, file_path, lines, kUnstage);
}

OpResult GitEngine::discard_lines(const std::string& path, const std::string& file_path,
                                  const std::vector<ChangedLine>& lines) {
  return change_lines(path, file_path, lines, kDiscard);
}
