#include "extlib/mouse_functions.h"

#include <gtest/gtest.h>

#include "extlib/screen_functions.h"
#include "library_fixture.h"

namespace tessaro::extlib {
namespace {

using testing::LibraryTest;

class MouseFunctions : public LibraryTest {
protected:
    MouseFunctions() {
        machine.mouse.set_installed(true);
        MOUSE(lib, true);
        mouse_start(lib);
    }
    void at(int x, int y) {
        machine.mouse.set_position(x, y);
        int h, v;
        machine.mouse.read_motion(h, v);  // positioning is not motion
    }
};

TEST_F(MouseFunctions, WithoutADriverEverythingIsNeutral) {
    MOUSE(lib, false);  // as before running another program, driver still loaded
    EXPECT_EQ(M_ROW(lib), -1);
    EXPECT_EQ(M_COL(lib), -1);
    EXPECT_FALSE(M_REGION(lib, 0, 0, 24, 79));
    EXPECT_FALSE(_ISBUTTON(lib, 0));
    EXPECT_EQ(M_MOVEMENT(lib), 0);
    M_CSRON(lib);
    EXPECT_EQ(lib.mouse.cursor_flag, 0);
    MOUSE(lib, true);
    EXPECT_EQ(M_ROW(lib), machine.mouse.y() / 8);
}

TEST_F(MouseFunctions, PositionsAreCells) {
    at(320, 96);
    EXPECT_EQ(M_COL(lib), 40);
    EXPECT_EQ(M_ROW(lib), 12);
    lib.video.mouse_cell = 16;  // a 40-column mode
    EXPECT_EQ(M_COL(lib), 20);
}

TEST_F(MouseFunctions, RegionsAndRegionLists) {
    at(40 * 8, 12 * 8);
    EXPECT_TRUE(M_REGION(lib, 12, 40, 12, 40));
    at(41 * 8, 12 * 8);
    EXPECT_FALSE(M_REGION(lib, 12, 40, 12, 40));
    auto array = [](int a, int b) {
        platform::Value v = platform::Value::array(2);
        (*v.arr())[0] = platform::Value(a);
        (*v.arr())[1] = platform::Value(b);
        return v;
    };
    const auto tops = array(0, 10), lefts = array(0, 10), bottoms = array(5, 20), rights = array(5, 20);
    at(15 * 8, 12 * 8);
    EXPECT_EQ(M_AREGION(lib, tops, lefts, bottoms, rights), 2);
    at(15 * 8, 22 * 8);
    EXPECT_EQ(M_AREGION(lib, tops, lefts, bottoms, rights), 0);
    EXPECT_EQ(M_AREGION(lib, platform::Value::array(0), lefts, bottoms, rights), 0);
}

TEST_F(MouseFunctions, ButtonMasks) {
    machine.mouse.press(pc::button::kMiddle);
    EXPECT_TRUE(_ISBUTTON(lib, 2));
    EXPECT_FALSE(_ISBUTTON(lib, 0));
    EXPECT_FALSE(_ISBUTTON(lib, 1));
    machine.mouse.release(pc::button::kMiddle);
    machine.mouse.press(pc::button::kRight);
    EXPECT_TRUE(_ISBUTTON(lib, 1));
}

TEST_F(MouseFunctions, IsbuttonAlsoPollsTheKeyboard) {
    machine.press_key(testing::word::ch('q'));
    EXPECT_FALSE(ISBUTTON(lib, 0));
    EXPECT_EQ(keyboard.lastkey(), 'q');
    EXPECT_EQ(keyboard.pending(), 0u);
    machine.press_key(testing::word::ch('w'));
    EXPECT_FALSE(_ISBUTTON(lib, 0));
    EXPECT_EQ(keyboard.nextkey(), 'w');
}

TEST_F(MouseFunctions, MovementPicksTheLargerAxisAndTheHorizontalOnATie) {
    at(320, 96);
    machine.mouse.move_to_cell(12 + 5, 40 + 10);  // 10 columns right (80 mickeys), 5 rows down (80)
    EXPECT_EQ(M_MOVEMENT(lib), 2);
    EXPECT_EQ(M_MOVEMENT(lib), 0);  // the reading restarted the counters
    machine.mouse.move_to_cell(10, 50);  // up only
    EXPECT_EQ(M_MOVEMENT(lib), 1);
    machine.mouse.move_to_cell(10, 45);
    EXPECT_EQ(M_MOVEMENT(lib), 4);
    machine.mouse.move_to_cell(15, 45);
    EXPECT_EQ(M_MOVEMENT(lib), 3);
}

TEST_F(MouseFunctions, CursorCallsStayBalanced) {
    M_CSRON(lib);
    M_CSRON(lib);
    EXPECT_TRUE(machine.mouse.cursor_shown());
    M_CSROFF(lib);
    EXPECT_FALSE(machine.mouse.cursor_shown());
    EXPECT_EQ(machine.mouse.screen_mask(), 0x77FF);
    EXPECT_EQ(machine.mouse.cursor_mask(), 0x7700);
}

TEST_F(MouseFunctions, ToolkitTableSlots) {
    EXPECT_EQ(M_DATA(lib, 1), 1);
    EXPECT_EQ(M_DATA(lib, 10), 24);
    EXPECT_EQ(M_DATA(lib, 11), 79);
    EXPECT_EQ(M_DATA(lib, 17), 8);
    EXPECT_EQ(M_DATA(lib, 19), -999);
    EXPECT_EQ(M_DATA(lib, 31, 100000), 100000);
    EXPECT_EQ(M_DATA(lib, 31), 100000);
    EXPECT_EQ(M_DATA(lib, 5, 70000), 4464);
    EXPECT_EQ(M_DATA(lib, 5, -2), -2);
    EXPECT_EQ(M_DATA(lib, 32), -999);
    EXPECT_EQ(M_DATA(lib, 0, 5), -999);
    SETMODE(lib, 50);
    EXPECT_EQ(M_DATA(lib, 10), 49);  // the limits reset rewrites slots 10 and 11
    EXPECT_EQ(M_DATA(lib, 31), 100000);
}

TEST_F(MouseFunctions, TitleAndFrame) {
    EXPECT_EQ(M_TITLE(lib), "");
    EXPECT_EQ(M_TITLE(lib, std::string(80, 't')), std::string(70, 't'));
    EXPECT_EQ(M_TITLE(lib), std::string(70, 't'));
    EXPECT_EQ(M_FRAME(lib), "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3");
    EXPECT_EQ(M_FRAME(lib, std::string_view("ab")), "ab\xB8\xB3\xBE\xCD\xD4\xB3");
}

TEST_F(MouseFunctions, PutAndLimitsInCells) {
    M_CSRPUT(lib, 10, 20);
    EXPECT_EQ(machine.mouse.x(), 160);
    EXPECT_EQ(machine.mouse.y(), 80);
    M_MAXROW(lib, 0, 5);
    M_CSRPUT(lib, 20, 20);
    EXPECT_EQ(M_ROW(lib), 5);
}

}  // namespace
}  // namespace tessaro::extlib
