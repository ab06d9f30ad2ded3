#pragma once
// UTF-8 text <-> filesystem paths. On Windows names are UTF-16, reached through C++20's
// u8string (char8_t). Elsewhere a name is bytes, which need not be UTF-8: they pass unchanged
// both ways, so a file or folder whose name holds a Latin-1 byte is still found.

#include <filesystem>
#include <string>
#include <string_view>

inline std::filesystem::path utf8_path(std::string_view text) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
  return std::filesystem::path(std::string(text));
#endif
}

inline std::string utf8_string(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.native();
#endif
}
