#include "console/window/screen_looks.h"

#include <algorithm>

namespace tessaro::console::window {

namespace {

// The monochrome display: dark, normal and intense.
constexpr std::uint32_t kMonoBlack = 0x000000;
constexpr std::uint32_t kMonoNormal = 0x00AA00;
constexpr std::uint32_t kMonoIntense = 0x55FF55;

std::uint32_t pack(pc::Rgb c) {
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

}  // namespace

int cell_width_of(pc::AdapterType type) { return type == pc::AdapterType::MDA ? 9 : 8; }

std::uint16_t cursor_lines(std::uint16_t shape, int char_height, pc::AdapterType type) {
    if (shape & 0x2000) return 0;
    const int h = std::clamp(char_height, 1, 16);
    int start = (shape >> 8) & 0x1F;
    int end = shape & 0x1F;
    if (type != pc::AdapterType::MDA && h > 8 && start < 8 && end < 8 && start <= end) {
        // Lines of an 8-line cell: the top half stays, the bottom half moves down so that the
        // underline sits where the taller cell's underline does.
        auto stretch = [h](int line) { return line < 4 ? line : line + h - 9; };
        start = stretch(start);
        end = stretch(end);
    }
    if (start > end) {
        if (type != pc::AdapterType::EGA) return 0;
        end = h - 1;
    }
    std::uint16_t lines = 0;
    for (int l = start; l <= std::min(end, h - 1); ++l) lines |= static_cast<std::uint16_t>(1u << l);
    return lines;
}

std::uint32_t attribute_colour(const std::array<pc::Rgb, 16>& palette, int index) {
    return pack(palette[static_cast<std::size_t>(index & 15)]);
}

Blinking resolve_screen(const pc::ScreenSnapshot& in, BlinkPhases phases,
                        std::vector<CellLook>& out) {
    const int rows = std::clamp(in.rows, 1, pc::VideoAdapter::kMaxRows);
    const int columns = std::clamp(in.columns, 1, pc::VideoAdapter::kColumns);
    const int h = in.char_height;
    out.resize(static_cast<std::size_t>(rows * columns));
    Blinking blinking;
    std::array<std::uint32_t, 16> colours{};
    for (int i = 0; i < 16; ++i) colours[static_cast<std::size_t>(i)] = attribute_colour(in.palette, i);
    const bool mono = in.type == pc::AdapterType::MDA;
    const bool nine = cell_width_of(in.type) == 9;
    const bool have_glyphs = h > 0 && in.glyphs.size() >= static_cast<std::size_t>(256 * h);
    const std::uint16_t underline = static_cast<std::uint16_t>(h >= 2 ? 1u << (h - 2) : 0u);

    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            const std::size_t at = pc::VideoAdapter::offset(row, col);
            std::uint16_t word = static_cast<std::uint16_t>(in.cells[at] | (in.cells[at + 1] << 8));
            if (in.mouse_shown && row == in.mouse_row && col == in.mouse_col)
                word = static_cast<std::uint16_t>((word & in.screen_mask) ^ in.cursor_mask);
            const std::uint8_t ch = static_cast<std::uint8_t>(word & 0xFF);
            const std::uint8_t attr = static_cast<std::uint8_t>(word >> 8);
            CellLook& look = out[static_cast<std::size_t>(row * columns + col)];
            look = CellLook{};
            look.glyph = have_glyphs ? in.glyphs.data() + static_cast<std::size_t>(ch) * h : nullptr;
            look.ninth_dot = nine && ch >= 0xC0 && ch <= 0xDF;
            const bool blinks = in.blink_enabled && (attr & 0x80);
            if (mono) {
                const int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
                const bool bright_bg = !in.blink_enabled && (attr & 0x80);
                if (bg == 7 && fg == 0) {
                    look.fg = kMonoBlack;
                    look.bg = bright_bg ? kMonoIntense : kMonoNormal;
                } else if (fg == 0 && bg == 0) {
                    look.fg = look.bg = kMonoBlack;
                } else {
                    look.fg = (attr & 0x08) ? kMonoIntense : kMonoNormal;
                    look.bg = kMonoBlack;
                    if (fg == 1) look.solid_lines = underline;
                }
            } else {
                look.fg = colours[attr & 0x0F];
                look.bg = colours[in.blink_enabled ? (attr >> 4) & 0x07 : attr >> 4];
            }
            if (row == in.cursor_row && col == in.cursor_col) {
                const std::uint16_t lines = cursor_lines(in.cursor_shape, h, in.type);
                if (lines) {
                    blinking.cursor = true;
                    if (phases.cursor) look.solid_lines |= lines;
                }
            }
            if (blinks) {
                blinking.characters = true;
                if (!phases.characters) {
                    // The character's dots (and an underline) take the background's colour;
                    // the cursor keeps the foreground.
                    const std::uint32_t fg = look.fg;
                    const std::uint16_t cursor = phases.cursor && row == in.cursor_row &&
                                                         col == in.cursor_col
                                                     ? cursor_lines(in.cursor_shape, h, in.type)
                                                     : 0;
                    look.glyph = nullptr;
                    look.ninth_dot = false;
                    look.solid_lines = cursor;
                    look.fg = cursor ? fg : look.bg;
                }
            }
        }
    }
    return blinking;
}

}  // namespace tessaro::console::window
