// Colours of the text attribute as a terminal can show them: the 16 attribute colours, as RGB
// from the adapter's snapshot, go to 24-bit SGR, the nearest of the 256-colour cube, the
// nearest of the 16 ANSI colours, or of the 8 (a bright text colour as bold).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "pc/screen_snapshot.h"

namespace tessaro::console::terminal {

enum class ColorMode : std::uint8_t { Ansi16, Cube256, TrueColor, Ansi8 };

using pc::Rgb;

// Index 16..255 of the xterm 256-colour palette nearest to `c` (cube or grey ramp).
int nearest_cube256(Rgb c);
// The ANSI colour 0..15 (0-7 normal, 8-15 bright, in ANSI order: black red green yellow
// blue magenta cyan white) nearest to `c`.
int nearest_ansi16(Rgb c);
// The ANSI colour 0..7 nearest to `c`.
int nearest_ansi8(Rgb c);

// Appends a non-negative decimal number (negative counts as 0) without allocating: frames are
// mostly numbers.
void append_number(std::string& out, int n);

// Appends the SGR parameters (without CSI or 'm', starting with ';') that set the
// foreground or background to `c` in `mode`. With 8 colours a foreground says its intensity
// too (bold or normal), so it never carries over from the colour before.
void append_color(std::string& out, ColorMode mode, Rgb c, bool background);

}  // namespace tessaro::console::terminal
