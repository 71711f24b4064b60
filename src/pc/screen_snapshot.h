// What the emulated PC shows, read at one moment: the cells of the current mode's rows, the
// attribute colours through the palette registers as RGB, the character generator's glyphs,
// the hardware cursor, the blink switch and the mouse driver's text cursor. Every back end
// (terminal, window, headless) draws or reports from this one reading of the adapter, so the
// rules of how attributes become colours live here, not in each of them.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "pc/video.h"

namespace tessaro::pc {

class MouseDriver;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A 6-bit EGA palette value (bits: 5 r, 4 g, 3 b at one third, 2 R, 1 G, 0 B at two thirds)
// as the VGA's default colour registers show it: components 0x00, 0x55, 0xAA or 0xFF. Bits 6
// and 7 are not part of the value.
Rgb ega_to_rgb(std::uint8_t value);
// The 16 attribute colours of a set of palette registers.
std::array<Rgb, 16> palette_colours(const std::array<std::uint8_t, 16>& registers);

struct ScreenSnapshot {
    AdapterType type = AdapterType::VGA;
    int rows = 25;
    int columns = VideoAdapter::kColumns;
    int char_height = 16;
    // Character, attribute pairs from the page's start, `columns` to a row. Points into the
    // adapter: valid until video memory is next written.
    const std::uint8_t* cells = nullptr;
    // The adapter's generation and each row's (the generation of its last change), so a back
    // end that remembers what it last showed looks at the rows changed since. Null: every
    // row counts as changed.
    std::uint64_t generation = 0;
    const std::uint64_t* row_generations = nullptr;
    // 256 glyphs of char_height bytes (the displayed block); the generation moves whenever
    // they may have changed.
    std::span<const std::uint8_t> glyphs;
    std::uint64_t glyph_generation = 0;
    // Attribute colours 0 to 15 (colour adapters; the MDA's rules ignore them).
    std::array<Rgb, 16> palette = palette_colours(kDefaultPalette);
    // Attribute bit 7 blinks the character; off, it gives the background its intensity.
    bool blink_enabled = true;
    // The hardware cursor: shown (bit 5 of the shape's start line clear), where, and its
    // scan lines (start line << 8 | end line).
    bool cursor_visible = false;
    int cursor_row = 0, cursor_col = 0;
    std::uint16_t cursor_shape = 0x0607;
    // The mouse driver's text cursor: the cell under it is drawn as (word AND screen mask)
    // XOR cursor mask, never stored in video memory.
    bool mouse_shown = false;
    int mouse_row = 0, mouse_col = 0;
    std::uint16_t screen_mask = 0x77FF, cursor_mask = 0x7700;

    bool colour() const { return type != AdapterType::MDA; }
    std::uint8_t char_at(int row, int col) const {
        return cells[static_cast<std::size_t>(row * columns + col) * 2];
    }
    std::uint8_t attr_at(int row, int col) const {
        return cells[static_cast<std::size_t>(row * columns + col) * 2 + 1];
    }
};

// The adapter as it shows itself now, without a mouse pointer.
ScreenSnapshot screen_snapshot(const VideoAdapter& video);
// The same with the mouse driver's text cursor where the driver shows it.
ScreenSnapshot screen_snapshot(const VideoAdapter& video, const MouseDriver& mouse);

}  // namespace tessaro::pc
