// Forcing files to disk and locking a file on Windows.

#include <windows.h>

#include "durable_files.hpp"
#include "system_error_win32.hpp"

std::string sync_to_disk(const std::filesystem::path& file) {
  // A folder opens only with backup semantics; flushing one is not supported everywhere, and
  // NTFS keeps its entries in its own journal, so a folder that cannot be flushed is no error.
  const bool folder = std::filesystem::is_directory(file);
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return folder ? "" : system_error_text(GetLastError());
  std::string why;
  if (!FlushFileBuffers(h) && !folder) why = system_error_text(GetLastError());
  CloseHandle(h);
  return why;
}

std::unique_ptr<FileLock> FileLock::acquire(const std::filesystem::path& file, std::string& why) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = system_error_text(GetLastError());
    return nullptr;
  }
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    why = system_error_text(GetLastError());
    CloseHandle(h);
    return nullptr;
  }
  std::unique_ptr<FileLock> lock(new FileLock());
  lock->handle_ = reinterpret_cast<intptr_t>(h);
  return lock;
}

FileLock::~FileLock() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));  // closing releases the lock
}
