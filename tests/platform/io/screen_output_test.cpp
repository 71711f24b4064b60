/*
 * Tests the text screen by writing through it and inspecting the video adapter beneath, and the
 * other way round. Positioned output, regions, boxes and saved images work on character and
 * attribute pairs, while teletype output follows the cursor, wraps and scrolls. Both sides look at
 * the same video memory, and the shared geometry record decides where a row lies in it. Attributes
 * are checked as numbers, background in the high four bits and foreground in the low four.
 */
#include <gtest/gtest.h>

#include "platform/io/screen.h"
#include "screen_test_support.h"

namespace tessaro::platform {
namespace {

// The two references point into pc, so pc has to be declared before them.
class ScreenOutput : public ::testing::Test {
protected:
    testing::Pc pc;
    Screen& s = *pc.screen;
    pc::VideoAdapter& video = pc.machine->video;
};

TEST_F(ScreenOutput, SayWritesStraightIntoVideoMemoryInTheCurrentColour) {
    s.set_colour_string("gr+/b,n/w");
    s.say(3, 10, "Hello");
    EXPECT_EQ(video.char_at(3, 10), 'H');
    EXPECT_EQ(video.char_at(3, 14), 'o');
    EXPECT_EQ(video.attr_at(3, 12), 0x1E);
    EXPECT_EQ(s.row(), 3);
    // Five characters from column 10 leave the cursor at 15, just past the text, and the hardware
    // cursor follows.
    EXPECT_EQ(s.col(), 15);
    EXPECT_EQ(video.cursor_col(), 15);
    // What the library puts in video memory is what the run time reads back.
    video.put(4, 0, 'Z', 0x4F);
    EXPECT_EQ(s.char_at(4, 0), 'Z');
    EXPECT_EQ(s.attr_at(4, 0), 0x4F);
}

TEST_F(ScreenOutput, SayIsCutAtTheRightEdgeAndIgnoredOffTheScreen) {
    // Columns 77 to 79 hold "abc"; the rest is cut, not wrapped onto row 1.
    s.say(0, 77, "abcdef");
    EXPECT_EQ(s.text_at(0, 77, 3), "abc");
    EXPECT_EQ(video.char_at(1, 0), ' ');
    s.say(25, 0, "x");
    s.say(-1, 0, "x");
    EXPECT_EQ(video.char_at(24, 0), ' ');
}

TEST_F(ScreenOutput, SayWithAPictureFormatsTheValue) {
    s.say(1, 0, Value(42.0), "9999");
    EXPECT_EQ(s.text_at(1, 0, 4), "  42");
    // With @R the brackets and dash are inserted between the digits, so ten characters become
    // thirteen.
    s.say(2, 0, Value("5551234567"), "@R (999)999-9999");
    EXPECT_EQ(s.text_at(2, 0, 13), "(555)123-4567");
    s.say(3, 0, Value("abc"), "@!");
    EXPECT_EQ(s.text_at(3, 0, 3), "ABC");
}

TEST_F(ScreenOutput, ClearUsesTheStandardColourAndHomesTheCursor) {
    s.set_colour_string("w/b,gr+/r");
    // The enhanced pair, gr+/r, is made current to show that clear ignores it and fills with w/b,
    // 0x17.
    s.use_enhanced();
    s.say(5, 5, "x");
    s.clear();
    EXPECT_EQ(video.char_at(5, 5), ' ');
    EXPECT_EQ(video.attr_at(24, 79), 0x17);
    EXPECT_EQ(s.row(), 0);
    EXPECT_EQ(s.col(), 0);
}

TEST_F(ScreenOutput, ClearRegionTouchesOnlyTheRegion) {
    s.set_colour_string("w/b");
    s.clear();
    s.set_colour_string("w/r");
    // Both corners are inclusive: (10,20) and (12,60) change, and the neighbours just outside keep
    // 0x17.
    s.clear_region(10, 20, 12, 60);
    EXPECT_EQ(video.attr_at(10, 20), 0x47);
    EXPECT_EQ(video.attr_at(12, 60), 0x47);
    EXPECT_EQ(video.attr_at(9, 20), 0x17);
    EXPECT_EQ(video.attr_at(10, 19), 0x17);
    EXPECT_EQ(video.attr_at(12, 61), 0x17);
}

TEST_F(ScreenOutput, ScrollMovesTheRegionAndFillsInTheCurrentColour) {
    for (int r = 0; r < 5; ++r) s.say(r, 0, std::string(1, static_cast<char>('a' + r)));
    s.set_current(0x1F);
    s.set_fill('.');
    // A positive count moves text up: a b c d e becomes b c d e and a fill dot.
    s.scroll(0, 0, 4, 0, 1);
    EXPECT_EQ(s.text_at(0, 0, 1) + s.text_at(3, 0, 1) + s.text_at(4, 0, 1), "be.");
    EXPECT_EQ(video.attr_at(4, 0), 0x1F);
    // A negative count moves it down: two dots enter at the top, followed by b c d.
    s.scroll(0, 0, 4, 0, -2);
    EXPECT_EQ(s.text_at(0, 0, 1) + s.text_at(1, 0, 1) + s.text_at(2, 0, 1), "..b");
    // A count of zero blanks the whole region with the fill character.
    s.scroll(0, 0, 4, 0, 0);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(s.char_at(r, 0), '.');
    // Inverted or off-screen regions are left as they are.
    s.say(0, 1, "k");
    // The bottom row lies above the top one here, and row 25 in the next call is off the screen;
    // neither call may move or clear the 'k'.
    s.scroll(3, 0, 2, 5, 1);
    s.scroll(0, 0, 25, 79, 1);
    EXPECT_EQ(s.char_at(0, 1), 'k');
}

TEST_F(ScreenOutput, BoxesDrawTheirFramesAndLeaveTheInside) {
    s.say(6, 11, "in");
    s.box(5, 10, 8, 20, BoxStyle::Single);
    EXPECT_EQ(video.char_at(5, 10), 0xDA);
    EXPECT_EQ(video.char_at(5, 15), 0xC4);
    EXPECT_EQ(video.char_at(8, 20), 0xD9);
    EXPECT_EQ(video.char_at(7, 10), 0xB3);
    EXPECT_EQ(s.text_at(6, 11, 2), "in");
    s.box(5, 10, 8, 20, BoxStyle::Double);
    EXPECT_EQ(video.char_at(5, 10), 0xC9);
    EXPECT_EQ(video.char_at(8, 10), 0xC8);
    // The ninth character fills the inside, so "in" is overwritten, unlike with the frame styles.
    // It follows a hex escape directly: a hex digit in place of '#' would be read as part of that
    // escape.
    s.box(5, 10, 8, 20, "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3#", 0x1F);
    EXPECT_EQ(video.char_at(5, 20), 0xB8);
    EXPECT_EQ(video.char_at(6, 11), '#');
    EXPECT_EQ(video.attr_at(7, 19), 0x1F);
    s.box(5, 10, 8, 20, BoxStyle::Blank);
    EXPECT_EQ(video.char_at(5, 10), ' ');
}

TEST_F(ScreenOutput, SaveAndRestoreUseTwoBytesPerCellRowByRow) {
    s.say(2, 3, "ab");
    s.say(3, 3, "cd");
    // Two rows of two cells at two bytes each make 8. Characters sit at even offsets with their
    // attributes after them, so the second row starts at offset 4.
    const std::string image = s.save(2, 3, 3, 4);
    ASSERT_EQ(image.size(), 8u);
    EXPECT_EQ(image[0], 'a');
    EXPECT_EQ(image[2], 'b');
    EXPECT_EQ(image[4], 'c');
    const std::string whole = s.save();
    EXPECT_EQ(whole.size(), 25u * 80u * 2u);
    s.clear();
    s.restore(10, 10, 11, 11, image);
    EXPECT_EQ(s.text_at(10, 10, 2) + s.text_at(11, 10, 2), "abcd");
    s.restore(whole);
    EXPECT_EQ(s.text_at(2, 3, 2), "ab");
    // A short image fills what it holds and no more.
    s.restore(0, 0, 0, 79, std::string("xyz", 3));
    EXPECT_EQ(s.char_at(0, 0), 'x');
    EXPECT_EQ(s.attr_at(0, 0), 'y');
    EXPECT_EQ(s.char_at(0, 1), ' ');
}

TEST_F(ScreenOutput, CursorOnAndOffFollowTheHiddenBit) {
    s.cursor_off();
    EXPECT_FALSE(video.cursor_visible());
    EXPECT_FALSE(s.geometry().cursor_visible);
    s.cursor_on();
    EXPECT_TRUE(video.cursor_visible());
    // Switching the cursor on again must bring back its shape as well as its visibility.
    EXPECT_EQ(video.cursor_shape(), 0x0607);
}

TEST_F(ScreenOutput, GeometryWrittenByTheLibraryIsUsed) {
    auto& g = s.geometry();
    g.max_row = 49;
    // The row count and screen size are derived from max_row here: 49 gives 50 rows and 50 * 80 *
    // 2 = 8000 bytes. The page offset changed further down takes effect without another reload.
    s.reload_geometry();
    EXPECT_EQ(s.rows(), 50);
    EXPECT_EQ(g.screen_bytes, 50 * 80 * 2);
    s.say(49, 0, "z");
    EXPECT_EQ(video.char_at(49, 0), 'z');
    g.page_offset = 160;  // one row further into video memory
    s.say(0, 0, "p");
    EXPECT_EQ(video.char_at(1, 0), 'p');
}

TEST_F(ScreenOutput, TeletypeOutputWrapsAndScrollsAtTheBottom) {
    s.set_cursor(24, 78);
    // 'a' and 'b' fill columns 78 and 79 of the last row, and 'c' wraps past the bottom, so the
    // screen scrolls and "ab" moves up to row 23.
    s.out("abc");
    EXPECT_EQ(s.text_at(23, 78, 2), "ab");
    EXPECT_EQ(s.char_at(24, 0), 'c');
    // The line feed on the bottom row scrolls once more, taking 'c' to row 23.
    s.out("\r\nnext");
    EXPECT_EQ(s.text_at(24, 0, 4), "next");
    EXPECT_EQ(s.char_at(23, 0), 'c');
}

TEST_F(ScreenOutput, ConsoleOffKeepsTeletypeOutputOffTheScreen) {
    pc.settings.set_console(false);
    s.out("hidden");
    EXPECT_EQ(video.char_at(0, 0), ' ');
}

}  // namespace
}  // namespace tessaro::platform
