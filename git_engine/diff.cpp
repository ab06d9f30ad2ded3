// One file's diff as numbered lines: its working-tree or staged changes, or its change in a
// commit. Without a diff the whole file is shown instead.

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "git_engine.hpp"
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

bool skip_optional_count(std::string_view text, size_t& pos) {
  if (pos < text.size() && text[pos] == ',') {
    ++pos;
    int64_t ignored;
    return read_number(text, pos, ignored);
  }
  return true;
}

bool expect(std::string_view text, size_t& pos, std::string_view literal) {
  if (text.substr(pos).starts_with(literal)) {
    pos += literal.size();
    return true;
  }
  return false;
}

// Searches a hunk header for "@@ -<old>[,n] +<new>[,n] @@" (a combined-diff header does not
// match and leaves the numbers alone).
bool parse_hunk_header(std::string_view line, int64_t& old_start, int64_t& new_start) {
  for (size_t at = line.find("@@ -"); at != std::string_view::npos; at = line.find("@@ -", at + 1)) {
    size_t pos = at + 4;
    int64_t a, b;
    if (read_number(line, pos, a) && skip_optional_count(line, pos) && expect(line, pos, " +") &&
        read_number(line, pos, b) && skip_optional_count(line, pos) && expect(line, pos, " @@")) {
      old_start = a;
      new_start = b;
      return true;
    }
  }
  return false;
}

// Calls visit(line) for every line of LF-separated text; a final LF ends the last line.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    visit(text.substr(start, nl - start));
    start = nl + 1;
  }
}

size_t count_lines(std::string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::vector<DiffLine> parse_unified_diff(std::string_view out) {
  std::vector<DiffLine> lines;
  lines.reserve(count_lines(out));
  int64_t old_no = 0, new_no = 0;
  bool header = true;
  for_each_line(out, [&](std::string_view line) {
    if (line.starts_with("@@")) {
      header = false;
      parse_hunk_header(line, old_no, new_no);
      return;
    }
    // Only a line that starts with a backslash is git's "no newline at end of file" marker;
    // file content with those words is an ordinary line.
    if (header || line.starts_with('\\')) return;
    if (line.starts_with('+')) {
      lines.push_back({"add", std::nullopt, new_no++, std::string(line.substr(1))});
    } else if (line.starts_with('-')) {
      lines.push_back({"delete", old_no++, std::nullopt, std::string(line.substr(1))});
    } else {
      std::string_view content = line.starts_with(' ') ? line.substr(1) : line;
      lines.push_back({"context", old_no++, new_no++, std::string(content)});
    }
  });
  return lines;
}

// A working-tree file shown whole, every line as added.
std::vector<DiffLine> text_as_added_lines(std::string_view text) {
  std::vector<DiffLine> lines;
  lines.reserve(count_lines(text));
  int64_t number = 1;
  for_each_line(text, [&](std::string_view line) {
    lines.push_back({"add", std::nullopt, number++, std::string(line)});
  });
  return lines;
}

// git prints "Binary files a/x and b/x differ" in place of hunks: a header line that starts
// with "Binary files " before any "@@". It is part of the patch format, never translated.
bool is_binary_patch(std::string_view out) {
  for (size_t start = 0; start < out.size();) {
    size_t nl = out.find('\n', start);
    if (nl == std::string_view::npos) nl = out.size();
    const std::string_view line = out.substr(start, nl - start);
    if (line.starts_with("@@")) return false;
    if (line.starts_with("Binary files ")) return true;
    start = nl + 1;
  }
  return false;
}

std::vector<DiffLine> text_as_context_lines(std::string_view text) {
  std::vector<DiffLine> lines;
  lines.reserve(count_lines(text));
  int64_t number = 1;
  for_each_line(text, [&](std::string_view line) {
    lines.push_back({"context", number, number, std::string(line)});
    ++number;
  });
  return lines;
}

}  // namespace

// File names are matched literally and never read as options.
std::vector<std::string> working_diff_command(const std::string& file_path, bool staged, bool ignore_whitespace) {
  std::vector<std::string> args = {"--literal-pathspecs", "diff"};
  args.insert(args.end(), kDiffOptions.begin(), kDiffOptions.end());
  if (ignore_whitespace) args.push_back("-w");
  if (staged) args.push_back("--cached");
  args.insert(args.end(), {"--", file_path});
  return args;
}

FileDiff GitEngine::get_file_diff(const std::string& path, const std::string& file_path, bool staged,
                                  const std::optional<std::string>& sha, bool ignore_whitespace,
                                  const std::optional<std::string>& base) {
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
  std::vector<std::string> args = {"-c", "diff.autoRefreshIndex=false", "--literal-pathspecs",
                                   with_sha && !with_base ? "show" : "diff"};
  args.insert(args.end(), kDiffOptions.begin(), kDiffOptions.end());
  if (with_sha && !with_base) args.insert(args.end(), {"--no-show-signature", "--format="});
  if (ignore_whitespace) args.push_back("-w");
  if (with_base) {
    if (staged && !with_sha) args.push_back("--cached");
    args.insert(args.end(), {"--end-of-options", *base});
    if (with_sha) args.push_back(*sha);
  } else if (with_sha) {
    args.insert(args.end(), {"--end-of-options", *sha});
  } else if (staged) {
    args.push_back("--cached");
  }
  args.insert(args.end(), {"--", file_path});

  // The unstaged diff is kept for the line operations, which read it again (see
  // worktree_diff_cache.hpp); the text is then made what run_git would have given.
  RunResult r;
  if (!with_sha && !with_base && !staged && !ignore_whitespace) {
    r = read_unstaged_diff(path, file_path, args);
    r.out = normalise_line_ends(decode_utf8(std::move(r.out)));
  } else {
    r = run_git(args, path);
  }
  if (!r.success && !with_base) throw ReadFailure(read_failure_text(path, r));
  if (r.success && !r.out.empty()) {
    if (r.out.size() > kMaxShownFileBytes) return too_large(r.out.size());
    if (is_binary_patch(r.out)) return binary();
    diff.lines = parse_unified_diff(r.out);
    return diff;
  }
  if (with_base && !r.success) return diff;  // an unknown base: no file to fall back to

  if (!with_sha && !staged && !with_base) {
    // Only regular files inside the repository are read, never through a link, and never
    // more than can be shown.
    WorkTreeFile file = read_work_tree_file(path, file_path, kMaxShownFileBytes);
    switch (file.kind) {
      case WorkTreeFile::Kind::Regular:
        if (looks_binary(file.bytes)) return binary();
        diff.lines = text_as_added_lines(normalise_line_ends(decode_utf8(std::move(file.bytes))));
        return diff;
      case WorkTreeFile::Kind::Link:
        // What git would record for the link: its target, as one line.
        diff.lines = text_as_added_lines(decode_utf8(file.bytes));
        return diff;
      case WorkTreeFile::Kind::TooLarge:
        return too_large(file.size);
      case WorkTreeFile::Kind::Failed:
        throw ReadFailure(file.error);
      case WorkTreeFile::Kind::Special:
        throw ReadFailure(file_path + " is not a regular file (it is a FIFO, a device or a socket), so it is not shown.");
      case WorkTreeFile::Kind::Missing:
      case WorkTreeFile::Kind::Folder:
      case WorkTreeFile::Kind::Outside:
        return diff;
    }
    return diff;
  }
  if (with_sha) {
    RunResult content = run_git({"show", "--no-color", "--end-of-options", *sha + ":" + file_path}, path);
    if (content.success && !content.out.empty()) {
      if (content.out.size() > kMaxShownFileBytes) return too_large(content.out.size());
      if (looks_binary(content.out)) return binary();
      diff.lines = text_as_context_lines(content.out);
    }
  }
  return diff;
}
