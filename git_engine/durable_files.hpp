#pragma once
// Files that must survive a crash or a second process: forcing a file or a folder's entries to
// disk, and a lock that two Quorvel processes on one repository share. One implementation file
// per platform family (durable_files_posix.cpp, durable_files_win32.cpp).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// Forces what was written to `file` (a regular file or a folder: a folder's entries, so a
// rename or a new file in it) to disk. Empty on success, otherwise what the system said.
std::string sync_to_disk(const std::filesystem::path& file);

// An exclusive lock on `file` (created when missing), held until the object is destroyed, by
// this process and, on its own file descriptor, against every other process. Waits for the
// holder; the system releases it when a holder dies.
class FileLock {
 public:
  // nullptr when the lock file cannot be opened or locked; `why` then says what the system said.
  static std::unique_ptr<FileLock> acquire(const std::filesystem::path& file, std::string& why);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  FileLock() = default;
  intptr_t handle_ = -1;
};
