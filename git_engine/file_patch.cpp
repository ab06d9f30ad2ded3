/*
 * Runs git for the uncommitted changes of one file and turns the patch text into sections, hunks
 * and numbered lines. read_working_patch produces the raw bytes, and parse_file_patch walks them
 * line by line, passing file headers and hunk headers to the two helpers above it. type_change_of
 * and patch_hash then work on that parsed result, and shown_text on a single line of it. Hunk
 * lines are views into the raw bytes, so those bytes must stay alive and unchanged while the
 * result is in use.
 */
#include "file_patch.hpp"

#include <cstdio>
#include <filesystem>

#include "operation.hpp"
#include "paths.hpp"
#include "work_tree_files.hpp"
#include "worktree_diff_cache.hpp"

namespace fs = std::filesystem;

namespace {

// Leaves pos on the first character after the digits, where the caller goes on matching. Without a
// digit at pos it fails and changes neither pos nor value.
bool read_number(std::string_view text, size_t& pos, int64_t& value) {
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Checked before the multiplication, so the largest result is about 1.1e16. That fits in
    // int64_t and leaves room for the start plus count sums made from these numbers.
    if (value > (int64_t{1} << 50)) return false;
    value = value * 10 + (text[pos++] - '0');
  }
  return true;
}

// "@@ -a[,b] +c[,d] @@[ section]": an absent count is 1. A combined diff's "@@@" does not match.
bool parse_hunk_header(std::string_view line, PatchHunk& hunk) {
  // Starts behind "@@ -". For "@@ -12,7 +12,8 @@ int f()", pos goes from 4 to 14 over the numbers,
  // then to 17, so the header is the first 17 characters and the section is "int f()". On failure
  // the hunk may be half filled, and the caller drops it.
  size_t pos = 4;
  if (!line.starts_with("@@ -") || !read_number(line, pos, hunk.old_start)) return false;
  hunk.old_count = 1;
  if (pos < line.size() && line[pos] == ',' && !read_number(line, ++pos, hunk.old_count)) return false;
  if (line.substr(pos, 2) != " +" || !read_number(line, pos += 2, hunk.new_start)) return false;
  hunk.new_count = 1;
  if (pos < line.size() && line[pos] == ',' && !read_number(line, ++pos, hunk.new_count)) return false;
  if (!line.substr(pos).starts_with(" @@")) return false;
  pos += 3;
  hunk.header = line.substr(0, pos);
  hunk.section = line.substr(pos);
  if (hunk.section.starts_with(' ')) hunk.section.remove_prefix(1);
  return true;
}

// Lines that match nothing here, such as "--- a/x" or "similarity index 90%", are ignored.
void read_header_line(std::string_view line, PatchSection& section) {
  auto after = [&](std::string_view prefix, std::string& into) {
    if (!line.starts_with(prefix)) return false;
    into = std::string(line.substr(prefix.size()));
    return true;
  };
  if (after("old mode ", section.old_side.mode) || after("new mode ", section.new_side.mode)) return;
  if (after("deleted file mode ", section.old_side.mode)) {
    section.new_side.exists = false;
  } else if (after("new file mode ", section.new_side.mode)) {
    section.old_side.exists = false;
  } else if (line.starts_with("index ")) {
    // "index <old>..<new> <mode>": the mode is given here when it did not change.
    section.index = line.substr(6);
    const size_t blank = line.find(' ', 6);
    if (blank != std::string_view::npos) {
      const std::string mode(line.substr(blank + 1));
      // A mode already set by an "old mode" or "new mode" line wins, and a side that does not
      // exist keeps its mode empty.
      if (section.old_side.mode.empty() && section.old_side.exists) section.old_side.mode = mode;
      if (section.new_side.mode.empty() && section.new_side.exists) section.new_side.mode = mode;
    }
  } else if (line.starts_with("Binary files ") || line.starts_with("GIT binary patch")) {
    // Both are part of the patch format, never translated.
    section.binary = true;
  }
}

}  // namespace

// The counts from the hunk header decide what is content. While either is above zero, a line is
// read by its first character, so a removed line "-- x", printed as "--- x", is not mistaken for a
// file header. On broken input the parts read so far are returned with malformed set.
FilePatch parse_file_patch(std::string_view out) {
  FilePatch patch;
  PatchHunk* hunk = nullptr;
  int64_t old_left = 0, new_left = 0;
  bool in_combined = false;  // inside a combined part, whose lines are not read
  auto fail = [&] {
    patch.malformed = true;
    return patch;
  };
  size_t start = 0;
  while (start < out.size()) {
    size_t nl = out.find('\n', start);
    if (nl == std::string_view::npos) nl = out.size();
    const std::string_view line = out.substr(start, nl - start);
    start = nl + 1;

    // Only a line that starts with a backslash is git's "no newline at end of file" marker;
    // file content with those words is an ordinary line.
    if (hunk && line.starts_with('\\')) {
      // A marker straight after a hunk header has no line of its own hunk to belong to; without
      // this test it would mark the previous hunk's last line, or index before the start of the
      // vector.
      if (hunk->end > hunk->first) patch.lines[hunk->end - 1].no_newline = true;
      continue;
    }
    if (hunk && (old_left > 0 || new_left > 0)) {
      // An empty line is an empty context line (diff.suppressBlankEmpty).
      const char mark = line.empty() ? ' ' : line[0];
      PatchLine patch_line{mark, line.empty() ? line : line.substr(1)};
      // The start plus the lines already used on that side. With "-12,7" and 5 lines left, the
      // number is 12 + (7 - 5) = 14.
      const int64_t old_no = hunk->old_start + (hunk->old_count - old_left);
      const int64_t new_no = hunk->new_start + (hunk->new_count - new_left);
      if (mark == ' ') {
        patch_line.old_no = old_no, patch_line.new_no = new_no;
        --old_left, --new_left;
      } else if (mark == '-') {
        patch_line.old_no = old_no, --old_left;
      } else if (mark == '+') {
        patch_line.new_no = new_no, --new_left;
      } else {
        return fail();
      }
      // A line used a side whose count had already run out, for example a context line when just
      // new lines were due.
      if (old_left < 0 || new_left < 0) return fail();
      patch.lines.push_back(patch_line);
      hunk->end = patch.lines.size();
      continue;
    }
    // Both counts are used up, so this line is structure again. Clearing the pointer here also
    // matters because a later push_back to patch.hunks may move the hunks.
    hunk = nullptr;
    if (line.starts_with("diff --git ")) {
      in_combined = false;
      PatchSection section;
      section.first_hunk = section.end_hunk = patch.hunks.size();
      patch.sections.push_back(section);
    } else if (line.starts_with("diff ")) {
      // "diff --cc" / "diff --combined": its lines have a column per parent.
      patch.combined = in_combined = true;
    } else if (in_combined) {
      continue;
    } else if (patch.sections.empty()) {
      if (!line.empty()) patch.other = true;
    } else if (line.starts_with("@@")) {
      PatchHunk next;
      if (!parse_hunk_header(line, next)) return fail();
      next.first = next.end = patch.lines.size();
      patch.hunks.push_back(next);
      patch.sections.back().end_hunk = patch.hunks.size();
      hunk = &patch.hunks.back();
      old_left = next.old_count;
      new_left = next.new_count;
    } else if (patch.sections.back().end_hunk == patch.sections.back().first_hunk) {
      // Reached while the section has no hunk yet; after its first hunk, stray lines are skipped.
      read_header_line(line, patch.sections.back());
    }
  }
  // The text ended inside a hunk, before its announced lines had all arrived.
  if (old_left > 0 || new_left > 0) patch.malformed = true;
  return patch;
}

// "a\r" followed by LF is shown as "a", while a last line "a\r" with no LF keeps its CR. The
// stored text is not altered, so patch_hash still sees the CR.
std::string_view shown_text(const PatchLine& line) {
  std::string_view text = line.text;
  if (!line.no_newline && text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

// Other modes, including an empty unknown one, count as "file", so a change from 100644 to 100755
// is not a change of kind.
std::string_view kind_of_mode(std::string_view mode) {
  if (mode == "120000") return "link";
  if (mode == "160000") return "submodule";
  return "file";
}

std::optional<TypeChange> type_change_of(const FilePatch& patch) {
  if (patch.sections.size() != 2) return std::nullopt;
  const PatchSection& removed = patch.sections[0];
  const PatchSection& added = patch.sections[1];
  // The order matters: the first part must be a pure removal and the second a pure addition.
  if (removed.new_side.exists || !removed.old_side.exists || added.old_side.exists || !added.new_side.exists)
    return std::nullopt;
  const std::string_view from = kind_of_mode(removed.old_side.mode), to = kind_of_mode(added.new_side.mode);
  if (from == to) return std::nullopt;
  return TypeChange{std::string(from), std::string(to)};
}

WorkingPatch read_working_patch(const std::string& path, const std::string& file_path, bool staged,
                                uint64_t max_out_bytes) {
  WorkingPatch patch;
  if (staged) {
    patch.diff = max_out_bytes == UINT64_MAX ? run_git_bytes(working_diff_command(file_path, true), path)
                                             : run_git_within_bytes(working_diff_command(file_path, true), path,
                                                                    max_out_bytes);
    return patch;
  }
  patch.diff = read_unstaged_diff(path, file_path, working_diff_command(file_path, false));
  if (!patch.diff.success || !patch.diff.out.empty()) return patch;

  // No diff against the index: an untracked file is read as git would add it (attributes and
  // line-end conversion applied), as its diff against nothing. Only a regular file reached
  // without links, so git reads nothing outside the repository (a link is shown by its target
  // in get_file_diff, and is never split into lines).
  RunResult listed = run_git({"--literal-pathspecs", "ls-files", "-z", "--", file_path}, path);
  // Output from ls-files means the file is in the index, so the empty diff already is the answer:
  // nothing changed.
  if (!listed.success || !listed.out.empty()) return patch;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(utf8_path(path) / utf8_path(file_path), ec);
  // These checks must come before the next command, because --no-index reads the path straight
  // from the file system.
  if (ec || !fs::is_regular_file(status) || !why_not_writable_inside(path, file_path).empty()) return patch;
  RunResult p = run_git_within_bytes(
      {"diff", "--no-index", "--no-color", "--no-ext-diff", "--no-textconv", "--full-index", "--", "/dev/null",
       file_path},
      path,
      max_out_bytes);
  // Exit code 1: there are differences.
  if (p.exit_code == 1 && !current_operation_cancelled()) p.success = true;
  patch.diff = std::move(p);
  // Set even when the command failed, so diff.success has to be looked at as well.
  patch.untracked = true;
  return patch;
}

std::string patch_hash(const FilePatch& patch) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&](std::string_view bytes) {
    for (const char c : bytes) {
      // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
      // would flip the high bits of the hash.
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ull;
    }
    // A separator no field holds, so "ab"+"c" and "a"+"bc" differ.
    h ^= 0x100;
    h *= 1099511628211ull;
  };
  auto flag = [](bool on) { return std::string_view(on ? "1" : "0"); };
  add(flag(patch.combined || patch.other || patch.malformed));
  for (const PatchSection& section : patch.sections) {
    add(flag(section.old_side.exists)), add(section.old_side.mode);
    add(flag(section.new_side.exists)), add(section.new_side.mode);
    // A binary part has no hunk lines, so a change in its content shows through the ids in index.
    add(flag(section.binary)), add(section.index);
  }
  for (const PatchLine& line : patch.lines) {
    // The numbers make the hash change when the same lines move to another place in the file.
    // Their raw bytes are hashed, so the result depends on the machine's byte order.
    const int64_t numbers[] = {line.old_no, line.new_no};
    add(std::string_view(&line.mark, 1)), add(std::string_view(reinterpret_cast<const char*>(numbers), sizeof numbers));
    add(line.text), add(flag(line.no_newline));
  }
  char out[24];
  // Zero-padded to 16 digits; with the final NUL that takes 17 of the 24 bytes.
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}
