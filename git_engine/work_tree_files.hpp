#pragma once
// Reading a file of the work tree by a page-supplied repository-relative path, safely: the
// path never leaves the repository (".." or a symbolic link on the way), a link is reported
// as a link and never followed, a FIFO, device or socket is never opened for reading (so
// nothing blocks or streams forever), and a file larger than the caller's limit is not read.

#include <cstdint>
#include <string>
#include <string_view>

struct WorkTreeFile {
  enum class Kind {
    Regular,  // bytes holds the content
    Link,     // a symbolic link; bytes holds its target text, as git stores it
    TooLarge, // a regular file of `size` bytes, more than the limit; not read
    Missing,
    Folder,
    Special,  // a FIFO, device or socket
    Outside,  // the path leaves the repository, or passes through a link on the way
    Failed,   // could not be read; error says why
  };
  Kind kind = Kind::Failed;
  std::string bytes;
  uint64_t size = 0;
  std::string error;
};

WorkTreeFile read_work_tree_file(const std::string& repo, const std::string& relative, uint64_t limit);

// Whether `relative` can be written as a plain file under `folder`: no component on the way
// (the folders and the file itself, where they exist) is a link, and an existing file is no
// FIFO, device or socket. Returns an empty text when it can, else the reason as a sentence.
std::string why_not_writable_inside(const std::string& folder, const std::string& relative);

// git's own test for binary content: a NUL byte within the first 8000 bytes.
inline bool looks_binary(std::string_view bytes) {
  return bytes.substr(0, 8000).find('\0') != std::string_view::npos;
}
