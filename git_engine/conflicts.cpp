// A stopped operation's conflicted files: read one with git's markers, save its resolution.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "git_engine.hpp"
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
  const std::optional<fs::path> file = file_inside(path, file_path);
  if (!file) return {std::nullopt, outside_error(file_path)};
  std::error_code ec;
  if (!fs::exists(*file, ec)) return {std::nullopt, "File not found"};
  if (fs::is_directory(*file, ec))
    return {std::nullopt, "Could not read " + utf8_string(*file) + ": it is a folder"};
  errno = 0;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return {std::nullopt, file_error("Could not read", *file)};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return {std::nullopt, file_error("Could not read", *file)};
  return {normalise_line_ends(decode_utf8(bytes.str())), std::nullopt};
}

OpResult GitEngine::resolve_conflict(const std::string& path, const std::string& file_path,
                                     const std::string& resolved_content) {
  const std::optional<fs::path> file = file_inside(path, file_path);
  if (!file) return {false, outside_error(file_path)};
  std::string text;
  text.reserve(resolved_content.size());
  for (char c : resolved_content) {
    if (c == '\n') text += kLineEnd;
    else text += c;
  }
  errno = 0;
  std::ofstream out(*file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return {false, file_error("Could not write", *file)};
  RunResult r = run_git({"add", "--", file_path}, path);
  if (!r.success) return {false, r.err, outcome_after_failure(path)};
  return {true, ""};
}
