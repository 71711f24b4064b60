// The screen snapshot every back end draws from: the adapter's colours as RGB, its geometry,
// cursor, blink switch and glyphs, and the mouse pointer only where the driver shows it.
#include <gtest/gtest.h>

#include <vector>

#include "pc/mouse.h"
#include "pc/screen_snapshot.h"
#include "pc/video.h"

namespace tessaro::pc {
namespace {

// Bits 0 to 2 of an EGA value add 0xAA to blue, green and red, and bits 3 to 5 add 0x55 to the
// same three. So 0x14 (binary 010100) is red 0xAA with green 0x55, and 0x24 is red 0xAA + 0x55 =
// 0xFF.
TEST(ScreenSnapshot, EgaValuesBecomeTheVgaDefaultColours) {
    struct Case {
        std::uint8_t ega;
        Rgb rgb;
    };
    for (const Case& c : std::vector<Case>{{0x00, {0, 0, 0}},
                                           {0x01, {0, 0, 0xAA}},
                                           {0x14, {0xAA, 0x55, 0}},
                                           {0x07, {0xAA, 0xAA, 0xAA}},
                                           {0x38, {0x55, 0x55, 0x55}},
                                           {0x3F, {0xFF, 0xFF, 0xFF}},
                                           {0x3E, {0xFF, 0xFF, 0x55}},
                                           {0x24, {0xFF, 0, 0}},
                                           // bits 6 and 7 are no part of a register's value
                                           {0xC1, {0, 0, 0xAA}}}) {
        EXPECT_EQ(ega_to_rgb(c.ega), c.rgb) << int(c.ega);
    }
    // Entry 6 needs 0x14 in its register: a plain 0x06 would give {0xAA, 0xAA, 0}, the dark yellow
    // ruled out here.
    const std::array<Rgb, 16> colours = palette_colours(kDefaultPalette);
    EXPECT_EQ(colours[6], (Rgb{0xAA, 0x55, 0x00})) << "brown, not dark yellow";
    EXPECT_EQ(colours[9], (Rgb{0x55, 0x55, 0xFF}));
}

TEST(ScreenSnapshot, ShowsTheAdapterAsItIsNow) {
    VideoAdapter v(AdapterType::VGA);
    v.put(2, 3, 'Q', 0x4E);
    v.set_palette_register(4, 0x3C);
    v.set_blink_enabled(false);
    v.set_cursor_position(7, 9);
    v.set_cursor_shape(0x0007);
    ScreenSnapshot s = screen_snapshot(v);
    EXPECT_EQ(s.type, AdapterType::VGA);
    EXPECT_TRUE(s.colour());
    EXPECT_EQ(s.rows, 25);
    EXPECT_EQ(s.columns, 80);
    EXPECT_EQ(s.char_height, 16);
    EXPECT_EQ(s.char_at(2, 3), 'Q');
    EXPECT_EQ(s.attr_at(2, 3), 0x4E);
    // 0x3C is binary 111100: red gets both its bits, green and blue only their 0x55. Entry 1 below
    // shows that the other registers keep their defaults.
    EXPECT_EQ(s.palette[4], (Rgb{0xFF, 0x55, 0x55}));
    EXPECT_EQ(s.palette[1], (Rgb{0, 0, 0xAA}));
    EXPECT_FALSE(s.blink_enabled);
    EXPECT_TRUE(s.cursor_visible);
    EXPECT_EQ(s.cursor_row, 7);
    EXPECT_EQ(s.cursor_col, 9);
    EXPECT_EQ(s.cursor_shape, 0x0007);
    EXPECT_EQ(s.generation, v.generation());
    EXPECT_EQ(s.row_generations[2], v.row_generation(2));
    // The same address, not just equal bytes: the snapshot refers to the adapter's own glyphs, so
    // they are good only while the adapter lives.
    EXPECT_EQ(s.glyphs.data(), v.glyphs().data());
    EXPECT_FALSE(s.mouse_shown);

    // A new mode: 50 rows of 8-line glyphs, the default colours, the cursor hidden.
    const std::uint64_t glyphs_before = s.glyph_generation;
    // The scan lines come before the mode, since a VGA BIOS applies them at the next mode set; the
    // font comes last, giving 400 / 8 = 50 rows.
    v.select_scan_lines(400);
    v.set_mode(3);
    v.load_rom_font(8);
    // Bit 5 of the start line (0x26 = 0x20 + 6) switches the cursor off.
    v.set_cursor_shape(0x2607);
    s = screen_snapshot(v);
    EXPECT_EQ(s.rows, 50);
    EXPECT_EQ(s.char_height, 8);
    EXPECT_EQ(s.glyphs.size(), 256u * 8u);
    EXPECT_GT(s.glyph_generation, glyphs_before);
    // Register 4 was 0x3C and blinking was off before the mode set; neither setting outlasts it.
    EXPECT_EQ(s.palette, palette_colours(kDefaultPalette));
    EXPECT_TRUE(s.blink_enabled);
    EXPECT_FALSE(s.cursor_visible);
}

TEST(ScreenSnapshot, MonochromeAdapterHasNoColours) {
    VideoAdapter v(AdapterType::MDA);
    const ScreenSnapshot s = screen_snapshot(v);
    EXPECT_EQ(s.type, AdapterType::MDA);
    EXPECT_FALSE(s.colour());
    EXPECT_EQ(s.char_height, 14);
}

TEST(ScreenSnapshot, MousePointerOnlyWhereTheDriverShowsIt) {
    VideoAdapter v(AdapterType::VGA);
    MouseDriver mouse;
    struct Case {
        bool installed, shown;
    };
    for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        // A fresh driver for each case, so that a pointer shown in one round cannot carry over.
        // show() follows reset(), which hides the pointer.
        mouse = MouseDriver{};
        mouse.set_installed(c.installed);
        mouse.reset();
        mouse.set_text_cursor(0, 0x7FFF, 0x0F00);
        mouse.move_to_cell(4, 11);
        if (c.shown) mouse.show();
        const ScreenSnapshot s = screen_snapshot(v, mouse);
        EXPECT_EQ(s.mouse_shown, c.installed && c.shown) << c.installed << c.shown;
        if (!s.mouse_shown) continue;
        EXPECT_EQ(s.mouse_row, 4);
        EXPECT_EQ(s.mouse_col, 11);
        EXPECT_EQ(s.screen_mask, 0x7FFF);
        EXPECT_EQ(s.cursor_mask, 0x0F00);
    }
}

}  // namespace
}  // namespace tessaro::pc
