// One file's diff as numbered lines: its working-tree or staged changes, or its change in a
// commit. Without a diff the whole file is shown instead.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "file_patch.hpp"
#include "git_engine.hpp"
#include "image_bytes.hpp"
#include "name_status.hpp"
#include "nul_separated.hpp"
#include "relative_paths.hpp"
#include "worktree_diff_cache.hpp"
#include "work_tree_files.hpp"

namespace fs = std::filesystem;

namespace {

// Options that keep the user's diff settings (colour, an external diff program, a diff
// relative to a subfolder, signatures) out of the text we parse.
const std::vector<std::string> kDiffOptions = {"--no-color", "--no-ext-diff", "--no-relative"};

// Reads digits at text[pos...]; false when there are none or the number does not fit.
bool read_number(std::string_view text, size_t& pos, int64_t& value) {
  const char* begin = text.data() + pos;
  const char* end = text.data() + text.size();
  if (pos >= text.size() || *begin < '0' || *begin > '9') return false;
  auto [stop, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc()) return false;
  pos = static_cast<size_t>(stop - text.data());
  return true;
}

// Calls visit(line) for every line of LF-separated bytes; a final LF ends the last line. A
// line's CR before its LF is part of its line end, as shown_text has it for a patch's lines.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, (nl == std::string_view::npos ? text.size() : nl) - start);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    visit(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

size_t count_lines(std::string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Fills diff.lines and diff.hunks from the one reading of the patch (file_patch.hpp), so the
// numbers are the ones the line operations act on. A combined diff's lines (a column per
// parent) are left out rather than misread.
void fill_lines(const FilePatch& patch, FileDiff& diff) {
  diff.lines.reserve(patch.lines.size());
  for (const PatchHunk& hunk : patch.hunks) {
    std::string_view section = hunk.section;
    if (section.ends_with('\r')) section.remove_suffix(1);
    diff.hunks.push_back({static_cast<int64_t>(diff.lines.size()), std::string(hunk.header), decode_utf8(section)});
    for (size_t i = hunk.first; i < hunk.end; ++i) {
      const PatchLine& line = patch.lines[i];
      std::string content = decode_utf8(shown_text(line));
      if (line.mark == '+') diff.lines.push_back({"add", std::nullopt, line.new_no, std::move(content)});
      else if (line.mark == '-') diff.lines.push_back({"delete", line.old_no, std::nullopt, std::move(content)});
      else diff.lines.push_back({"context", line.old_no, line.new_no, std::move(content)});
    }
  }
}

// A working-tree file shown whole, every line as added.
std::vector<DiffLine> text_as_added_lines(std::string_view text) {
  std::vector<DiffLine> lines;
  lines.reserve(count_lines(text));
  int64_t number = 1;
  for_each_line(text, [&](std::string_view line) {
    lines.push_back({"add", std::nullopt, number++, decode_utf8(line)});
  });
  return lines;
}

// Whether the patch's header (before any "@@") has a line starting with `prefix`. git prints
// "Binary files a/x and b/x differ" in place of hunks, and "new file mode" for an added file;
// both are part of the patch format, never translated.
bool header_has_line(std::string_view out, std::string_view prefix) {
  for (size_t start = 0; start < out.size();) {
    size_t nl = out.find('\n', start);
    if (nl == std::string_view::npos) nl = out.size();
    const std::string_view line = out.substr(start, nl - start);
    if (line.starts_with("@@")) return false;
    if (line.starts_with(prefix)) return true;
    start = nl + 1;
  }
  return false;
}

std::vector<DiffLine> text_as_context_lines(std::string_view text) {
  std::vector<DiffLine> lines;
  lines.reserve(count_lines(text));
  int64_t number = 1;
  for_each_line(text, [&](std::string_view line) {
    lines.push_back({"context", number, number, decode_utf8(line)});
    ++number;
  });
  return lines;
}

}  // namespace

// File names are matched literally and never read as options.
std::vector<std::string> working_diff_command(const std::string& file_path, bool staged, bool ignore_whitespace) {
  // diff.autoRefreshIndex=false as get_file_diff has it (see there): the same command, so the
  // line operations reuse the diff the page read, and never take the index lock while reading.
  std::vector<std::string> args = {"-c", "diff.autoRefreshIndex=false", "--literal-pathspecs", "diff"};
  args.insert(args.end(), kDiffOptions.begin(), kDiffOptions.end());
  // Full object ids: they identify both sides for patch_hash whatever core.abbrev says.
  args.push_back("--full-index");
  if (ignore_whitespace) args.push_back("-w");
  if (staged) args.push_back("--cached");
  args.insert(args.end(), {"--", file_path});
  return args;
}

namespace {

// One side of a file's change: an object git stores ("HEAD:a.png", ":a.png" for the index) or
// the file in the work tree.
struct DiffSide {
  enum class Kind { None, Blob, WorkTree } kind = Kind::None;
  std::string name;
};

struct SideBytes {
  std::optional<uint64_t> size;      // absent: the side has no such file
  std::optional<std::string> bytes;  // absent: larger than asked for, or not read
};

// The bytes of one side, never more than `limit`: a blob through git, a work-tree file only
// when it is a regular file inside the repository reached without links.
SideBytes read_side(const std::string& repo, const DiffSide& side, uint64_t limit) {
  SideBytes result;
  if (side.kind == DiffSide::Kind::WorkTree) {
    WorkTreeFile file = read_work_tree_file(repo, side.name, limit);
    if (file.kind == WorkTreeFile::Kind::Regular) {
      result.size = file.bytes.size();
      result.bytes = std::move(file.bytes);
    } else if (file.kind == WorkTreeFile::Kind::TooLarge) {
      result.size = file.size;
    }
    return result;
  }
  if (side.kind == DiffSide::Kind::None) return result;
  RunResult type = run_git({"cat-file", "-t", "--end-of-options", side.name}, repo);
  if (!type.success || trim(type.out) != "blob") return result;
  RunResult size = run_git({"cat-file", "-s", "--end-of-options", side.name}, repo);
  int64_t value = 0;
  size_t pos = 0;
  const std::string digits = trim(size.out);
  if (!size.success || !read_number(digits, pos, value) || pos != digits.size()) return result;
  result.size = static_cast<uint64_t>(value);
  if (*result.size > limit) return result;
  // Byte for byte: an image's bytes are shown as they are.
  RunResult blob = run_git_bytes({"cat-file", "blob", "--end-of-options", side.name}, repo);
  if (blob.success) result.bytes = std::move(blob.out);
  return result;
}

// For a binary file, each side's size; for an image, each side's bytes as well, so the page
// can show them next to each other.
void describe_sides(FileDiff& diff, const std::string& repo, const DiffSide& before, const DiffSide& after) {
  const std::string type = image_type_of(diff.file_path);
  if (!diff.binary && type.empty()) return;
  const uint64_t limit = type.empty() ? 0 : kMaxShownFileBytes;
  SideBytes old_side = read_side(repo, before, limit);
  SideBytes new_side = read_side(repo, after, limit);
  diff.has_sides = true;
  diff.old_size = old_side.size;
  diff.new_size = new_side.size;
  if (type.empty()) return;
  diff.image_type = type;
  if (old_side.bytes && starts_like(*old_side.bytes, type)) diff.old_image = base64(*old_side.bytes);
  if (new_side.bytes && starts_like(*new_side.bytes, type)) diff.new_image = base64(*new_side.bytes);
}

// The name the file had before, when the compared sides record it as renamed: `compare` is
// the diff command without its paths, `subcommand_at` where its subcommand sits.
std::string renamed_from(const std::string& repo, std::vector<std::string> compare, size_t subcommand_at,
                         const std::string& file_path) {
  compare.insert(compare.begin() + static_cast<std::ptrdiff_t>(subcommand_at + 1),
                 {"-M", "--name-status", "-z", "--diff-filter=R"});
  RunResult r = run_git_bytes(compare, repo);  // names byte for byte, as file_path is
  if (!r.success) return "";
  for (const FileEntry& entry : parse_name_status(r.out)) {
    const size_t tab = entry.path.find('\t');
    if (tab != std::string::npos && entry.path.substr(tab + 1) == file_path) return entry.path.substr(0, tab);
  }
  return "";
}

// The diff itself: lines, hunks, a rename's former name, or why there are no lines.
Result<FileDiff> read_file_diff(const std::string& path, const std::string& file_path, bool staged,
                                const std::optional<std::string>& sha, bool ignore_whitespace,
                                const std::optional<std::string>& base, int64_t parent_number) {
  FileDiff diff{file_path, {}};
  const bool with_sha = sha && !sha->empty();
  // With a base: the change from the base to the commit, or to the working tree (the index
  // when staged).
  const bool with_base = base && !base->empty();
  // No file of the repository is named so; git would only refuse it.
  if (file_path.empty() || !stays_inside_folder(file_path)) return diff;
  auto too_large = [&](uint64_t size) {
    diff.lines.clear();
    diff.too_large = true;
    diff.size = size;
    return diff;
  };
  auto binary = [&] {
    diff.lines.clear();
    diff.binary = true;
    return diff;
  };

  // File names are matched literally and never read as options; the commit comes from the
  // page as well, so it follows --end-of-options.
  // diff.autoRefreshIndex=false: `git diff` otherwise stores refreshed file times in the index
  // when it finds a file touched but unchanged, taking the index lock even with
  // --no-optional-locks, so a write started at that moment would fail.
  // A commit is shown with `show` against its first parent (-m --first-parent: a merge too,
  // never as git's combined diff, and a first commit against nothing); another parent of a
  // merge is compared with `diff`.
  const bool with_other_parent = with_sha && !with_base && parent_number != 1;
  const bool use_show = with_sha && !with_base && !with_other_parent;
  constexpr size_t kSubcommandAt = 3;
  std::vector<std::string> args = {"-c", "diff.autoRefreshIndex=false", "--literal-pathspecs",
                                   use_show ? "show" : "diff"};
  args.insert(args.end(), kDiffOptions.begin(), kDiffOptions.end());
  if (use_show) args.insert(args.end(), {"--no-show-signature", "--format=", "-m", "--first-parent"});
  if (ignore_whitespace) args.push_back("-w");
  if (with_base) {
    if (staged && !with_sha) args.push_back("--cached");
    args.insert(args.end(), {"--end-of-options", *base});
    if (with_sha) args.push_back(*sha);
  } else if (with_other_parent) {
    args.insert(args.end(), {"--end-of-options", *sha + "^" + std::to_string(parent_number), *sha});
  } else if (with_sha) {
    args.insert(args.end(), {"--end-of-options", *sha});
  } else if (staged) {
    args.push_back("--cached");
  }
  const std::vector<std::string> compare(args.begin(), args.end());
  args.insert(args.end(), {"--", file_path});

  // Uncommitted changes are read as the line operations read them (file_patch.hpp), and the
  // hash of that diff goes to the page, which hands it back with the lines the user picks.
  // With white space ignored the lines shown are git's `diff -w`, while the hash stays the
  // one of the diff the operations act on; when that is all the -w diff leaves out, the
  // answer says so instead of showing nothing, or the whole file as new.
  // Output over twice the limit is not taken in: its size is the answer.
  const bool working = !with_sha && !with_base;
  RunResult r;
  if (working) {
    WorkingPatch read = read_working_patch(path, file_path, staged, 2 * kMaxShownFileBytes);
    const bool shown = read.diff.unread_out_size == 0 && read.diff.out.size() <= kMaxShownFileBytes;
    if (read.diff.success && shown) diff.diff_hash = patch_hash(parse_file_patch(read.diff.out));
    // An untracked file too large to show is reported by its own size, read below.
    if (read.untracked && !shown) read.diff = RunResult{true, "", ""};
    if (read.diff.success && ignore_whitespace && !read.untracked) {
      const bool changed = !read.diff.out.empty() || read.diff.unread_out_size > 0;
      r = run_git_within_bytes(args, path, 2 * kMaxShownFileBytes);
      if (r.success && r.out.empty() && r.unread_out_size == 0 && changed) {
        diff.whitespace_only = true;
        return diff;
      }
    } else {
      r = std::move(read.diff);
    }
  } else {
    r = run_git_within_bytes(args, path, 2 * kMaxShownFileBytes);
    // A commit or comparison whose change of the file is all white space: said so, not shown
    // as the whole file.
    if (ignore_whitespace && r.success && r.out.empty() && r.unread_out_size == 0) {
      std::vector<std::string> plain = args;
      plain.erase(std::find(plain.begin(), plain.end(), "-w"));
      const RunResult changed = run_git_within_bytes(plain, path, 2 * kMaxShownFileBytes);
      if (changed.success && (!changed.out.empty() || changed.unread_out_size > 0)) {
        diff.whitespace_only = true;
        return diff;
      }
    }
  }
  // An unknown commit or base, a parent the merge does not have, a repository git refuses: the
  // page says why instead of showing an empty diff.
  if (!r.success) return OpResult{false, read_failure_text(path, r, "show the changes of " + file_path)};
  if (r.unread_out_size > 0) return too_large(r.unread_out_size);
  if (!r.out.empty()) {
    if (r.out.size() > kMaxShownFileBytes) return too_large(r.out.size());
    // An added file may be the new name of a file the same change removed: shown as the
    // rename, with only its real changes. The work tree's own changes have no renames.
    if ((staged || with_sha || with_base) && header_has_line(r.out, "new file mode")) {
      const std::string old_path = renamed_from(path, compare, kSubcommandAt, file_path);
      if (!old_path.empty()) {
        std::vector<std::string> renamed = compare;
        renamed.insert(renamed.begin() + kSubcommandAt + 1, "-M");
        renamed.insert(renamed.end(), {"--", old_path, file_path});
        RunResult again = run_git_within_bytes(renamed, path, 2 * kMaxShownFileBytes);
        if (again.success && again.unread_out_size == 0) {
          r = std::move(again);
          diff.old_path = old_path;
        }
      }
    }
    if (r.out.size() > kMaxShownFileBytes) return too_large(r.out.size());
    const FilePatch patch = parse_file_patch(r.out);
    // A file that became a link (or the other way round) is two parts: both are shown, the
    // old one's lines removed and the new one's added, and the change is named. A binary part
    // shows no lines.
    if (const std::optional<TypeChange> type = type_change_of(patch)) {
      diff.type_change_from = type->from;
      diff.type_change_to = type->to;
    } else {
      for (const PatchSection& section : patch.sections)
        if (section.binary) return binary();
    }
    fill_lines(patch, diff);
    return diff;
  }

  if (!with_sha && !staged && !with_base) {
    // Only regular files inside the repository are read, never through a link, and never
    // more than can be shown.
    WorkTreeFile file = read_work_tree_file(path, file_path, kMaxShownFileBytes);
    switch (file.kind) {
      case WorkTreeFile::Kind::Regular:
        if (looks_binary(file.bytes)) return binary();
        diff.lines = text_as_added_lines(file.bytes);
        return diff;
      case WorkTreeFile::Kind::Link:
        // What git would record for the link: its target, as one line.
        diff.lines = text_as_added_lines(file.bytes);
        return diff;
      case WorkTreeFile::Kind::TooLarge:
        return too_large(file.size);
      case WorkTreeFile::Kind::Failed:
        return OpResult{false, file.error};
      case WorkTreeFile::Kind::Special:
        return OpResult{false, file_path + " is not a regular file (it is a FIFO, a device or a socket), so it is not shown."};
      case WorkTreeFile::Kind::Missing:
      case WorkTreeFile::Kind::Folder:
      case WorkTreeFile::Kind::Outside:
        return diff;
    }
    return diff;
  }
  if (with_sha) {
    RunResult content =
        run_git_within_bytes({"show", "--no-color", "--end-of-options", *sha + ":" + file_path}, path, 2 * kMaxShownFileBytes);
    if (content.success && content.unread_out_size > 0) return too_large(content.unread_out_size);
    if (content.success && !content.out.empty()) {
      if (content.out.size() > kMaxShownFileBytes) return too_large(content.out.size());
      if (looks_binary(content.out)) return binary();
      diff.lines = text_as_context_lines(content.out);
    }
  }
  return diff;
}

// A submodule's entry changes as one line on each side, "Subproject commit <hash>" (with
// "-dirty" when its work tree has changes): the hashes are read from those lines once the
// repository confirms the path is a submodule, and the commits between from the submodule.
std::optional<std::string> subproject_sha(std::string_view content) {
  constexpr std::string_view kPrefix = "Subproject commit ";
  if (!content.starts_with(kPrefix)) return std::nullopt;
  std::string_view sha = content.substr(kPrefix.size());
  if (sha.ends_with("-dirty")) sha.remove_suffix(6);
  if (sha.size() < 40 || !std::all_of(sha.begin(), sha.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return std::string(sha);
}

bool is_submodule_path(const std::string& path, const std::string& file_path) {
  // The index, or failing that HEAD, records the path as a commit (mode 160000).
  RunResult staged = run_git({"--literal-pathspecs", "ls-files", "--stage", "-z", "--", file_path}, path);
  if (staged.success && starts_with(staged.out, "160000 ")) return true;
  RunResult head = run_git({"--literal-pathspecs", "ls-tree", "-z", "HEAD", "--", file_path}, path);
  return head.success && starts_with(head.out, "160000 ");
}

void describe_submodule(FileDiff& diff, const std::string& path, const std::string& file_path) {
  if (diff.lines.empty() || diff.lines.size() > 2) return;
  FileDiff::SubmoduleChange change;
  for (const DiffLine& line : diff.lines) {
    std::optional<std::string> sha = subproject_sha(line.content);
    if (!sha || line.type == "context") return;
    (line.type == "delete" ? change.old_sha : change.new_sha) = sha;
  }
  if (!is_submodule_path(path, file_path)) return;
  const fs::path folder = utf8_path(path) / utf8_path(file_path);
  std::error_code ec;
  if (change.old_sha && change.new_sha && fs::exists(folder / ".git", ec)) {
    const std::string sub = utf8_string(folder);
    // Hashes git printed, never page text; "--" keeps the range a revision.
    RunResult log = run_git({"log", "--no-show-signature", "--max-count=500", "--format=%H%x1f%s",
                             *change.old_sha + ".." + *change.new_sha, "--"}, sub);
    if (log.success)
      for (std::string_view entry : split_lines(log.out)) {
        const size_t sep = entry.find('\x1f');
        if (sep != std::string_view::npos)
          change.commits.push_back({std::string(entry.substr(0, sep)), std::string(entry.substr(sep + 1))});
      }
  }
  diff.submodule = std::move(change);
}

}  // namespace

Result<FileDiff> GitEngine::get_file_diff(const std::string& path, const std::string& file_path, bool staged,
                                          const std::optional<std::string>& sha, bool ignore_whitespace,
                                          const std::optional<std::string>& base,
                                          const std::optional<int64_t>& parent) {
  const bool with_sha = sha && !sha->empty();
  const bool with_base = base && !base->empty();
  // A merge is shown against one parent: the first unless another is asked for.
  const int64_t parent_number = parent.value_or(1);
  if (with_sha && !with_base && parent_number < 1) return FileDiff{file_path, {}};
  // No file of the repository is named so; neither git nor the work tree is asked for it.
  if (file_path.empty() || !stays_inside_folder(file_path)) return FileDiff{file_path, {}};
  DiffSide before, after;
  if (with_base) {
    before = {DiffSide::Kind::Blob, *base + ":"};
    after = with_sha ? DiffSide{DiffSide::Kind::Blob, *sha + ":" + file_path}
            : staged ? DiffSide{DiffSide::Kind::Blob, ":" + file_path}
                     : DiffSide{DiffSide::Kind::WorkTree, file_path};
  } else if (with_sha) {
    before = {DiffSide::Kind::Blob, *sha + "^" + std::to_string(parent_number) + ":"};
    after = {DiffSide::Kind::Blob, *sha + ":" + file_path};
  } else if (staged) {
    before = {DiffSide::Kind::Blob, "HEAD:"};
    after = {DiffSide::Kind::Blob, ":" + file_path};
  } else {
    before = {DiffSide::Kind::Blob, ":"};
    after = {DiffSide::Kind::WorkTree, file_path};
  }
  Result<FileDiff> read = read_file_diff(path, file_path, staged, sha, ignore_whitespace, base, parent_number);
  if (!read) return read;
  FileDiff& diff = read.value();
  before.name += diff.old_path.empty() ? file_path : diff.old_path;
  if (!diff.too_large) describe_sides(diff, path, before, after);
  if (!diff.too_large && !diff.binary) describe_submodule(diff, path, file_path);
  return read;
}

