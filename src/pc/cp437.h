// The fixed code page 437 table: every byte (control range 0x01-0x1F and 0x7F included, as the
// PC's character generator draws them) to its Unicode character, and back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro::pc {

char32_t cp437_to_unicode(std::uint8_t byte);
// The CP437 byte for a Unicode character; false when CP437 has no such character.
bool unicode_to_cp437(char32_t c, std::uint8_t& byte);
// UTF-8 of the byte's character (byte 0 is shown as a blank).
std::string_view cp437_utf8(std::uint8_t byte);
// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t c);
// The character of UTF-8 text that starts at `at`: its code point and its length in bytes;
// false when the bytes there are not UTF-8 (a stray or missing continuation byte, a sequence
// cut short, an overlong form, a surrogate, a value past U+10FFFF).
bool next_utf8(std::string_view text, std::size_t at, char32_t& c, std::size_t& length);
// Text as code page 437 shows it: text that is valid UTF-8 with its characters as CP437 bytes
// ('?' for those CP437 lacks); text that is not UTF-8 is CP437 already and stays as it is.
std::string utf8_to_cp437(std::string_view text);

}  // namespace tessaro::pc
