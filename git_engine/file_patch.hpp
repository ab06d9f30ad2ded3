#pragma once
// The one reading of git's patch text for one file. get_file_diff shows what it reads and the
// line operations act on the same reading, so a line's number on the page is the number the
// operation changes, whatever the file holds.
//
// Lines end at LF only, as git counts them: a CR is a character of its line (a CR LF file's
// lines end in CR; a lone CR stays inside its line) and never starts a line of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_git.hpp"

struct PatchLine {
  char mark = ' ';          // ' ', '-' or '+'
  std::string_view text;    // the bytes without the mark and the LF
  bool no_newline = false;  // the last line of its side(s), without a line end
  int64_t old_no = 0;       // its number on the old side (0: not there)
  int64_t new_no = 0;       // its number on the new side (0: not there)
};

struct PatchHunk {
  int64_t old_start = 0, old_count = 1, new_start = 0, new_count = 1;
  size_t first = 0, end = 0;  // its lines in FilePatch::lines
  std::string_view header;    // "@@ -12,7 +12,8 @@"
  std::string_view section;   // what git prints after the header (a function's line), or ""
};

struct PatchSide {
  bool exists = true;
  std::string mode;  // "100644", "100755", "120000" (link), "160000" (submodule); "" unknown
};

// One "diff --git" part. A file that became a link (or the other way round) is two: the old
// one removed, the new one added.
struct PatchSection {
  PatchSide old_side, new_side;
  bool binary = false;
  std::string_view index;  // "<old id>..<new id>[ <mode>]", the objects of both sides
  size_t first_hunk = 0, end_hunk = 0;  // its hunks in FilePatch::hunks
};

struct FilePatch {
  std::vector<PatchSection> sections;
  std::vector<PatchHunk> hunks;
  std::vector<PatchLine> lines;
  bool combined = false;   // a conflict's combined diff (left out: it has a column per parent)
  bool other = false;      // text outside any part ("* Unmerged path", a warning)
  bool malformed = false;  // reading stopped where the text broke git's format
};

// `out` must outlive the result: lines and headers are views into it.
FilePatch parse_file_patch(std::string_view out);

// A line as the page shows it: the CR of a CR LF line end is part of the line end, a lone CR
// (followed by no LF in the file) stays.
std::string_view shown_text(const PatchLine& line);

// "file", "link" or "submodule" for a mode.
std::string_view kind_of_mode(std::string_view mode);

// The two kinds when the patch is one of a file whose kind changed (a file became a link, a
// link a file, ...): its two parts.
struct TypeChange {
  std::string from, to;
};
std::optional<TypeChange> type_change_of(const FilePatch& patch);

// The diff of one file's uncommitted changes, as raw bytes, that get_file_diff shows and the
// line operations act on: staged (HEAD to index) or unstaged (index to work tree; an
// untracked file, reached without links, against nothing, as git would add it). Standard
// output beyond max_out_bytes is not read (RunResult::unread_out_size).
struct WorkingPatch {
  RunResult diff;
  bool untracked = false;
};
WorkingPatch read_working_patch(const std::string& path, const std::string& file_path, bool staged,
                                uint64_t max_out_bytes = UINT64_MAX);

// What the page gets with a diff and hands back to a line operation, which refuses when the
// diff it reads then differs: the file was rewritten after the user saw it. Taken over what
// the reading holds (both sides' object ids, which the command prints in full, their modes,
// and every line with its numbers), not the header's names, so the user's prefix settings
// change nothing. A 64-bit FNV-1a: it tells an accidental change, not a forgery, and the
// file is the user's own.
std::string patch_hash(const FilePatch& patch);
