// The terminal's display policy on a clock the test holds: a frame only when something
// changed, at once after a quiet spell or a key, else at the frame interval; the mouse cursor
// only once the mouse has been reported and while the window has the focus.
#include "console/terminal/display.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "console/screen_model.h"
#include "pc/machine.h"

namespace tessaro::console::terminal {
namespace {

constexpr std::int64_t kFrame = Display::kFrameMicros;
constexpr std::int64_t kMs = 1000;

struct Fixture {
    Fixture() {
        machine.mouse.set_installed(true);
        machine.video.set_cursor_shape(0x2000);  // hidden: frames hold the cells alone
        display.renderer().set_color_mode(ColorMode::TrueColor);
    }
    // What the display wrote since the last call.
    std::string taken() { return std::exchange(written, {}); }
    void change(int col) { machine.video.put(10, col, static_cast<std::uint8_t>('A' + col), 0x1F); }

    pc::Machine machine{std::make_unique<pc::VirtualTime>(pc::from_civil(1989, 12, 19, 9, 0, 0)),
                        pc::AdapterType::VGA, pc::DriveMap{{'C', "/"}}};
    std::string written;
    Display display{[this](std::string_view b) { written.append(b); }};
};

// Polls present the screen all the time; those that find nothing new must not count as frames,
// or the change that follows (the answer to a key) waits out a frame interval for nothing.
TEST(Display, APresentWithNothingNewIsNoFrame) {
    Fixture f;
    f.display.present(f.machine, 0);
    EXPECT_FALSE(f.taken().empty()) << "the first frame";
    for (std::int64_t t = 300 * kMs; t < 500 * kMs; t += 5 * kMs) f.display.present(f.machine, t);
    EXPECT_TRUE(f.taken().empty());
    EXPECT_EQ(f.display.frame_deadline(), Display::kNever) << "nothing is held back";
    f.change(1);
    f.display.present(f.machine, 500 * kMs + 1);
    EXPECT_NE(f.taken().find("\x1b[11;2H"), std::string::npos) << "drawn at once";
}

TEST(Display, ChangesWithinAFrameIntervalAreHeldAndDrawnTogether) {
    Fixture f;
    f.display.present(f.machine, 0);
    f.taken();
    f.change(1);
    f.display.present(f.machine, 100 * kMs);
    EXPECT_NE(f.taken().find("B"), std::string::npos);
    f.change(2);
    f.display.present(f.machine, 104 * kMs);
    f.change(3);
    f.display.present(f.machine, 110 * kMs);
    f.display.settle(f.machine, 110 * kMs);
    EXPECT_TRUE(f.taken().empty()) << "held within the interval";
    EXPECT_EQ(f.display.frame_deadline(), 100 * kMs + kFrame);
    f.display.settle(f.machine, 100 * kMs + kFrame);
    EXPECT_EQ(f.taken(), "CD") << "both in one frame, at the interval's end";
    EXPECT_EQ(f.display.frame_deadline(), Display::kNever);
    // flush draws a held change at once
    f.change(4);
    f.display.present(f.machine, 120 * kMs);
    f.display.flush(f.machine, 120 * kMs);
    EXPECT_EQ(f.taken(), "E");
}

TEST(Display, TheAnswerToAKeyIsNotHeldBackByTheFrameBefore) {
    Fixture f;
    f.display.present(f.machine, 0);
    f.change(1);  // say, the clock
    f.display.present(f.machine, 1000 * kMs);
    f.taken();
    f.display.key_arrived();
    f.change(2);
    f.display.present(f.machine, 1002 * kMs);
    EXPECT_EQ(f.taken(), "C");
}

// Whether the written bytes draw a cell in the pointer's look over the default screen
// (grey on black, inverted: black on grey).
bool draws_pointer(const std::string& out) { return out.find("48;2;170;170;170") != std::string::npos; }

TEST(Display, ThePointerWaitsForTheMouseAndHidesWithoutTheFocus) {
    Fixture f;
    f.machine.mouse.reset();  // the middle of the screen
    f.machine.mouse.show();
    f.display.present(f.machine, 0);
    EXPECT_FALSE(draws_pointer(f.taken())) << "no mouse reported yet: no block at its reset place";
    f.display.mouse_reported();
    f.machine.mouse.move_to_cell(5, 5);
    f.display.present(f.machine, 100 * kMs);
    std::string out = f.taken();
    EXPECT_TRUE(draws_pointer(out)) << out;
    EXPECT_NE(out.find("\x1b[6;6H"), std::string::npos) << out;
    f.display.set_focus(false);
    f.display.present(f.machine, 200 * kMs);
    out = f.taken();
    EXPECT_FALSE(out.empty()) << "the pointer's cell is drawn as it is";
    EXPECT_FALSE(draws_pointer(out));
    f.display.set_focus(true);
    f.display.present(f.machine, 300 * kMs);
    EXPECT_TRUE(draws_pointer(f.taken()));
}

TEST(Display, AColourModeLearntLateRepaintsAtTheNextFrame) {
    Fixture f;
    f.display.renderer().set_color_mode(ColorMode::Ansi16);
    f.display.present(f.machine, 0);
    EXPECT_EQ(f.taken().find("38;2;"), std::string::npos);
    f.display.set_color_mode(ColorMode::TrueColor);
    EXPECT_EQ(f.display.frame_deadline(), kFrame) << "a frame is due though memory is unchanged";
    f.display.settle(f.machine, kFrame);
    const std::string out = f.taken();
    EXPECT_NE(out.find("38;2;"), std::string::npos);
    // Every cell again, in 24-bit colour (the blank screen's blanks may go as erases).
    testing::ScreenModel model(25, 80);
    model.feed(out);
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            ASSERT_EQ(model.background(row, col), "0,0,0,") << row << "," << col;
}

}  // namespace
}  // namespace tessaro::console::terminal
