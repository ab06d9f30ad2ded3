#include "text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 when it is invalid.
// Follows the well-formed byte table of Unicode (no overlongs, no surrogates, <= U+10FFFF).
size_t valid_sequence_length(std::string_view bytes, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const size_t n = bytes.size();
  const unsigned char c = b(i);
  auto cont = [&](size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return k < n && b(k) >= lo && b(k) <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c == 0xE0) return cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(i + 1) && cont(i + 2) ? 3 : 0;
  if (c == 0xED) return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
  if (c == 0xF0) return cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c == 0xF4) return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  return 0;
}

// How many bytes one invalid sequence spans: the lead byte plus the continuation bytes that
// could still have belonged to it (the "maximal subpart" rule of the Unicode standard).
size_t invalid_span(std::string_view bytes, size_t i) {
  const unsigned char c = static_cast<unsigned char>(bytes[i]);
  size_t expected = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
  if (c > 0xF4) expected = 1;
  size_t k = 1;
  while (k < expected && i + k < bytes.size()) {
    const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
    unsigned char lo = 0x80, hi = 0xBF;
    if (k == 1) {  // the second byte's range depends on the lead byte
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (next < lo || next > hi) break;
    ++k;
  }
  return k;
}

}  // namespace

namespace {

// The end of the ASCII run that starts at `i`, eight bytes at a time: almost all git output is
// ASCII, and this check runs over every byte of it.
size_t ascii_run_end(std::string_view bytes, size_t i) {
  const size_t n = bytes.size();
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & kHighBits) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

}  // namespace

std::string decode_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    // Copy the ASCII run in one go; almost all git output is ASCII.
    size_t start = i;
    i = ascii_run_end(bytes, i);
    out.append(bytes.data() + start, i - start);
    if (i >= n) break;
    if (size_t len = valid_sequence_length(bytes, i)) {
      out.append(bytes.data() + i, len);
      i += len;
    } else {
      out.append(kReplacement);
      i += invalid_span(bytes, i);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = ascii_run_end(bytes, 0); i < bytes.size(); i = ascii_run_end(bytes, i)) {
    const size_t len = valid_sequence_length(bytes, i);
    if (!len) return false;
    i += len;
  }
  return true;
}

namespace {
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += {kBase64Digits[(n >> 18) & 63], kBase64Digits[(n >> 12) & 63], kBase64Digits[(n >> 6) & 63],
            kBase64Digits[n & 63]};
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (two ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0);
    out += {kBase64Digits[(n >> 18) & 63], kBase64Digits[(n >> 12) & 63], two ? kBase64Digits[(n >> 6) & 63] : '=',
            '='};
  }
  return out;
}

bool base64_decode(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (text.size() % 4) return false;
  auto digit = [](char c) -> int {
    const char* at = std::strchr(kBase64Digits, c);
    return c && at ? static_cast<int>(at - kBase64Digits) : -1;
  };
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    int d[4];
    for (int k = 0; k < 4 - pad; ++k)
      if ((d[k] = digit(text[i + k])) < 0) return false;
    for (int k = 4 - pad; k < 4; ++k) d[k] = 0;
    const uint32_t n = (d[0] << 18) | (d[1] << 12) | (d[2] << 6) | d[3];
    bytes.push_back(static_cast<char>(n >> 16));
    if (pad < 2) bytes.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) bytes.push_back(static_cast<char>(n & 0xFF));
  }
  return true;
}

std::string decode_utf8(std::string&& bytes) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    i = ascii_run_end(bytes, i);
    if (i >= n) break;
    if (size_t len = valid_sequence_length(bytes, i)) {
      i += len;
    } else {
      return decode_utf8(std::string_view(bytes));
    }
  }
  return std::move(bytes);
}

void normalise_line_ends_in_place(std::string& text) {
  size_t write = text.find('\r');
  if (write == std::string::npos) return;
  for (size_t read = write; read < text.size(); ++read) {
    if (text[read] == '\r') {
      text[write++] = '\n';
      if (read + 1 < text.size() && text[read + 1] == '\n') ++read;
    } else {
      text[write++] = text[read];
    }
  }
  text.resize(write);
}

void crlf_to_lf_in_place(std::string& text) {
  size_t write = text.find("\r\n");
  if (write == std::string::npos) return;
  for (size_t read = write; read < text.size(); ++read) {
    if (text[read] == '\r' && read + 1 < text.size() && text[read + 1] == '\n') continue;
    text[write++] = text[read];
  }
  text.resize(write);
}

std::string normalise_line_ends(std::string_view text) {
  if (text.find('\r') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string_view trim_view(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::vector<std::string_view> split(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> parts;
  if (sep.empty()) {
    parts.push_back(text);
    return parts;
  }
  size_t start = 0;
  while (true) {
    size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, pos - start));
    start = pos + sep.size();
  }
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> parts;
  split_whitespace_into(text, parts);
  return parts;
}

void split_whitespace_into(std::string_view text, std::vector<std::string_view>& parts) {
  parts.clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) parts.push_back(text.substr(start, i - start));
  }
}

std::string last_component(std::string_view path) {
#ifdef _WIN32
  size_t pos = path.find_last_of("/\\");
#else
  size_t pos = path.find_last_of('/');
#endif
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

bool is_all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
