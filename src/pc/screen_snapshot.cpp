/*
 * Gathers the adapter's state, and optionally the mouse driver's, into one value for drawing.
 * Palette registers are converted to RGB on the way, while cells stays a pointer into the
 * adapter's memory. The mouse overload builds on the plain one and adds only the pointer fields.
 */
#include "pc/screen_snapshot.h"

#include "pc/mouse.h"

namespace tessaro::pc {

Rgb ega_to_rgb(std::uint8_t v) {
    auto component = [v](int primary, int secondary) {
        // The two weights add up to at most 0xFF. For 0x14, bits 4 and 2 are set: red gets 0xAA,
        // green 0x55 and blue 0.
        int c = ((v >> primary) & 1) * 0xAA + ((v >> secondary) & 1) * 0x55;
        return static_cast<std::uint8_t>(c);
    };
    return Rgb{component(2, 5), component(1, 4), component(0, 3)};
}

std::array<Rgb, 16> palette_colours(const std::array<std::uint8_t, 16>& registers) {
    std::array<Rgb, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = ega_to_rgb(registers[i]);
    return colours;
}

ScreenSnapshot screen_snapshot(const VideoAdapter& video) {
    ScreenSnapshot s;
    s.type = video.type();
    s.rows = video.rows();
    s.columns = video.columns();
    s.char_height = video.char_height();
    s.cells = video.memory();
    s.generation = video.generation();
    s.row_generations = video.row_generations();
    s.glyphs = video.glyphs();
    s.glyph_generation = video.glyph_generation();
    s.palette = palette_colours(video.palette());
    s.blink_enabled = video.blink_enabled();
    s.cursor_visible = video.cursor_visible();
    s.cursor_row = video.cursor_row();
    s.cursor_col = video.cursor_col();
    s.cursor_shape = video.cursor_shape();
    return s;
}

ScreenSnapshot screen_snapshot(const VideoAdapter& video, const MouseDriver& mouse) {
    ScreenSnapshot s = screen_snapshot(video);
    // Position and masks are copied even when the pointer is hidden, so mouse_shown must be
    // checked first.
    s.mouse_shown = mouse.installed() && mouse.cursor_shown();
    s.mouse_row = mouse.row();
    s.mouse_col = mouse.col();
    s.screen_mask = mouse.screen_mask();
    s.cursor_mask = mouse.cursor_mask();
    return s;
}

}  // namespace tessaro::pc
