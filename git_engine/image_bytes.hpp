#pragma once
// Images the page may be shown: which file names count as one, and the check that the bytes
// start as the format does, so the page is never handed other bytes under an image's type.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

// The media type the page may show a file as, from its name: only these image formats.
inline std::string image_type_of(std::string_view file_path) {
  const size_t slash = file_path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? file_path : file_path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "svg") return "image/svg+xml";
  return "";
}

// A raster image must start as its format does; the page is never handed other bytes under
// an image's type. SVG is text and is only ever shown as an image (no script runs there).
inline bool starts_like(std::string_view bytes, std::string_view type) {
  using namespace std::string_view_literals;
  if (type == "image/png") return bytes.starts_with("\x89PNG\r\n\x1a\n"sv);
  if (type == "image/jpeg") return bytes.starts_with("\xFF\xD8\xFF"sv);
  if (type == "image/gif") return bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv);
  if (type == "image/webp") return bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv;
  return type == "image/svg+xml";
}

inline std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += {kDigits[(n >> 18) & 63], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], kDigits[n & 63]};
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (two ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0);
    out += {kDigits[(n >> 18) & 63], kDigits[(n >> 12) & 63], two ? kDigits[(n >> 6) & 63] : '=', '='};
  }
  return out;
}

