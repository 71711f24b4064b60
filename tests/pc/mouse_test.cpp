#include <gtest/gtest.h>

#include "pc/mouse.h"

namespace tessaro::pc {
namespace {

TEST(MouseDriver, ResetAnswersOnlyWhenInstalled) {
    MouseDriver m;
    EXPECT_EQ(m.reset(), 0);
    m.set_installed(true);
    m.show();
    m.set_position(0, 0);
    EXPECT_EQ(m.reset(), 3);
    EXPECT_FALSE(m.cursor_shown());
    EXPECT_EQ(m.x(), 320);
    EXPECT_EQ(m.y(), 96);
    EXPECT_EQ(m.row(), 12);
    EXPECT_EQ(m.col(), 40);
    m.set_cell_width(16);  // a 40-column mode
    EXPECT_EQ(m.col(), 20);
}

TEST(MouseDriver, ShowHideCounterBalances) {
    MouseDriver m;
    m.set_installed(true);
    m.reset();
    struct Step {
        char op;  // s show, h hide
        bool shown;
    };
    const Step steps[] = {{'s', true}, {'s', true}, {'h', false}, {'h', false},
                          {'s', false}, {'s', true}, {'h', false}};
    for (const auto& st : steps) {
        if (st.op == 's') m.show(); else m.hide();
        EXPECT_EQ(m.cursor_shown(), st.shown);
    }
}

TEST(MouseDriver, PositionStaysWithinLimits) {
    MouseDriver m;
    m.set_installed(true);
    m.reset();
    m.set_horizontal_limits(80, 160);
    m.set_vertical_limits(40, 16);  // given the wrong way round
    EXPECT_EQ(m.x(), 160);
    EXPECT_EQ(m.y(), 40);
    struct Case {
        int x, y, ex, ey;
    };
    const Case cases[] = {{0, 0, 80, 16}, {100, 20, 100, 20}, {999, 999, 160, 40}};
    for (const auto& c : cases) {
        m.set_position(c.x, c.y);
        EXPECT_EQ(m.x(), c.ex);
        EXPECT_EQ(m.y(), c.ey);
    }
}

TEST(MouseDriver, MotionCountersInMickeys) {
    MouseDriver m;
    m.set_installed(true);
    m.reset();
    m.move_to_cell(0, 0);
    int h = 0, v = 0;
    m.read_motion(h, v);
    m.move_to_cell(2, 3);
    m.move_to_cell(5, 1);
    m.read_motion(h, v);
    EXPECT_EQ(h, 8);        // 1 column right in all
    EXPECT_EQ(v, 5 * 16);   // 5 rows down
    EXPECT_EQ(m.row(), 5);
    EXPECT_EQ(m.col(), 1);
    m.read_motion(h, v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
}

TEST(MouseDriver, ButtonsAndTextCursor) {
    MouseDriver m;
    m.press(button::kLeft | button::kRight);
    m.release(button::kLeft);
    EXPECT_EQ(m.buttons(), button::kRight);
    m.set_text_cursor(0, 0x00FF, 0x7700);
    EXPECT_EQ(m.screen_mask(), 0x00FF);
    EXPECT_EQ(m.cursor_mask(), 0x7700);
}

}  // namespace
}  // namespace tessaro::pc
