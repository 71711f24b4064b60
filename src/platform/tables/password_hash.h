// Menu-entry passwords as the program list stores them: never in the clear. A set password
// becomes a salted, iterated hash in a marked form that fits the 15-character PASSWORD field;
// an older, unmarked entry is compared as it stands (and is hashed when it is next set).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro::platform {

// Width of the program list's PASSWORD field.
constexpr std::size_t kPasswordFieldWidth = 15;
// First byte of a hashed entry. It cannot be typed into a field (fields take 32..126), so no
// clear-text password an older entry holds can be mistaken for a hash.
constexpr char kPasswordHashMark = static_cast<char>(0xF0);
// PBKDF2-HMAC-SHA256 rounds: slow enough to make guessing a stolen table expensive, quick
// enough that checking one entry is not noticed.
constexpr int kPasswordRounds = 20000;

// What to store for a typed password (blank padding ignored): 15 blanks for an empty one
// (no password), else the mark, a 4-character salt and a 10-character digest.
std::string password_field_value(std::string_view typed);
// The same with a given salt (3 bytes, as drawn at random by password_field_value); tests.
std::string password_field_value(std::string_view typed, std::array<std::uint8_t, 3> salt);

// True when the stored field means "no password" (blanks only, or empty).
bool password_is_blank(std::string_view stored);
// True when the stored field is in the hashed form.
bool password_is_hashed(std::string_view stored);
// Whether a typed password opens an entry whose field holds `stored`. Both sides are compared
// without their trailing blanks; an unmarked entry is compared as clear text. A blank stored
// field matches only a blank input.
bool password_matches(std::string_view stored, std::string_view typed);

// The primitive beneath (exposed for its test vectors).
std::array<std::uint8_t, 32> sha256(std::string_view data);
std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view data);
// One 32-byte block of PBKDF2-HMAC-SHA256.
std::array<std::uint8_t, 32> pbkdf2_sha256(std::string_view password, std::string_view salt,
                                           int rounds);

}  // namespace tessaro::platform
