#pragma once
// Text rules shared by every parser: UTF-8 with U+FFFD for bad bytes, LF line ends,
// trimming that never removes the separators U+001E and U+001F.

#include <string>
#include <string_view>
#include <vector>

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string decode_utf8(std::string_view bytes);
// The same for owned bytes: valid text (nearly all git output) is kept without a copy.
std::string decode_utf8(std::string&& bytes);
// Whether every byte belongs to a valid UTF-8 sequence (decode_utf8 would change nothing).
bool is_valid_utf8(std::string_view bytes);
// Standard base64 with padding: a name whose bytes are not text travels as this.
std::string base64_encode(std::string_view bytes);
// False for text that is not padded standard base64 (white space included).
bool base64_decode(std::string_view text, std::string& bytes);
// CR LF and lone CR become LF.
std::string normalise_line_ends(std::string_view text);
void normalise_line_ends_in_place(std::string& text);
// CR LF becomes LF; a lone CR stays (git's own line rule: lines end at LF).
void crlf_to_lf_in_place(std::string& text);
// Removes white space (blanks, tabs, line breaks, form feeds, vertical tabs) from both ends.
std::string_view trim_view(std::string_view text);
std::string trim(std::string_view text);
// Splits at LF; a final LF does not start an extra empty line. Expects normalised text.
std::vector<std::string_view> split_lines(std::string_view text);
// Splits at every occurrence of sep (empty pieces kept).
std::vector<std::string_view> split(std::string_view text, std::string_view sep);
// Splits at runs of white space, dropping empty pieces.
std::vector<std::string_view> split_whitespace(std::string_view text);
// The same into `parts` (cleared first), for a caller that reuses one vector.
void split_whitespace_into(std::string_view text, std::vector<std::string_view>& parts);
// Text after the last '/' (or '\\' on Windows); empty when the path ends with one.
std::string last_component(std::string_view path);
bool is_all_digits(std::string_view text);
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
std::string to_lower_ascii(std::string_view text);
