// Where settings live on Linux, macOS and other Unix systems, and how the file is replaced.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "settings_platform.hpp"

namespace fs = std::filesystem;

namespace {

std::optional<std::string> password_database_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      !*found->pw_dir)
    return std::nullopt;
  return std::string(found->pw_dir);
}

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t put = ::write(fd, content.data(), content.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// A new file beside `target` that no one else can have opened; -1 (errno says why) when none
// can be made.
int create_sibling(const fs::path& target, fs::path& created) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%016llx", static_cast<unsigned long long>(random()));
    fs::path candidate = target.parent_path() / ("." + target.filename().string() + suffix);
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created = candidate;
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<fs::path> default_settings_base() {
  std::optional<std::string> home = environment_text("HOME");
  if (!home || home->empty()) home = password_database_home();
  if (!home) return std::nullopt;
  return fs::path(*home) / ".config";
}

std::string replace_file(const fs::path& file, std::string_view content) {
  // A settings file that is a link (kept with other dotfiles, say) stays a link: the file it
  // points at is the one replaced.
  fs::path target = file;
  std::error_code ec;
  if (fs::is_symlink(file, ec)) {
    fs::path resolved = fs::canonical(file, ec);
    if (!ec) target = resolved;
  }

  fs::path temporary;
  int fd = create_sibling(target, temporary);
  if (fd < 0) return std::string("cannot create a new file in ") + target.parent_path().string() + ": " + std::strerror(errno);
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);

  // The first step that fails names the reason.
  std::string why;
  if (!write_all(fd, content) || ::fsync(fd) != 0) why = std::strerror(errno);
  if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
  if (why.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) why = std::strerror(errno);
  if (!why.empty()) {
    ::unlink(temporary.c_str());
    return why;
  }
  // Make the rename itself survive a crash; the new content is complete either way.
  int dir_fd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return "";
}
