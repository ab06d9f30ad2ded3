// Staging, unstaging and discarding single changed lines of one file.
//
// A changed line is named as get_file_diff numbers it. The engine reads git's own diff of the
// file again (the same command and the same reading, file_patch.hpp, so the numbers agree;
// with the hash of the diff the page showed, a diff that differs now is refused), checks
// every named line against it, writes a patch that holds just those changes and has
// `git apply` take it: forward into the index to stage, in reverse out of the index to
// unstage or out of the work tree to discard. git thus does all the writing itself, with its
// modes, line-end conversion and new or deleted files, and refuses a patch that no longer fits
// instead of guessing.

#include <algorithm>
#include <filesystem>

#include "discard_history.hpp"
#include "file_patch.hpp"
#include "git_engine.hpp"
#include "relative_paths.hpp"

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
void add_block_items(const FilePatch& change, const std::vector<bool>& chosen, size_t begin, size_t end,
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

Patch write_patch(const FilePatch& change, const std::vector<bool>& chosen, bool reverse, const std::string& name) {
  bool every_line = true;
  for (size_t i = 0; i < change.lines.size(); ++i)
    if (change.lines[i].mark != ' ' && !chosen[i]) every_line = false;
  PatchSide old_side = change.sections[0].old_side, new_side = change.sections[0].new_side;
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
  for (const PatchHunk& hunk : change.hunks) {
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

std::string kind_name(std::string_view kind) {
  return kind == "link" ? "symbolic link" : std::string(kind);
}

std::string describe_line(const ChangedLine& line) {
  return line.old_line ? "removed line " + std::to_string(*line.old_line)
                       : "added line " + std::to_string(line.new_line.value_or(0));
}

// Marks the named lines; the sentence for the first one that is not a changed line.
std::optional<std::string> choose_lines(const FilePatch& change, const std::vector<ChangedLine>& named,
                                        std::vector<bool>& chosen, const std::string& file_path,
                                        const LineAction& action) {
  std::vector<std::pair<int64_t, size_t>> removed, added;  // (number, line index), ascending
  for (size_t i = 0; i < change.lines.size(); ++i) {
    if (change.lines[i].mark == '-') removed.emplace_back(change.lines[i].old_no, i);
    if (change.lines[i].mark == '+') added.emplace_back(change.lines[i].new_no, i);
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

OpResult change_lines(const std::string& path, const std::string& file_path, const std::vector<ChangedLine>& named,
                      const std::optional<std::string>& shown_hash, const LineAction& action) {
  const std::string quoted = "\"" + file_path + "\"";
  if (file_path.empty() || !stays_inside_folder(file_path))
    return {false, "Cannot " + std::string(action.verb) + " lines of " + quoted +
                       ": the path is not inside the repository."};
  if (named.empty()) return {true, ""};

  const WorkingPatch read = read_working_patch(path, file_path, action.staged_diff);
  const RunResult& diff = read.diff;
  if (!diff.success) return {false, "Could not read the changes to " + quoted + ": " + trim(diff.err)};
  // The lines carry only their numbers: a file rewritten since the page read its diff would
  // have other lines under them.
  const FilePatch change = parse_file_patch(diff.out);
  if (shown_hash && !shown_hash->empty() && patch_hash(change) != *shown_hash)
    return {false, quoted + " changed since its changes were shown, so nothing was " + action.done +
                       ". Look at the changes again and choose the lines anew.",
            "file_changed"};
  if (const std::optional<TypeChange> type = type_change_of(change))
    return {false, quoted + " changed from a " + kind_name(type->from) + " to a " + kind_name(type->to) + ": " +
                       action.verb + " it as a whole.",
            "type_change"};
  if (change.combined || change.other || change.sections.size() > 1 || (change.sections.empty() && !diff.out.empty())) {
    RunResult unmerged = run_git({"--literal-pathspecs", "ls-files", "-u", "-z", "--", file_path}, path);
    if (unmerged.success && !unmerged.out.empty())
      return {false, quoted + " has conflicts: resolve them before you " + action.verb + " single lines."};
    return {false, "The changes to " + quoted + " cannot be split into lines."};
  }
  if (!change.sections.empty()) {
    const PatchSection& section = change.sections[0];
    if (section.binary) return {false, quoted + " is a binary file: " + action.verb + " it as a whole."};
    for (const PatchSide* side : {&section.old_side, &section.new_side})
      if (side->mode == "120000" || side->mode == "160000")
        return {false, quoted + " is a " + (side->mode == "120000" ? "symbolic link" : "submodule") + ": " +
                           action.verb + " it as a whole."};
  }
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
                                const std::vector<ChangedLine>& lines, const std::optional<std::string>& shown_hash) {
  return change_lines(path, file_path, lines, shown_hash, kStage);
}

OpResult GitEngine::unstage_lines(const std::string& path, const std::string& file_path,
                                  const std::vector<ChangedLine>& lines, const std::optional<std::string>& shown_hash) {
  return change_lines(path, file_path, lines, shown_hash, kUnstage);
}

OpResult GitEngine::discard_lines(const std::string& path, const std::string& file_path,
                                  const std::vector<ChangedLine>& lines, const std::optional<std::string>& shown_hash) {
  return change_lines(path, file_path, lines, shown_hash, kDiscard);
}
