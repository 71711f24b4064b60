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
// A text that is valid UTF-8 (with characters beyond ASCII) as CP437 shows it: each character
// CP437 has becomes its byte, any other a '?'. Other texts are CP437 already and come back as
// they are.
std::string utf8_as_cp437(const std::string& text);
// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t c);

}  // namespace tessaro::pc
