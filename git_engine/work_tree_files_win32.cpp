// Windows: no FIFOs or device files live in a work tree, and links are checked one component
// at a time before the file is opened.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "paths.hpp"
#include "relative_paths.hpp"
#include "text.hpp"
#include "work_tree_files.hpp"

namespace fs = std::filesystem;

namespace {

WorkTreeFile failure(WorkTreeFile::Kind kind, std::string error = {}) {
  WorkTreeFile f;
  f.kind = kind;
  f.error = std::move(error);
  return f;
}

}  // namespace

WorkTreeFile read_work_tree_file(const std::string& repo, const std::string& relative, uint64_t limit) {
  if (relative.empty() || !stays_inside_folder(relative)) return failure(WorkTreeFile::Kind::Outside);
  fs::path file = utf8_path(repo);
  const fs::path rel = utf8_path(relative);
  std::error_code ec;
  size_t left = static_cast<size_t>(std::distance(rel.begin(), rel.end()));
  fs::file_status st;
  for (const auto& part : rel) {
    file /= part;
    --left;
    st = fs::symlink_status(file, ec);
    if (!fs::exists(st)) return failure(WorkTreeFile::Kind::Missing);
    if (fs::is_symlink(st)) {
      if (left != 0) return failure(WorkTreeFile::Kind::Outside);
      WorkTreeFile f;
      f.kind = WorkTreeFile::Kind::Link;
      f.bytes = utf8_string(fs::read_symlink(file, ec));
      f.size = f.bytes.size();
      return f;
    }
  }
  if (fs::is_directory(st)) return failure(WorkTreeFile::Kind::Folder);
  if (!fs::is_regular_file(st)) return failure(WorkTreeFile::Kind::Special);
  WorkTreeFile f;
  f.size = fs::file_size(file, ec);
  if (ec) return failure(WorkTreeFile::Kind::Failed, "Cannot read " + relative + ": " + ec.message());
  if (f.size > limit) {
    f.kind = WorkTreeFile::Kind::TooLarge;
    return f;
  }
  std::ifstream in(file, std::ios::binary);
  f.bytes.resize(static_cast<size_t>(f.size));
  in.read(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
  if (!in && !in.eof()) return failure(WorkTreeFile::Kind::Failed, "Cannot read " + relative);
  f.bytes.resize(static_cast<size_t>(in.gcount()));
  f.kind = WorkTreeFile::Kind::Regular;
  return f;
}

std::string why_not_writable_inside(const std::string& folder, const std::string& relative) {
  if (relative.empty() || !stays_inside_folder(relative)) return "the path leads outside " + folder + ".";
  fs::path at = utf8_path(folder);
  const fs::path rel = utf8_path(relative);
  std::error_code ec;
  size_t left = static_cast<size_t>(std::distance(rel.begin(), rel.end()));
  for (const auto& part : rel) {
    at /= part;
    --left;
    const fs::file_status st = fs::symlink_status(at, ec);
    if (!fs::exists(st)) return {};
    if (fs::is_symlink(st)) return utf8_string(at) + " is a symbolic link; nothing is written through one.";
    if (left != 0 && !fs::is_directory(st)) return utf8_string(at) + " is not a folder.";
    if (left == 0 && !fs::is_regular_file(st) && !fs::is_directory(st))
      return utf8_string(at) + " exists and is not a regular file.";
  }
  return {};
}
