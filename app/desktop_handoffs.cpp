// Handing repository files and folders to the desktop: open a file with its program, show the
// folder that holds it, open a terminal. The openers themselves are per platform in the
// engine (desktop_open_*.cpp, terminal_*.cpp); this file decides what to open.

#include <filesystem>
#include <iostream>

#include "app.hpp"
#include "desktop_open.hpp"
#include "paths.hpp"

namespace fs = std::filesystem;

namespace {

void diagnostic(const std::string& line) { std::cout << line + "\n" << std::flush; }

const char* true_false(bool value) { return value ? "True" : "False"; }

// path joined with filepath, without redundant separators, "." or ".." components, in the
// platform's separators.
fs::path normalised_join(const std::string& path, const std::string& filepath) {
  fs::path joined = (utf8_path(path) / utf8_path(filepath)).lexically_normal();
  if (!joined.has_filename() && joined.has_relative_path()) joined = joined.parent_path();
  if (joined.empty()) joined = ".";
  joined.make_preferred();
  return joined;
}

// The page names a file of the repository; a name that climbs out of it (or smuggles a NUL,
// which would cut the path short at the operating system) is refused rather than opened.
Result<fs::path> repository_file(const std::string& path, const std::string& filepath) {
  if (path.find('\0') != std::string::npos || filepath.find('\0') != std::string::npos)
    return OpResult{false, "The path contains a NUL character."};
  fs::path full = normalised_join(path, filepath);
  fs::path inside = full.lexically_relative(normalised_join(path, ""));
  if (inside.empty() || *inside.begin() == fs::path(".."))
    return OpResult{false, "The file " + filepath + " is not inside the repository folder " + path + "."};
  return full;
}

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Where `target` really is, every link followed: inside the repository, or a refusal. A tracked
// link (`docs -> /etc`) would otherwise hand a folder or file from anywhere on the machine to
// the desktop, which opens what it is given.
Result<fs::path> resolved_inside(const std::string& path, const std::string& filepath, const fs::path& target) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(utf8_path(path), ec);
  if (ec) return OpResult{false, "The repository folder " + path + " cannot be read: " + ec.message() + "."};
  const fs::path real = fs::weakly_canonical(target, ec);
  if (ec) return OpResult{false, "The file " + filepath + " cannot be read: " + ec.message() + "."};
  const fs::path inside = real.lexically_relative(root);
  if (inside.empty() || *inside.begin() == fs::path(".."))
    return OpResult{false, "The file " + filepath + " leads outside the repository folder " + path + " (to " +
                               utf8_string(real) + "), so Quorvel does not open it."};
  return real;
}

}  // namespace

OpResult QuorvelApi::open_file(const std::string& path, const std::string& filepath) const {
  diagnostic("open_file called with path: " + path + ", filepath: " + filepath);
  const Result<fs::path> full = repository_file(path, filepath);
  if (!full) return full.failure();
  const bool found = path_exists(full.value());
  diagnostic("full_path: " + utf8_string(full.value()) + ", exists: " + true_false(found));
  if (!found) return {true, ""};
  if (const Result<fs::path> real = resolved_inside(path, filepath, full.value()); !real) return real.failure();
  return window ? window->hand_to_desktop(utf8_string(full.value()), false) : open_with_desktop(utf8_string(full.value()));
}

OpResult QuorvelApi::show_in_explorer(const std::string& path, const std::string& filepath) const {
  diagnostic("show_in_explorer called with path: " + path + ", filepath: " + filepath);
  const Result<fs::path> file = repository_file(path, filepath);
  if (!file) return file.failure();
  fs::path dir = file->parent_path();
  // A deleted file, or a whole deleted folder, still leads to the nearest folder that exists.
  while (!dir.empty() && !path_exists(dir)) {
    fs::path parent = dir.parent_path();
    if (parent == dir) break;
    dir = parent;
  }
  const bool found = !dir.empty() && path_exists(dir);
  diagnostic("dir_path resolved to: " + utf8_string(dir) + ", exists: " + true_false(found));
  if (!found) return {true, ""};
  if (const Result<fs::path> real = resolved_inside(path, filepath, dir); !real) return real.failure();
  // The window's file manager shows the file itself, selected in its folder, when it is there
  // and really is in the repository (a link to elsewhere is shown by its folder alone).
  if (window) {
    const bool show_file = path_exists(file.value()) && resolved_inside(path, filepath, file.value());
    return window->hand_to_desktop(utf8_string(show_file ? file.value() : dir), true);
  }
  return open_with_desktop(utf8_string(dir));
}

OpResult QuorvelApi::open_terminal(const std::string& path) const { return GitEngine::open_terminal(path); }
