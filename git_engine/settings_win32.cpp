// Where settings live on Windows, and how the file is replaced.

#include <windows.h>

#include <cstdlib>
#include <random>

#include "paths.hpp"
#include "system_error_win32.hpp"
#include "settings_platform.hpp"

namespace fs = std::filesystem;

namespace {

std::optional<std::wstring> environment_wide(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  if (!value) return std::nullopt;
  return std::wstring(value);
}

bool write_all(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    DWORD chunk = content.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(content.size());
    DWORD put = 0;
    if (!WriteFile(file, content.data(), chunk, &put, nullptr) || put == 0) return false;
    content.remove_prefix(put);
  }
  return true;
}

// A new file beside `target` that no one else can have opened.
HANDLE create_sibling(const fs::path& target, fs::path& created) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[32];
    swprintf(suffix, 32, L".tmp-%016llx", static_cast<unsigned long long>(random()));
    fs::path candidate = target.parent_path() / (L"." + target.filename().wstring() + suffix);
    HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      created = candidate;
      return h;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::optional<std::string> environment_text(const char* name) {
  std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  std::optional<std::wstring> value = environment_wide(wide_name.c_str());
  if (!value) return std::nullopt;
  return utf8_string(fs::path(*value));
}

std::optional<fs::path> default_settings_base() {
  if (auto profile = environment_wide(L"USERPROFILE"); profile && !profile->empty()) return fs::path(*profile);
  auto drive = environment_wide(L"HOMEDRIVE");
  auto home = environment_wide(L"HOMEPATH");
  if (home && !home->empty()) return fs::path(drive.value_or(L"") + *home);
  return std::nullopt;
}

std::string replace_file(const fs::path& file, std::string_view content) {
  fs::path temporary;
  HANDLE h = create_sibling(file, temporary);
  if (h == INVALID_HANDLE_VALUE) return "cannot create a new file in " + utf8_string(file.parent_path()) + ": " + system_error_text(GetLastError());
  // The first step that fails names the reason.
  std::string why;
  if (!write_all(h, content) || !FlushFileBuffers(h)) why = system_error_text(GetLastError());
  if (!CloseHandle(h) && why.empty()) why = system_error_text(GetLastError());
  if (why.empty() &&
      !MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    why = system_error_text(GetLastError());
  if (!why.empty()) DeleteFileW(temporary.c_str());
  return why;
}
