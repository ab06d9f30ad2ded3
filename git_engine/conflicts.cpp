// A stopped operation's conflicted files: read one with git's markers, save its resolution.

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "git_engine.hpp"
#include "work_tree_files.hpp"
#include "repository_state.hpp"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const char* const kLineEnd = "\r\n";
#else
const char* const kLineEnd = "\n";
#endif

// The file a page-supplied repository-relative path names, or nothing when it would lie outside
// the repository: an absolute path, ".." that climbs out, or a link that points elsewhere.
std::optional<fs::path> file_inside(const std::string& repo, const std::string& file_path) {
  const fs::path relative = utf8_path(file_path);
  if (relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(utf8_path(repo), ec);
  if (ec) return std::nullopt;
  const fs::path file = fs::weakly_canonical(root / relative, ec);
  if (ec) return std::nullopt;
  const fs::path inside = file.lexically_relative(root);
  if (inside.empty() || inside == "." || *inside.begin() == "..") return std::nullopt;
  return root / relative;
}

// What the last failed open, read or write said, as a sentence for the page.
std::string file_error(const std::string& what, const fs::path& file) {
  const int code = errno;
  std::string text = what + " " + utf8_string(file);
  if (code != 0) text += ": " + std::generic_category().message(code);
  return text;
}

std::string outside_error(const std::string& file_path) {
  return "The file path '" + file_path + "' is outside the repository.";
}

}  // namespace

ConflictContent GitEngine::get_conflict_file_content(const std::string& path, const std::string& file_path) {
  if (!file_inside(path, file_path)) return {std::nullopt, outside_error(file_path)};
  WorkTreeFile file = read_work_tree_file(path, file_path, kMaxShownFileBytes);
  using Kind = WorkTreeFile::Kind;
  switch (file.kind) {
    case Kind::Regular:
      if (looks_binary(file.bytes))
        return {std::nullopt, file_path + " is a binary file; it cannot be edited as text here."};
      return {normalise_line_ends(decode_utf8(std::move(file.bytes))), std::nullopt};
    case Kind::Missing: return {std::nullopt, "File not found"};
    case Kind::Folder: return {std::nullopt, "Could not read " + file_path + ": it is a folder"};
    case Kind::Link:
      return {std::nullopt, file_path + " is a symbolic link; it is not followed, so there is no text to edit here."};
    case Kind::Special:
      return {std::nullopt, file_path + " is not a regular file (it is a FIFO, a device or a socket), so it is not read."};
    case Kind::TooLarge:
      return {std::nullopt, file_path + " is too large to edit here (" + std::to_string(file.size) + " bytes)."};
    case Kind::Outside: return {std::nullopt, outside_error(file_path)};
    case Kind::Failed: return {std::nullopt, file.error};
  }
  return {std::nullopt, file.error};
}

OpResult GitEngine::resolve_conflict(const std::string& path, const std::string& file_path,
                                     const std::string& resolved_content) {
  const std::optional<fs::path> file = file_inside(path, file_path);
  if (!file) return {false, outside_error(file_path)};
  // Writing through a link would change its target; opening a FIFO would wait for a reader.
  const fs::path normal = utf8_path(file_path).lexically_normal();
  if (const std::string why = why_not_writable_inside(path, utf8_string(normal)); !why.empty())
    return {false, "Cannot save " + file_path + ": " + why};
  std::string text;
  text.reserve(resolved_content.size());
  for (char c : resolved_content) {
    if (c == '\n') text += kLineEnd;
    else text += c;
  }
  errno = 0;
  std::ofstream out(utf8_path(path) / normal, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return {false, file_error("Could not write", *file)};
  // Only this file is staged, even when its name looks like a pattern that matches others.
  RunResult r = run_git({"--literal-pathspecs", "add", "--", file_path}, path);
  if (!r.success) return {false, r.err, outcome_after_failure(path)};
  return {true, ""};
}
