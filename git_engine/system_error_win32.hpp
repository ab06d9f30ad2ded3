#pragma once
// Windows only: the system's own sentence for an error code, as the user's Windows words it.

#include <windows.h>

#include <filesystem>
#include <string>

#include "paths.hpp"

inline std::string system_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = buffer ? utf8_string(std::filesystem::path(buffer)) : "error " + std::to_string(code);
  if (buffer) LocalFree(buffer);
  // The sentence is quoted inside ours: no line end or final full stop of its own.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text;
}
