// How the emulated adapter shows its text screen: each cell's glyph from the character
// generator, its colours through the palette registers (or the monochrome display's rules),
// blinking characters, the hardware cursor's scan lines and the mouse driver's text cursor.
// A pure function of the PC's screen snapshot and the blink phases, so it is tested without a
// window.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/window/picture.h"
#include "pc/screen_snapshot.h"
#include "pc/video.h"

namespace tessaro::console::window {

// The phases of the two blinks: the cursor's and the characters' (visible when true).
struct BlinkPhases {
    bool cursor = true;
    bool characters = true;
};

// What on the screen blinks now, so the window wakes only for that.
struct Blinking {
    bool cursor = false;
    bool characters = false;
};

// Dots of a cell: 9 on the monochrome adapter, 8 on the others.
int cell_width_of(pc::AdapterType type);
// The scan lines the hardware cursor covers (bit n = line n) for a shape (start line << 8 |
// end line, bit 5 of the start hides it) in cells of `char_height` lines. Lines 0-7 given to an
// adapter with taller cells are stretched as its BIOS does (the underline stays at the bottom);
// a start below the end is no cursor, except on an EGA, which runs it to the cell's bottom.
std::uint16_t cursor_lines(std::uint16_t shape, int char_height, pc::AdapterType type);
// The colour of attribute colour `index` (0-15) of a snapshot's palette, 0x00RRGGBB.
std::uint32_t attribute_colour(const std::array<pc::Rgb, 16>& palette, int index);

// The looks of every cell (rows * columns); returns what blinks.
Blinking resolve_screen(const pc::ScreenSnapshot& in, BlinkPhases phases,
                        std::vector<CellLook>& out);

}  // namespace tessaro::console::window
