// POSIX: the path is walked one component at a time from an open folder, with O_NOFOLLOW, so
// a link anywhere on the way is seen where it is, not resolved behind our back, and a link
// swapped in after a check cannot redirect the open.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "paths.hpp"
#include "relative_paths.hpp"
#include "text.hpp"
#include "work_tree_files.hpp"

namespace {

struct OwnedFd {
  int fd = -1;
  explicit OwnedFd(int f = -1) : fd(f) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  OwnedFd(OwnedFd&& other) noexcept : fd(other.fd) { other.fd = -1; }
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

std::vector<std::string> components(std::string_view relative) {
  std::vector<std::string> parts;
  for (std::string_view part : split(relative, "/"))
    if (!part.empty() && part != ".") parts.emplace_back(part);
  return parts;
}

WorkTreeFile failure(WorkTreeFile::Kind kind, std::string error = {}) {
  WorkTreeFile f;
  f.kind = kind;
  f.error = std::move(error);
  return f;
}

std::string errno_sentence(const std::string& what, int code) { return what + ": " + std::strerror(code); }

// Opens every folder on the way to the last component, refusing links. On success `folder`
// is the last component's folder.
std::optional<WorkTreeFile> open_folders(const std::string& repo, const std::vector<std::string>& parts,
                                         OwnedFd& folder) {
  folder = OwnedFd(::open(repo.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return failure(WorkTreeFile::Kind::Failed, errno_sentence("Cannot open " + repo, errno));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    OwnedFd next(::openat(folder.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) {
      const int code = errno;
      if (code == ENOENT) return failure(WorkTreeFile::Kind::Missing);
      // ELOOP: a link; ENOTDIR: a file (or a link, on some systems) where a folder should be.
      if (code == ELOOP || code == ENOTDIR) return failure(WorkTreeFile::Kind::Outside);
      return failure(WorkTreeFile::Kind::Failed, errno_sentence("Cannot open " + parts[i], code));
    }
    folder = std::move(next);
  }
  return std::nullopt;
}

}  // namespace

WorkTreeFile read_work_tree_file(const std::string& repo, const std::string& relative, uint64_t limit) {
  if (relative.empty() || !stays_inside_folder(relative)) return failure(WorkTreeFile::Kind::Outside);
  const std::vector<std::string> parts = components(relative);
  if (parts.empty()) return failure(WorkTreeFile::Kind::Folder);
  OwnedFd folder;
  if (auto failed = open_folders(repo, parts, folder)) return *failed;
  const char* name = parts.back().c_str();

  struct stat st {};
  if (::fstatat(folder.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return failure(WorkTreeFile::Kind::Missing);
    return failure(WorkTreeFile::Kind::Failed, errno_sentence("Cannot read " + relative, errno));
  }
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlinkat(folder.fd, name, target.data(), target.size());
    if (n < 0) return failure(WorkTreeFile::Kind::Failed, errno_sentence("Cannot read the link " + relative, errno));
    target.resize(static_cast<size_t>(n));
    WorkTreeFile f;
    f.kind = WorkTreeFile::Kind::Link;
    f.size = target.size();
    f.bytes = std::move(target);
    return f;
  }
  if (S_ISDIR(st.st_mode)) return failure(WorkTreeFile::Kind::Folder);
  if (!S_ISREG(st.st_mode)) return failure(WorkTreeFile::Kind::Special);

  // O_NONBLOCK: should a FIFO have taken the file's place since the check, opening it does not
  // wait for a writer; fstat below then finds it is no regular file.
  OwnedFd file(::openat(folder.fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.fd < 0) {
    const int code = errno;
    if (code == ELOOP) return failure(WorkTreeFile::Kind::Outside);
    return failure(WorkTreeFile::Kind::Failed, errno_sentence("Cannot read " + relative, code));
  }
  if (::fstat(file.fd, &st) != 0)
    return failure(WorkTreeFile::Kind::Failed, errno_sentence("Cannot read " + relative, errno));
  if (!S_ISREG(st.st_mode)) return failure(WorkTreeFile::Kind::Special);

  WorkTreeFile f;
  f.size = static_cast<uint64_t>(st.st_size);
  if (f.size > limit) {
    f.kind = WorkTreeFile::Kind::TooLarge;
    return f;
  }
  // The file may grow while it is read: never past the limit.
  f.bytes.reserve(static_cast<size_t>(f.size));
  std::vector<char> buffer(1 << 16);
  while (true) {
    const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(WorkTreeFile::Kind::Failed, errno_sentence("Cannot read " + relative, errno));
    }
    if (n == 0) break;
    if (f.bytes.size() + static_cast<size_t>(n) > limit) {
      f.kind = WorkTreeFile::Kind::TooLarge;
      f.size = std::max<uint64_t>(f.size, f.bytes.size() + static_cast<size_t>(n));
      f.bytes.clear();
      return f;
    }
    f.bytes.append(buffer.data(), static_cast<size_t>(n));
  }
  f.size = f.bytes.size();
  f.kind = WorkTreeFile::Kind::Regular;
  return f;
}

std::string why_not_writable_inside(const std::string& folder, const std::string& relative) {
  if (relative.empty() || !stays_inside_folder(relative)) return "the path leads outside " + folder + ".";
  std::string so_far = folder;
  const std::vector<std::string> parts = components(relative);
  for (size_t i = 0; i < parts.size(); ++i) {
    so_far += "/" + parts[i];
    struct stat st {};
    if (::lstat(so_far.c_str(), &st) != 0) {
      if (errno == ENOENT) return {};  // the rest is created as plain folders and a file
      return errno_sentence("cannot check " + so_far, errno);
    }
    if (S_ISLNK(st.st_mode)) return so_far + " is a symbolic link; nothing is written through one.";
    const bool last = i + 1 == parts.size();
    if (!last && !S_ISDIR(st.st_mode)) return so_far + " is not a folder.";
    // A folder in the file's place makes the write itself fail, with the system's words.
    if (last && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
      return so_far + " exists and is not a regular file.";
  }
  return {};
}
