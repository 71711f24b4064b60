#include "extlib/status_line.h"

#include <gtest/gtest.h>

#include <optional>

#include "extlib/screen_functions.h"
#include "extlib/shared_variables.h"
#include "platform/lang/variables.h"
#include "library_fixture.h"

namespace tessaro::extlib {
namespace {

using testing::LibraryTest;

class StatusLine : public LibraryTest {
protected:
    // A 25-row screen: the clock's status row is 23.
    StatusLine() { variables.set(shared::kLline, 24); }
    void tick() { machine.timer.vector()(); }
    void set_time(int h, int m, int s) { machine.clock.set_now(pc::from_civil(1989, 12, 19, h, m, s)); }
};

TEST_F(StatusLine, ClockTexts) {
    struct Case {
        int h, m, s;
        const char* text;
    };
    const Case cases[] = {
        {0, 30, 30, "12 30 am"}, {12, 5, 30, "12 05 pm"}, {13, 7, 30, " 1 07 pm"},
        {9, 5, 30, " 9 05 am"},  {23, 59, 0, "11 59 pm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        set_time(c.h, c.m, c.s);
        ASSERT_TRUE(CLOCK12(lib, 23, 70, 0x1F));
        tick();  // the first update after arming shows a blank separator
        EXPECT_EQ(row_text(23, 70, 8), c.text);
        EXPECT_EQ(machine.video.attr_at(23, 77), 0x1F);
        UNCLOCK12(lib);
    }
    // The last ticks of an hour show the next hour at :00 with the marker as it was.
    auto t = clock_text(2 * (9 * 32772 + 32765), ':');
    EXPECT_EQ(std::string(t.begin(), t.end()), "10:00 am");
    t = clock_text(2 * (12 * 32772 + 32765), ':');
    EXPECT_EQ(std::string(t.begin(), t.end()), " 1:00 pm");
}

TEST_F(StatusLine, TheSeparatorBlinksEveryEighteenTicks) {
    set_time(10, 0, 30);
    CLOCK12(lib, 23, 0, 0x07);
    tick();
    EXPECT_EQ(machine.video.char_at(23, 2), ' ');
    for (int i = 0; i < 17; ++i) tick();
    EXPECT_EQ(machine.video.char_at(23, 2), ' ');
    tick();
    EXPECT_EQ(machine.video.char_at(23, 2), ':');
    for (int i = 0; i < 18; ++i) tick();
    EXPECT_EQ(machine.video.char_at(23, 2), ' ');
}

TEST_F(StatusLine, TheClockDrawsOnlyOnItsStatusRowAndNeverUnderAWholeDisplayScreen) {
    struct Case {
        const char* what;
        int lline, row;
        bool whole_display;
        bool drawn;
    } cases[] = {
        {"the status row of 25 rows", 24, 23, false, true},
        {"the status row of 43 rows", 42, 41, false, true},
        {"armed before 43 rows were set", 42, 23, false, false},
        {"armed on the last row", 24, 24, false, false},
        {"armed on row 0", 24, 0, false, false},
        {"a screen holds the whole display", 24, 23, true, false},
    };
    set_time(9, 5, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int r = 0; r < 43; ++r)
            for (int col = 0; col < 80; ++col) machine.video.put(r, col, 'x', 0x01);
        variables.set(shared::kLline, c.lline);
        std::optional<ScopedWholeDisplay> screen;
        if (c.whole_display) screen.emplace(lib);
        CLOCK12(lib, c.row, 0, 0x1F);
        tick();
        EXPECT_EQ(row_text(c.row, 0, 8), c.drawn ? " 9 05 am" : "xxxxxxxx");
        UNCLOCK12(lib);
    }
    // Once the screen is gone, the clock is back at its next tick.
    variables.set(shared::kLline, 24);
    CLOCK12(lib, 23, 0, 0x1F);
    {
        ScopedWholeDisplay saver(lib);
        ScopedWholeDisplay inner(lib);
        tick();
    }
    EXPECT_EQ(row_text(23, 0, 8), "xxxxxxxx");
    tick();
    EXPECT_EQ(row_text(23, 0, 8), " 9 05 am");
}

TEST_F(StatusLine, TheIndicatorsDrawNothingUnderAWholeDisplayScreen) {
    for (int c = 0; c < 80; ++c) machine.video.put(23, c, 'x', 0x01);
    NUMTEXT(lib, 23, 25, "<NUM>", 0x70);
    CAPSTEXT(lib, 23, 31, "<CAPS>", 0x70);
    machine.keyboard.set_shift_state(pc::shift::kNumLock);
    KEYSTAT(lib, true);
    {
        ScopedWholeDisplay saver(lib);
        tick();
        EXPECT_EQ(row_text(23, 25, 12), std::string(12, 'x'));
    }
    tick();
    EXPECT_EQ(row_text(23, 25, 12), "<NUM>x      ");  // caps lock off: its blanks
}

TEST_F(StatusLine, HandlersChainToThePreviousVectorAndInstallOnce) {
    int earlier = 0;
    machine.timer.set_vector([&] { ++earlier; });
    EXPECT_FALSE(KEYSTAT(lib));
    EXPECT_TRUE(KEYSTAT(lib, true));
    EXPECT_TRUE(KEYSTAT(lib, true));
    EXPECT_TRUE(CLOCK12(lib, 24, 70));
    tick();
    EXPECT_EQ(earlier, 1);
    // Another program hooks the tick: the clock cannot be removed from under it.
    auto under = machine.timer.set_vector([&, prev = machine.timer.vector()] { prev(); });
    UNCLOCK12(lib);
    EXPECT_TRUE(CLOCK12(lib));
    machine.timer.set_vector(under);
    UNCLOCK12(lib);
    EXPECT_FALSE(CLOCK12(lib));
    EXPECT_FALSE(KEYSTAT(lib, false));
    earlier = 0;
    tick();
    EXPECT_EQ(earlier, 1);  // the vector in place before the indicators is back
}

TEST_F(StatusLine, ExitPutsBackTheVectorRecordedAtStartUp) {
    KEYSTAT(lib, true);
    CLOCK12(lib, 24, 70);
    lib.exit();
    EXPECT_FALSE(static_cast<bool>(machine.timer.vector()));
}

TEST_F(StatusLine, IndicatorsShowTheirTextOrBlanks) {
    for (int c = 0; c < 80; ++c) machine.video.put(24, c, 'x', 0x01);
    NUMTEXT(lib, 24, 25, "<NUM>", 0x70);
    CAPSTEXT(lib, 24, 31, "<CAPS>", 0x8F);
    INSTEXT(lib, 24, 38, "", 0x70);
    SCRLTEXT(lib, 24, 44, std::string(75, 's'), 0x30);
    machine.keyboard.set_shift_state(pc::shift::kNumLock | pc::shift::kScrollLock | pc::shift::kInsert);
    KEYSTAT(lib, true);
    tick();
    EXPECT_EQ(row_text(24, 25, 5), "<NUM>");
    EXPECT_EQ(row_text(24, 31, 6), "      ");
    EXPECT_EQ(machine.video.attr_at(24, 31), 0x17);  // blink bit set: white on blue
    EXPECT_EQ(row_text(24, 38, 1), "x");               // an empty text draws nothing
    EXPECT_EQ(row_text(24, 44, 36), std::string(36, 's'));
    EXPECT_EQ(lib.indicators.records[3].length, 70);
    EXPECT_TRUE(keyboard.insert_mode());  // kept in step with the BIOS insert bit
    machine.keyboard.set_shift_state(pc::shift::kCapsLock);
    tick();
    EXPECT_EQ(row_text(24, 25, 5), "     ");
    EXPECT_EQ(row_text(24, 31, 6), "<CAPS>");
    EXPECT_FALSE(keyboard.insert_mode());
}

TEST_F(StatusLine, IndicatorTextsTakeTheCurrentColourWhenNoneIsGiven) {
    STANDARD(lib, 0x4E);
    NUMTEXT(lib, 24, 25, "<NUM>");
    EXPECT_EQ(lib.indicators.records[2].attribute, 0x4E);
}

}  // namespace
}  // namespace tessaro::extlib
