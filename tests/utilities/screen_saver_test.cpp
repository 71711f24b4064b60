// The screen saver: from Alt-V and from the inactivity timer, inside any wait for a key.
#include <gtest/gtest.h>

#include "extlib/keyboard_functions.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "utilities/screen_saver.h"
#include "utilities_fixture.h"

namespace tessaro::utilities::testing {
namespace {

class ScreenSaverTest : public UtilitiesTest {
protected:
    ScreenSaverTest() {
        runtime_->screen().set_colour_string("gr+/b");
        runtime_->screen().say(3, 7, "still here");
    }
    bool blank() const {
        for (int r = 0; r < 25; ++r) {
            if (row_text(r, 0, 80) != std::string(80, ' ')) return false;
        }
        return attr(3, 7) == 0x07;
    }
    std::size_t sounds() const { return machine_->speaker.log().size(); }
};

TEST_F(ScreenSaverTest, BlanksUntilAKeyThenPutsScreenAndColourBack) {
    bool blank_while_waiting = false;
    nothing(5);  // the chirp is waited out first
    step([&](pc::Machine&) { blank_while_waiting = blank(); });
    key("Alt-V");  // a bound key only ends the blanking: the saver does not start again
    const std::size_t before = sounds();
    EXPECT_TRUE(utilities::SCRNSAV(*tk_));
    EXPECT_TRUE(blank_while_waiting);
    EXPECT_EQ(row_text(3, 7, 10), "still here");
    EXPECT_EQ(attr(3, 7), 0x1E);
    EXPECT_EQ(runtime_->screen().colour_string().substr(0, 6), "GR+/B,");
    EXPECT_GT(sounds(), before);
    EXPECT_EQ(runtime_->keyboard().pending(), 0u);  // the key was consumed
}

TEST_F(ScreenSaverTest, AltVRunsItInsideAKeyWait) {
    runtime_->keyboard().set_key(ui::key::kAltV, "SCRNSAV");
    bool blank_while_waiting = false;
    key("Alt-V");
    nothing(5);
    step([&](pc::Machine&) { blank_while_waiting = blank(); });
    key("Esc");   // ends the saver
    key("a");     // reaches the wait that was going on
    EXPECT_EQ(runtime_->keyboard().inkey(0), 'a');
    EXPECT_TRUE(blank_while_waiting);
    EXPECT_EQ(row_text(3, 7, 10), "still here");
}

TEST_F(ScreenSaverTest, TheInactivityTimerStartsItAfterTheDelay) {
    // Two minutes of delay are 2160 clock ticks.
    extlib::TIMEOUT(*lib_, 2 * 1080, "SCRNSAV()", true);
    bool blank_early = true, blank_late = false;
    step([&](pc::Machine&) { time_->advance_ticks(2100); });
    step([&](pc::Machine&) { blank_early = blank(); time_->advance_ticks(70); });
    nothing(3);
    step([&](pc::Machine&) { blank_late = blank(); });
    key("Esc");
    key("b");
    EXPECT_EQ(runtime_->keyboard().inkey(0), 'b');
    EXPECT_FALSE(blank_early);
    EXPECT_TRUE(blank_late);
    EXPECT_EQ(row_text(3, 7, 10), "still here");
}

}  // namespace
}  // namespace tessaro::utilities::testing
