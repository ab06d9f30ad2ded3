// Forcing files to disk and locking a file on Linux, macOS and other Unix systems.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "durable_files.hpp"

std::string sync_to_disk(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::strerror(errno);
  std::string why;
  if (::fsync(fd) != 0 && errno != EINVAL) why = std::strerror(errno);  // EINVAL: nothing to sync here
  ::close(fd);
  return why;
}

std::unique_ptr<FileLock> FileLock::acquire(const std::filesystem::path& file, std::string& why) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  // flock, not fcntl's locks: those belong to the process, so a second thread of the same
  // process would pass, and closing any descriptor of the file would drop them.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    why = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<FileLock> lock(new FileLock());
  lock->handle_ = fd;
  return lock;
}

FileLock::~FileLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing releases the lock
}
