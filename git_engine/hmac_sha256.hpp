#pragma once
// HMAC-SHA-256 (RFC 2104 over FIPS 180-4): tells the records Quorvel wrote with the user's own
// key from records that merely arrived with a repository.

#include <string>
#include <string_view>

// The 32-byte digest as 64 lowercase hex digits.
std::string sha256_hex(std::string_view data);
std::string hmac_sha256_hex(std::string_view key, std::string_view message);
