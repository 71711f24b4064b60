/*
 * Exercises an emulated PC display adapter through its public calls: geometry, mode sets, palette,
 * cursor, fonts, video memory and the counters that report changes. A test usually builds a fresh
 * adapter, acts on it and compares what it then reports. The counter tests note generation() first
 * and afterwards look for rows with a larger number, which is how a back end learns what to
 * redraw. Glyphs are read from one flat table at character times height plus line, so the current
 * character height decides every index. Order matters: scan lines are chosen before the mode set
 * that applies them, and fonts are loaded after it, because a mode set brings back its own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/video.h"
#include "support/scoped_env.h"

namespace tessaro::pc {
namespace {

// One adapter setup and the text geometry it must end with. Rows are whole characters that fit the
// scan lines: 350 lines with an 8-line font give 43 rows, and 400 with a 14-line font give 28, the
// remainder being dropped.
struct GeometryCase {
    AdapterType type;
    int scan_lines;  // 0: the adapter's default
    int font;        // 0: the mode's own font
    // Compared only when scan_lines is nonzero, just as font_ok counts only when font is nonzero;
    // the rows with 0 carry true as filler.
    bool scan_ok;
    bool font_ok;
    int rows;
    int char_height;
};

TEST(VideoAdapter, RowsFollowScanLinesAndFont) {
    const GeometryCase cases[] = {
        {AdapterType::VGA, 0, 0, true, true, 25, 16},
        {AdapterType::VGA, 350, 8, true, true, 43, 8},
        {AdapterType::VGA, 400, 8, true, true, 50, 8},
        {AdapterType::VGA, 400, 14, true, true, 28, 14},
        {AdapterType::VGA, 200, 8, true, true, 25, 8},
        {AdapterType::EGA, 0, 0, true, true, 25, 14},
        {AdapterType::EGA, 350, 8, true, true, 43, 8},
        {AdapterType::EGA, 400, 0, false, true, 25, 14},  // EGA cannot do 400 lines
        {AdapterType::CGA, 0, 0, true, true, 25, 8},
        {AdapterType::CGA, 350, 8, false, false, 25, 8},  // no character generator to load
        {AdapterType::MDA, 0, 0, true, true, 25, 14},
        {AdapterType::MDA, 200, 8, false, false, 25, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "adapter " << static_cast<int>(c.type) << " lines "
                                        << c.scan_lines << " font " << c.font);
        VideoAdapter v(c.type);
        if (c.scan_lines) {
            // A refused choice must leave the default in force: the EGA row asking for 400 lines
            // still expects 25 rows of 14-line characters.
            EXPECT_EQ(v.select_scan_lines(c.scan_lines), c.scan_ok);
        }
        // Monochrome adapters take mode 7 and colour ones mode 3. The mode set comes between the
        // two choices because it applies the scan lines and would overwrite a font loaded earlier.
        v.set_mode(v.colour() ? 3 : 7);
        if (c.font) {
            EXPECT_EQ(v.load_rom_font(c.font), c.font_ok);
        }
        EXPECT_EQ(v.rows(), c.rows);
        EXPECT_EQ(v.char_height(), c.char_height);
        // The table covers all 256 characters at one byte per line, so it shrinks with the font:
        // 4096 bytes at height 16, 2048 at height 8.
        EXPECT_EQ(v.glyphs().size(), static_cast<std::size_t>(256 * c.char_height));
    }
}

TEST(VideoAdapter, ModeSetClearsScreenResetsPaletteAndCursor) {
    VideoAdapter v(AdapterType::VGA);
    v.put(3, 4, 'X', 0x1F);
    v.set_palette_register(6, 0x06);
    v.set_cursor_position(10, 20);
    v.set_cursor_shape(0x2000);
    v.select_scan_lines(400);
    v.load_rom_font(8);
    // Without 50 rows here, the later check for 25 would pass even if the mode set left the font
    // alone.
    ASSERT_EQ(v.rows(), 50);
    v.set_mode(3);
    EXPECT_EQ(v.char_at(3, 4), ' ');
    EXPECT_EQ(v.attr_at(3, 4), 0x07);
    // The last cell of the 50-row screen lies below the 25 rows shown after the mode set, so the
    // clearing has to reach past the visible part.
    EXPECT_EQ(v.char_at(49, 79), ' ');
    EXPECT_EQ(v.palette(), kDefaultPalette);
    // The test had put 0x06 here, so reading 0x14 proves that the default came back.
    EXPECT_EQ(v.palette_register(6), 0x14);
    EXPECT_EQ(v.cursor_row(), 0);
    EXPECT_EQ(v.cursor_col(), 0);
    EXPECT_TRUE(v.cursor_visible());
    EXPECT_EQ(v.rows(), 25);  // the mode set reloads the 8x16 set
}

TEST(VideoAdapter, BlinkSwitchIsShownAndAModeSetTurnsBlinkingBackOn) {
    VideoAdapter v(AdapterType::VGA);
    EXPECT_TRUE(v.blink_enabled());
    // Taken before the switch, because the test needs proof that the change itself moves the
    // counter, not just that the flag flips.
    const auto before = v.generation();
    v.set_blink_enabled(false);
    EXPECT_FALSE(v.blink_enabled());
    EXPECT_GT(v.generation(), before);  // back ends draw bit 7 anew
    v.set_mode(3);
    EXPECT_TRUE(v.blink_enabled());
}

TEST(VideoAdapter, DefaultPaletteValues) {
    const std::array<std::uint8_t, 16> expected = {0, 1, 2, 3, 4, 5, 0x14, 7,
                                                   0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    EXPECT_EQ(kDefaultPalette, expected);
}

TEST(VideoAdapter, ServicesAnswerPerAdapter) {
    struct Case {
        AdapterType type;
        bool dcc;
        int code;
        bool ega_info;
        std::uint16_t segment;
    };
    const Case cases[] = {
        {AdapterType::VGA, true, 8, true, 0xB800},
        {AdapterType::EGA, true, 4, true, 0xB800},
        {AdapterType::CGA, false, 0, false, 0xB800},
        {AdapterType::MDA, false, 0, false, 0xB000},
    };
    for (const auto& c : cases) {
        VideoAdapter v(c.type);
        // A value that no case expects, so a call that returns true without filling in the code is
        // caught. When the call returns false the code is not examined.
        int code = -5;
        EXPECT_EQ(v.display_combination(code), c.dcc);
        if (c.dcc) {
            EXPECT_EQ(code, c.code);
        }
        EXPECT_EQ(v.ega_information(), c.ega_info);
        EXPECT_EQ(v.segment(), c.segment);
    }
    // No set_mode has run on this adapter: construction alone must pick the monochrome mode.
    EXPECT_EQ(VideoAdapter(AdapterType::MDA).mode(), 7);
}

TEST(VideoAdapter, UserFontReplacesOnlyTheGivenGlyphs) {
    VideoAdapter v(AdapterType::VGA);
    // A copy taken before the load, to compare the untouched glyphs with afterwards.
    const auto before = std::vector<std::uint8_t>(v.glyphs().begin(), v.glyphs().end());
    std::vector<std::uint8_t> glyph(16 * 2, 0xAA);
    ASSERT_TRUE(v.load_user_font(glyph, 16, 0x41, 2));
    // The two replaced characters and one neighbour on either side, so a load that starts early or
    // runs long shows up. Character 0x41 begins at byte 65 * 16 = 1040.
    for (int ch : {0x40, 0x41, 0x42, 0x43}) {
        const bool replaced = ch == 0x41 || ch == 0x42;
        for (int line = 0; line < 16; ++line) {
            const std::size_t at = static_cast<std::size_t>(ch * 16 + line);
            EXPECT_EQ(v.glyphs()[at], replaced ? 0xAA : before[at]) << ch << " " << line;
        }
    }
    // Characters 255 and 256 would be needed, and the table ends at 255.
    EXPECT_FALSE(v.load_user_font(glyph, 16, 255, 2));  // past the last glyph
    // Three glyphs of 16 lines need 48 bytes and the vector holds 32.
    EXPECT_FALSE(v.load_user_font(glyph, 16, 0, 3));    // fewer bytes than glyphs
}

TEST(VideoAdapter, OnlyTheDisplayedBlockIsSeen) {
    VideoAdapter v(AdapterType::VGA);
    v.select_scan_lines(350);
    // The 350 lines take effect only with this mode set, which then picks the 14-line font that
    // the glyph indexes below rely on.
    v.set_mode(3);
    ASSERT_EQ(v.char_height(), 14);
    const std::vector<std::uint8_t> rom(v.glyphs().begin(), v.glyphs().end());
    std::vector<std::uint8_t> glyph(14, 0x81);
    // The last argument is the block to load into. Block 0 is on display at this point, so the new
    // glyph must not appear yet.
    ASSERT_TRUE(v.load_user_font(glyph, 14, 'A', 1, 1));
    EXPECT_EQ(v.glyphs()[static_cast<std::size_t>('A' * 14)], rom['A' * 14]);  // block 1 hidden
    v.select_character_block(1);
    EXPECT_EQ(v.displayed_block(), 1);
    EXPECT_EQ(v.glyphs()[static_cast<std::size_t>('A' * 14)], 0x81);
    // Only 'A' was loaded into block 1, yet 'B' reads as in ROM there: a block starts out as a
    // full ROM set, not as empty glyphs.
    EXPECT_EQ(v.glyphs()[static_cast<std::size_t>('B' * 14 + 5)], rom['B' * 14 + 5]);
    v.select_character_block(0);
    EXPECT_EQ(v.glyphs()[static_cast<std::size_t>('A' * 14)], rom['A' * 14]);
    v.select_character_block(1);
    EXPECT_EQ(v.glyphs()[static_cast<std::size_t>('A' * 14)], 0x81);  // block 1 kept its glyphs
    v.set_mode(3);  // shows block 0, fresh from ROM
    EXPECT_EQ(v.displayed_block(), 0);
    EXPECT_EQ(v.glyphs()[static_cast<std::size_t>('A' * 14)], rom['A' * 14]);
    v.select_character_block(5);  // never loaded: nothing changes
    EXPECT_EQ(v.displayed_block(), 0);
    // Block 8 is out of range, so the load is refused even though the glyph data fits.
    EXPECT_FALSE(v.load_user_font(glyph, 14, 'A', 1, 8));
}

TEST(VideoAdapter, ModeWithBitSevenKeepsTheScreen) {
    VideoAdapter v(AdapterType::VGA);
    v.put(0, 0, 'K', 0x4E);
    v.set_palette_register(1, 9);
    // 0x83 is mode 3 with bit 7 set. The bit asks for the cells to be kept and is not part of the
    // mode number reported afterwards.
    v.set_mode(0x83);
    EXPECT_EQ(v.mode(), 3);
    EXPECT_EQ(v.char_at(0, 0), 'K');
    EXPECT_EQ(v.attr_at(0, 0), 0x4E);
    // Only the cells survive: the palette is reset as in an ordinary mode set, so the 9 written
    // above is gone.
    EXPECT_EQ(v.palette_register(1), 1);
    v.set_mode(3);
    EXPECT_EQ(v.char_at(0, 0), ' ');
}

// The rows whose generation moved past `since`, as a back end asks for them.
std::vector<int> changed_rows(const VideoAdapter& v, std::uint64_t since) {
    std::vector<int> rows;
    // Runs to kMaxRows and not to rows(), so a write below the visible rows is reported too.
    for (int r = 0; r < VideoAdapter::kMaxRows; ++r)
        if (v.row_generation(r) > since) rows.push_back(r);
    return rows;
}

// Every write reaches memory through the adapter, which records exactly the rows whose bytes
// changed; writing what is there already, or reading, changes nothing.
TEST(VideoAdapter, WritesRecordTheRowsTheyChange) {
    constexpr std::size_t kRow = VideoAdapter::kRowBytes;
    const std::uint8_t two_cells[] = {'a', 0x1F, 'b', 0x1F};
    // Four bytes longer than a row, so that written at the start of row 10 it spills two cells
    // into row 11.
    std::vector<std::uint8_t> long_span(kRow + 4, 0x41);
    struct Case {
        const char* what;
        std::function<void(VideoAdapter&)> write;
        std::vector<int> rows;
    };
    // Each case starts from a fresh screen of blanks with attribute 0x07, so writing exactly that
    // changes nothing. The three-row fill starts at byte 150 of row 20 and covers 90 cells, 180
    // bytes: 10 bytes in row 20, all 160 of row 21 and 10 in row 22.
    const Case cases[] = {
        {"one cell", [](VideoAdapter& v) { v.put(3, 10, 'x', 0x1E); }, {3}},
        {"the same cell again", [](VideoAdapter& v) { v.put(3, 10, ' ', 0x07); }, {}},
        {"a cell by offset", [](VideoAdapter& v) { v.write_cell(5 * kRow + 8, 'y', 0x07); }, {5}},
        {"an attribute", [](VideoAdapter& v) { v.write_attr(7 * kRow, 0x70); }, {7}},
        {"an attribute as it is", [](VideoAdapter& v) { v.write_attr(7 * kRow, 0x07); }, {}},
        {"a span across a row end",
         [&](VideoAdapter& v) { v.write(4 * kRow + kRow - 2, two_cells); }, {4, 5}},
        {"a long span", [&](VideoAdapter& v) { v.write(10 * kRow, long_span); }, {10, 11}},
        {"a fill over three rows", [](VideoAdapter& v) { v.fill(20 * kRow + 150, 90, '#', 0x4F); },
         {20, 21, 22}},
        {"a fill of blanks", [](VideoAdapter& v) { v.fill(30 * kRow, 80, ' ', 0x07); }, {}},
        {"a row moved down", [](VideoAdapter& v) {
             // Gives row 0 something to move. Copying one blank row onto another would change no
             // bytes and record nothing; this put is also why row 0 is expected.
             v.put(0, 0, 'm', 0x1F);
             v.move(2 * kRow, 0, kRow);
         }, {0, 2}},
        {"reading", [](VideoAdapter& v) {
             const VideoAdapter& view = v;
             (void)view.memory()[0];
             (void)v.char_at(1, 1);
         }, {}},
    };
    for (const Case& c : cases) {
        VideoAdapter v(AdapterType::VGA);
        // Read after construction, so whatever the adapter does while setting up does not count as
        // a change.
        const std::uint64_t since = v.generation();
        c.write(v);
        EXPECT_EQ(changed_rows(v, since), c.rows) << c.what;
        // The overall counter must move exactly when some row did, or a back end would redraw for
        // nothing or miss a change.
        EXPECT_EQ(v.generation() > since, !c.rows.empty()) << c.what;
    }
}

TEST(VideoAdapter, WritesPastVideoMemoryAreDroppedAndSpansCut) {
    VideoAdapter v(AdapterType::VGA);
    const std::size_t end = VideoAdapter::kMemoryBytes;
    const std::uint64_t since = v.generation();
    v.put(-1, 0, 'x', 0x1F);
    v.put(0, 80, 'x', 0x1F);
    v.put(50, 0, 'x', 0x1F);
    v.write_cell(end - 1, 'x', 0x1F);  // the cell would end past memory
    v.write_cell(end, 'x', 0x1F);
    v.write_attr(end - 1, 0x1F);
    v.fill(end + 10, 5, 'x', 0x1F);
    // The arguments are destination, source and byte count. Here the source lies past the end, in
    // the next call the destination.
    v.move(0, end, 4);
    v.move(end, 0, 4);
    EXPECT_EQ(v.generation(), since) << "nothing was written";
    // A span or fill that runs past the end writes what fits.
    const std::uint8_t cells[] = {'p', 0x2F, 'q', 0x2F};
    // Two bytes are left for a four-byte span, so 'p' and its attribute land and the second cell
    // is cut.
    v.write(end - 2, cells);
    EXPECT_EQ(v.memory()[end - 2], 'p');
    EXPECT_EQ(v.memory()[end - 1], 0x2F);
    // Of 1000 cells only two fit into the last four bytes.
    v.fill(end - 4, 1000, 'z', 0x3F);
    EXPECT_EQ(v.memory()[end - 4], 'z');
    EXPECT_EQ(v.memory()[end - 1], 0x3F);
}

TEST(VideoAdapter, MovesThatOverlapCopyAsMemmoveDoes) {
    constexpr std::size_t kRow = VideoAdapter::kRowBytes;
    for (bool down : {true, false}) {
        VideoAdapter v(AdapterType::VGA);
        for (int r = 0; r < 6; ++r) v.fill(r * kRow, 80, static_cast<std::uint8_t>('0' + r), 0x07);
        // three rows one row further (down) or back (up)
        if (down) v.move(2 * kRow, 1 * kRow, 3 * kRow);
        else v.move(1 * kRow, 2 * kRow, 3 * kRow);
        // Moving rows 1 to 3 down by one turns 012345 into 011235. A plain forward copy would read
        // rows it had already overwritten and give 011115.
        const std::string want = down ? "011235" : "023445";
        std::string got;
        for (int r = 0; r < 6; ++r) got += static_cast<char>(v.char_at(r, 40));
        EXPECT_EQ(got, want) << (down ? "down" : "up");
    }
}

TEST(VideoAdapter, StateChangesReachTheBackEndsWithoutTouchingRows) {
    struct Case {
        const char* what;
        std::function<void(VideoAdapter&)> change;
        bool bumps;
    };
    // A new adapter has its cursor at 0,0 with shape 0x0607, so setting those same values must not
    // move the counter.
    const Case cases[] = {
        {"cursor moved", [](VideoAdapter& v) { v.set_cursor_position(4, 4); }, true},
        {"cursor where it is", [](VideoAdapter& v) { v.set_cursor_position(0, 0); }, false},
        {"cursor shape", [](VideoAdapter& v) { v.set_cursor_shape(0x2000); }, true},
        {"cursor shape as it is", [](VideoAdapter& v) { v.set_cursor_shape(0x0607); }, false},
        {"palette", [](VideoAdapter& v) { v.set_palette_register(1, 9); }, true},
        {"font", [](VideoAdapter& v) { v.load_rom_font(8); }, true},
    };
    for (const Case& c : cases) {
        VideoAdapter v(AdapterType::VGA);
        const std::uint64_t since = v.generation();
        c.change(v);
        EXPECT_EQ(v.generation() > since, c.bumps) << c.what;
        EXPECT_TRUE(changed_rows(v, since).empty()) << c.what;
    }
    // A mode set that clears a written screen records the rows it cleared.
    VideoAdapter v(AdapterType::VGA);
    v.put(9, 9, 'k', 0x1F);
    // Taken after the put, so row 9 can be reported only because the mode set blanked it. The
    // other rows were blank already and stay unrecorded.
    const std::uint64_t since = v.generation();
    v.set_mode(3);
    EXPECT_EQ(changed_rows(v, since), std::vector<int>{9});
}

TEST(RomFont, SetsHoldRecognisableGlyphs) {
    for (int h : {8, 14, 16}) {
        auto f = rom_font(h);
        ASSERT_EQ(f.size(), static_cast<std::size_t>(256 * h));
        auto glyph = [&](int ch) { return f.subspan(static_cast<std::size_t>(ch * h), h); };
        // Blank, full block and space: exact shapes.
        for (auto b : glyph(0)) EXPECT_EQ(b, 0);
        for (auto b : glyph(0x20)) EXPECT_EQ(b, 0);
        for (auto b : glyph(0xDB)) EXPECT_EQ(b, 0xFF);
        // Lower half block: top half empty, bottom half full.
        auto half = glyph(0xDC);
        EXPECT_EQ(half[0], 0);
        EXPECT_EQ(half[static_cast<std::size_t>(h - 1)], 0xFF);
        // Every printable glyph but the space has ink.
        for (int ch = 0x21; ch < 0x7F; ++ch) {
            int ink = 0;
            // Collects the set bits of all lines; zero at the end means an entirely empty glyph.
            for (auto b : glyph(ch)) ink |= b;
            EXPECT_NE(ink, 0) << "glyph " << ch << " height " << h;
        }
        // Vertical box line: the same column set on the first and last line, so boxes join.
        auto vline = glyph(0xB3);
        EXPECT_NE(vline[0], 0);
        EXPECT_EQ(vline[0], vline[static_cast<std::size_t>(h - 1)]);
    }
    // A height without a built-in set yields an empty span instead of a substitute.
    EXPECT_TRUE(rom_font(10).empty());
}

TEST(VideoAdapter, AdapterFromEnvironment) {
    struct Case {
        const char* value;
        AdapterType type;
    };
    // Names match in either case, and an unknown name falls back to VGA just as an unset variable
    // does.
    const Case cases[] = {{"mda", AdapterType::MDA}, {"CGA", AdapterType::CGA},
                          {"ega", AdapterType::EGA}, {"vga", AdapterType::VGA},
                          {"hercules", AdapterType::VGA}, {nullptr, AdapterType::VGA}};
    test_support::ScopedEnv env("TESSARO_ADAPTER");
    for (const auto& c : cases) {
        env.set(c.value);
        EXPECT_EQ(adapter_from_environment(), c.type) << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
}  // namespace tessaro::pc
