#include "extlib/screen_functions.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "extlib/video_state.h"
#include "library_fixture.h"
#include "pc/screen_snapshot.h"

namespace tessaro::extlib {
namespace {

using testing::LibraryTest;

class ScreenFunctions : public LibraryTest {
protected:
    ScreenFunctions() {
        // A marked screen: every cell 'x' in 0x1F, so changes show.
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) machine.video.put(r, c, 'x', 0x1F);
    }
    using Cells = std::set<std::pair<int, int>>;
    Cells cells_with_attr(std::uint8_t attr) const {
        Cells out;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                if (machine.video.attr_at(r, c) == attr) out.insert({r, c});
        return out;
    }
    static Cells column(int c, int from, int to) {
        Cells out;
        for (int r = from; r <= to; ++r) out.insert({r, c});
        return out;
    }
    static Cells row(int r, int from, int to) {
        Cells out;
        for (int c = from; c <= to; ++c) out.insert({r, c});
        return out;
    }
    static Cells join(Cells a, const Cells& b) {
        a.insert(b.begin(), b.end());
        return a;
    }
};

TEST_F(ScreenFunctions, BoxDrawsTheFrameAndFillsWithTheNinthCharacter) {
    BOX(lib, 5, 10, 8, 20, std::string_view("ABCDEFGH*"), 0x4E);
    EXPECT_EQ(row_text(5, 10, 11), "ABBBBBBBBBC");
    EXPECT_EQ(row_text(6, 10, 11), "H*********D");
    EXPECT_EQ(row_text(8, 10, 11), "GFFFFFFFFFE");
    EXPECT_EQ(machine.video.attr_at(7, 15), 0x4E);
    EXPECT_EQ(machine.video.char_at(9, 15), 'x');
    // An 8-character frame stays in force and leaves the inside alone.
    BOX(lib, 10, 10, 13, 20, std::string_view("12345678"), 0x4E);
    EXPECT_EQ(row_text(11, 10, 11), "8xxxxxxxxx4");
    // Later boxes with no frame string keep that frame and fill with blanks.
    BOX(lib, 15, 10, 17, 20);
    EXPECT_EQ(row_text(15, 10, 11), "12222222223");
    EXPECT_EQ(row_text(16, 10, 11), "8         4");
}

TEST_F(ScreenFunctions, BoxAttributeMinusOneUsesTheCurrentColour) {
    STANDARD(lib, 0x2A);
    BOX(lib, 1, 1, 3, 5, std::string_view(""), -1);
    EXPECT_EQ(machine.video.attr_at(1, 1), 0x2A);
    EXPECT_EQ(machine.video.attr_at(2, 3), 0x2A);
}

TEST_F(ScreenFunctions, ShadowCellsByPosition) {
    const int t = 5, l = 10, b = 8, r = 20;
    struct Case {
        int position;
        Cells cells;
    };
    const Case cases[] = {
        {1, join(column(l - 1, t + 1, b + 1), row(b + 1, l - 1, r - 1))},
        {3, join(column(r + 1, t + 1, b + 1), row(b + 1, l + 1, r + 1))},
        {7, join(column(l - 1, t - 1, b - 1), row(t - 1, l - 1, r - 1))},
        {9, join(row(t - 1, l + 1, r + 1), column(r + 1, t - 1, b - 1))},
        {5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        for (int rr = 0; rr < 25; ++rr)
            for (int cc = 0; cc < 80; ++cc) machine.video.put(rr, cc, 'x', 0x1F);
        BOX(lib, t, l, b, r, std::string_view(""), 0x70, c.position, 8);
        EXPECT_EQ(cells_with_attr(0x08), c.cells);
        for (const auto& [rr, cc] : c.cells) EXPECT_EQ(machine.video.char_at(rr, cc), 'x');
    }
}

TEST_F(ScreenFunctions, SolidShadowBlanksItsCells) {
    BOX(lib, 5, 10, 8, 20, std::string_view(""), 0x70, 259, 8);
    EXPECT_EQ(cells_with_attr(0x08), join(column(21, 6, 9), row(9, 11, 21)));
    EXPECT_EQ(machine.video.char_at(9, 15), ' ');
    EXPECT_EQ(machine.video.char_at(6, 21), ' ');
}

TEST_F(ScreenFunctions, BoxWithSevenArgumentsDrawsNoShadowAndKeepsTheSettings) {
    BOX(lib, 5, 10, 8, 20, std::string_view(""), 0x70, 3, 8);
    for (int rr = 0; rr < 25; ++rr)
        for (int cc = 0; cc < 80; ++cc) machine.video.put(rr, cc, 'x', 0x1F);
    BOX(lib, 5, 10, 8, 20, std::string_view(""), 0x70, 9);
    EXPECT_TRUE(cells_with_attr(0x08).empty());
    EXPECT_EQ(lib.box.shadow_position, 3);
    EXPECT_EQ(lib.box.shadow_attribute, 8);
}

TEST_F(ScreenFunctions, ImagesHaveTwoBytesACellAndRoundTrip) {
    const std::string image = SAVESCREEN(lib, 2, 3, 4, 5);
    ASSERT_EQ(image.size(), 18u);
    EXPECT_EQ(image.substr(0, 2), std::string("x\x1F"));
    PRINT(lib, 3, 3, "abc", 0x70);
    RESTSCREEN(lib, 2, 3, 4, 5, image);
    EXPECT_EQ(row_text(3, 3, 3), "xxx");
    EXPECT_EQ(machine.video.attr_at(3, 4), 0x1F);

    struct Case {
        int t, l, b, r;
        std::size_t bytes;
    };
    const Case cases[] = {
        {5, 0, 2, 79, 0},        // bottom above top
        {0, 0, 99, 99, 4000},    // cut to the screen
        {-1, 0, 24, 79, 160},    // a negative top counts as very large: the last row
        {0, 0, 24, 79, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.t << "," << c.l << "," << c.b << "," << c.r);
        EXPECT_EQ(SAVESCREEN(lib, c.t, c.l, c.b, c.r).size(), c.bytes);
    }
    EXPECT_EQ(SAVESCREEN(lib).size(), 4000u);
}

TEST_F(ScreenFunctions, WholeScreenImagesAndCutsFromThem) {
    const std::string whole = SAVESCREEN(lib);
    PRINT(lib, 0, 0, "hello", 0x07);
    const std::string again = SAVESCREEN(lib);
    RESTSCREEN(lib, whole);
    EXPECT_EQ(row_text(0, 0, 5), "xxxxx");
    // A region cut out of a whole-screen image rather than out of the page.
    EXPECT_EQ(SAVESCREEN(lib, 0, 1, 0, 3, std::string_view(again)), std::string("e\x07l\x07l\x07"));
    // A short image fills what it holds and leaves the rest.
    RESTSCREEN(lib, 10, 0, 10, 9, std::string_view("A\x70" "B\x70"));
    EXPECT_EQ(row_text(10, 0, 4), "ABxx");
}

TEST_F(ScreenFunctions, PrintPadsCutsAndStopsAtThePageEnd) {
    STANDARD(lib, 0x1E);
    PRINT(lib, 24, 0, "ab", -1, 5);
    EXPECT_EQ(row_text(24, 0, 6), "ab   x");
    EXPECT_EQ(machine.video.attr_at(24, 4), 0x1E);
    PRINT(lib, 0, 78, "wxyz", 0x07);  // runs on into the next row
    EXPECT_EQ(row_text(0, 78, 2), "wx");
    EXPECT_EQ(row_text(1, 0, 2), "yz");
    PRINT(lib, 24, 78, "long text", 0x07);  // stops at the last cell
    EXPECT_EQ(row_text(24, 78, 2), "lo");
    PRINT(lib, 12, 0, "abc", 0x07, 0);
    EXPECT_EQ(row_text(12, 0, 3), "xxx");
    PRINT(lib, 13, 0, std::string_view("a\0b", 3), 0x07);
    EXPECT_EQ(row_text(13, 0, 3), "a  ");
}

TEST_F(ScreenFunctions, ColourFunctions) {
    EXPECT_EQ(ROLOC(lib, 0x1E), 0x61);
    EXPECT_EQ(ROLOC(lib, 0xF0), 0x07);
    EXPECT_EQ(STANDARD(lib, 0x1F), 0x1F);
    EXPECT_EQ(ENHANCED(lib, 0x4E), 0x4E);
    EXPECT_EQ(screen.current(), 0x1F);  // the standard colour is current again
    EXPECT_EQ(ENHANCED(lib), 0x4E);
    EXPECT_EQ(STANDARD(lib), 0x1F);
}

TEST_F(ScreenFunctions, ScrollClearsMovesAndKeepsItsLineCount) {
    STANDARD(lib, 0x17);
    PRINT(lib, 0, 0, "top", 0x07);
    PRINT(lib, 24, 0, "bot", 0x07);
    SCROLL(lib, 0, 0, 24, 79, 1);
    EXPECT_EQ(row_text(23, 0, 3), "bot");
    EXPECT_EQ(row_text(24, 0, 3), "   ");
    EXPECT_EQ(machine.video.attr_at(24, 0), 0x17);
    SCROLL(lib, 0, 0, 24, 79);  // the previous line count: 1
    EXPECT_EQ(row_text(22, 0, 3), "bot");
    SCROLL(lib, 0, 0, 24, 79, 0, 0x20, std::string_view("#"));
    EXPECT_EQ(row_text(10, 0, 3), "###");
    EXPECT_EQ(machine.video.attr_at(10, 0), 0x20);
    EXPECT_EQ(screen.current(), 0x17);
    EXPECT_EQ(screen.fill(), ' ');
    SCROLL(lib, 0, 0, 24, 79, 0);
    EXPECT_EQ(row_text(10, 0, 3), "   ");
    EXPECT_EQ(machine.video.attr_at(10, 0), 0x17);
}

TEST_F(ScreenFunctions, SetmodeFollowsTheAdapterAndMaxrowFollows) {
    struct Case {
        pc::AdapterType adapter;
        int mode;
        int max_row;
    };
    const Case cases[] = {
        {pc::AdapterType::VGA, 43, 42}, {pc::AdapterType::VGA, 50, 49},
        {pc::AdapterType::VGA, 3, 24},  {pc::AdapterType::EGA, 43, 42},
        {pc::AdapterType::EGA, 50, 24}, {pc::AdapterType::CGA, 43, 24},
        {pc::AdapterType::MDA, 43, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "adapter " << static_cast<int>(c.adapter) << " mode " << c.mode);
        testing::LibraryRig other(c.adapter);
        other.lib.start();
        SETMODE(other.lib, c.mode);
        EXPECT_EQ(MAXROW(other.lib), c.max_row);
        EXPECT_EQ(other.lib.video.max_row(), c.max_row);
        EXPECT_EQ(MAXCOL(other.lib), 79);
        SETMODE(other.lib, 3);
        EXPECT_EQ(MAXROW(other.lib), 24);
    }
}

TEST_F(ScreenFunctions, AdapterDetectionGivesTypeAndColour) {
    struct Case {
        pc::AdapterType adapter;
        int type, colour;
        std::uint16_t segment;
    };
    const Case cases[] = {
        {pc::AdapterType::VGA, 3, 1, 0xB800}, {pc::AdapterType::EGA, 2, 1, 0xB800},
        {pc::AdapterType::CGA, 1, 1, 0xB800}, {pc::AdapterType::MDA, 0, 0, 0xB000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        testing::LibraryRig other(c.adapter);
        other.lib.start();
        EXPECT_EQ(other.lib.video.adapter, c.type);
        EXPECT_EQ(other.lib.video.colour, c.colour);
        EXPECT_EQ(other.lib.video.segment, c.segment);
        EXPECT_EQ(other.screen.geometry().video_segment, c.segment);
        EXPECT_EQ(other.screen.geometry().colour, c.colour == 1);
        EXPECT_EQ(PALETTE(other.lib, 1), (c.type == 2 || c.type == 3) ? 1 : -1);
    }
}

TEST_F(ScreenFunctions, PaletteKeepsTheTableUntilAVideoReset) {
    EXPECT_EQ(PALETTE(lib, 16), -1);
    EXPECT_EQ(PALETTE(lib, -1), -1);
    EXPECT_EQ(PALETTE(lib, 1, 9), 9);
    EXPECT_EQ(PALETTE(lib, 1), 9);
    EXPECT_EQ(machine.video.palette_register(1), 9);
    EXPECT_EQ(PALETTE(lib, 6), 0x14);
    SETMODE(lib, 3);
    EXPECT_EQ(PALETTE(lib, 1), 1);
}

// PALETTE answers with the table's value, the low byte of what it was given; the register
// (and so the screen) takes the six bits an EGA value has. The table is the adapter's, so
// the two never drift apart.
TEST_F(ScreenFunctions, PaletteReportsTheByteGivenWhileTheRegisterTakesSixBits) {
    struct Case {
        long given;
        long reported;
        std::uint8_t shown;
    };
    const Case cases[] = {{63, 63, 63}, {64, 64, 0}, {100, 100, 36}, {255, 255, 63},
                          {300, 44, 44}, {-1, 255, 63}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(PALETTE(lib, 2, c.given), c.reported);
        EXPECT_EQ(PALETTE(lib, 2), c.reported);
        EXPECT_EQ(machine.video.palette_value(2), c.reported);
        EXPECT_EQ(machine.video.palette_register(2), c.shown);
        EXPECT_EQ(pc::screen_snapshot(machine.video).palette[2], pc::ega_to_rgb(c.shown));
    }
    // Setting the hardware without the library (a program's BIOS call) is what PALETTE reads.
    machine.video.set_palette_register(3, 0x2A);
    EXPECT_EQ(PALETTE(lib, 3), 0x2A);
}

TEST_F(ScreenFunctions, CursorOnAndOffFlipTheHiddenBit) {
    CSROFF(lib);
    EXPECT_FALSE(machine.video.cursor_visible());
    EXPECT_FALSE(screen.geometry().cursor_visible);
    CSRON(lib);
    EXPECT_TRUE(machine.video.cursor_visible());
    EXPECT_TRUE(screen.geometry().cursor_visible);
    EXPECT_EQ(machine.video.cursor_shape() & 0x1F1F, 0x0607);
}

}  // namespace
}  // namespace tessaro::extlib
