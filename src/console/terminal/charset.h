// What the terminal is sent for a code page 437 character. A UTF-8 terminal gets the
// character's UTF-8; a terminal whose locale is not UTF-8 gets what such a terminal can show:
// the line-drawing characters of the DEC special graphics set for the frames, shades and the
// degree, plus-minus and middle-dot signs, ASCII for the rest (letters without their accents,
// arrows and triangles as ^ v < >, '?' where nothing is near).
#pragma once
#include <cstdint>
#include <string_view>

namespace tessaro::console::terminal {

enum class Charset { Utf8, Narrow };

// From the locale the environment names (LC_ALL, then LC_CTYPE, then LANG), as terminals
// and multiplexers decide it: UTF-8 when its code set is UTF-8.
Charset charset_from_environment();

struct NarrowGlyph {
    char ch = '?';
    bool line_drawing = false;  // ch is from the DEC special graphics set
};
NarrowGlyph narrow_glyph(std::uint8_t cp437);

// Designating the sets (G0): line drawing on, back to ASCII.
inline constexpr std::string_view kLineDrawingOn = "\x1b(0";
inline constexpr std::string_view kLineDrawingOff = "\x1b(B";

}  // namespace tessaro::console::terminal
