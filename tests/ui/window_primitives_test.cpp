#include <gtest/gtest.h>

#include <string_view>

#include "extlib/mouse_functions.h"
#include "extlib/screen_functions.h"
#include "pc/keyboard.h"
#include "platform/io/keyboard.h"
#include "toolkit_harness.h"
#include "ui/sounds.h"
#include "ui/window_drawing.h"
#include "ui/window_moves.h"

namespace tessaro::ui {
namespace {

using testing::ToolkitTest;

TEST(ExplodeFrames, GrowsTwoCellsAPassAndDrawsTheTargetOnce) {
    auto frames = explode_frames({10, 5, 16, 75});
    ASSERT_EQ(frames.size(), 19u);
    EXPECT_EQ(frames[0], (Rect{13, 40, 13, 40}));
    EXPECT_EQ(frames[1], (Rect{11, 38, 15, 42}));
    EXPECT_EQ(frames[2].top, 10);
    EXPECT_EQ(frames[2].bottom, 16);
    EXPECT_EQ(frames[17].left, 6);
    EXPECT_EQ(frames[17].right, 74);
    EXPECT_EQ(frames[18], (Rect{10, 5, 16, 75}));
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_NE(frames[i], frames.back());
}

TEST(ExplodeFrames, EdgeCases) {
    struct Case {
        Rect target;
        Rect first;
        std::size_t count;
    } cases[] = {
        {{5, 10, 5, 20}, {5, 15, 5, 15}, 4},    // one row: the row edges are done at once
        {{10, 10, 13, 10}, {12, 10, 12, 10}, 2}, // rows 10 and 13: centre 12 (a half raised)
        {{7, 7, 7, 7}, {7, 7, 7, 7}, 1},
    };
    for (const auto& c : cases) {
        auto frames = explode_frames(c.target);
        EXPECT_EQ(frames.front(), c.first);
        EXPECT_EQ(frames.back(), c.target);
        EXPECT_EQ(frames.size(), c.count);
        for (const auto& f : frames) {
            if (c.target.top == c.target.bottom) {
                EXPECT_EQ(f.top, f.bottom);
            }
        }
    }
}

TEST(ShadowExtent, FromThePosition) {
    struct Case {
        long position;
        ShadowExtent extent;
    } cases[] = {
        {1, {0, 0, 1, 1}}, {3, {0, 1, 1, 0}}, {7, {1, 0, 0, 1}}, {9, {1, 1, 0, 0}},
        {2, {0, 0, 1, 0}}, {8, {1, 0, 0, 0}}, {5, {0, 0, 0, 0}}, {0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(shadow_extent(c.position), c.extent) << c.position;
}

TEST(ShadowRepair, LeftStripWithShadowColumnAndCornersForPositionOne) {
    auto pieces = shadow_repair_pieces({5, 10, 12, 40}, side::kLeft, shadow_extent(1), 1);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], (Rect{5, 9, 13, 10}));   // frame column and the shadow left of it
    EXPECT_EQ(pieces[1], (Rect{5, 9, 6, 9}));     // corner pieces of position 1
    EXPECT_EQ(pieces[2], (Rect{13, 39, 13, 40}));
    // Other positions than the corners copy no corner pieces.
    EXPECT_EQ(shadow_repair_pieces({5, 10, 12, 40}, side::kTop, shadow_extent(2), 2).size(), 1u);
}

TEST(ColourNames, ComparedAsTheRunTimeComparesTexts) {
    const struct {
        const char* colour_name;
        std::string_view variable;  // empty: none
    } cases[] = {
        {"window", "WINDOW"}, {"windows", "WINDOW"}, {"screen", "SCREEN"}, {"view", "VIEW"},
        {"mcalen", "MCALEN"}, {"win", ""},          {"WINDOW", ""},        {"status", ""},
    };
    for (const auto& c : cases) {
        const auto variable = colour_variable_for(c.colour_name);
        EXPECT_EQ(variable ? variable->name() : std::string_view(), c.variable) << c.colour_name;
    }
    EXPECT_EQ(center_column(11), 34);
    EXPECT_EQ(center_column(10), 35);
    EXPECT_EQ(center_column(0), 40);
}

class PrimitivesTest : public ToolkitTest {};

TEST_F(PrimitivesTest, ExplodeLeavesTheFramedWindowInTheNamedColour) {
    EXPECT_TRUE(EXPLODE(*tk_, 10, 5, 16, 75, true, "window"));
    EXPECT_EQ(ch(10, 5), 0xD5);
    EXPECT_EQ(ch(10, 75), 0xB8);
    EXPECT_EQ(ch(16, 5), 0xD4);
    EXPECT_EQ(ch(16, 75), 0xBE);
    EXPECT_EQ(ch(13, 5), 0xB3);
    EXPECT_EQ(ch(10, 40), 0xCD);
    EXPECT_EQ(row_text(13, 6, 69), std::string(69, ' '));  // earlier frames cleared
    EXPECT_EQ(attr(13, 40), 0x17);
    EXPECT_EQ(attr(11, 5), 0x17);
    EXPECT_EQ(ch(9, 40), ' ');  // nothing outside
    EXPECT_EQ(attr(9, 40), 0x07);

    EXPLODE(*tk_, 2, 2, 4, 8, false, "nothing");  // keeps the colour selected last
    EXPECT_EQ(ch(2, 2), 0xDA);
    EXPECT_EQ(attr(3, 4), 0x17);
}

TEST_F(PrimitivesTest, CenterTrimsAndCentres) {
    CENTER(*tk_, 10, "  Program Add  ");
    EXPECT_EQ(row_text(10, 34, 11), "Program Add");
    EXPECT_EQ(ch(10, 33), ' ');
    EXPECT_EQ(ch(10, 45), ' ');
}

TEST_F(PrimitivesTest, Sounds) {
    struct Case {
        void (*play)(Toolkit&);
        std::vector<std::pair<int, int>> sounds;
    } cases[] = {
        {[](Toolkit& t) { ISOUND(t); }, {{100, -1}, {50, -1}}},
        {[](Toolkit& t) { BSOUND(t); }, {{300, -1}, {400, -1}}},
        {[](Toolkit& t) { EXPECT_EQ(M_SQUEAK(t), 0); }, {{1100, 1}, {1500, 1}}},
    };
    for (const auto& c : cases) {
        machine_->speaker.take_log();
        c.play(*tk_);
        auto log = machine_->speaker.take_log();
        ASSERT_EQ(log.size(), c.sounds.size());
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].frequency, c.sounds[i].first);
            if (c.sounds[i].second >= 0) {
                EXPECT_EQ(log[i].ticks, c.sounds[i].second);
            }
        }
    }
}

TEST_F(PrimitivesTest, WrongKeyFlashesAndPutsEverythingBack) {
    runtime_->screen().set_colour_string("w/n");
    runtime_->screen().say(11, 35, "UNDER");
    std::string seen;
    step([&](pc::Machine&) { seen = row_text(11, 32, 14); });
    key("x");  // ends the flash early; consumed
    WRONGKEY(*tk_);
    EXPECT_EQ(seen, "Invalid Key...");
    EXPECT_EQ(row_text(11, 35, 5), "UNDER");
    EXPECT_EQ(ch(10, 30), ' ');
    EXPECT_EQ(runtime_->keyboard().poll(), 0);
    EXPECT_EQ(runtime_->screen().colour_string().substr(0, 3), "W/N");
}

TEST_F(PrimitivesTest, WrongKeyEndsAfterAThirdOfASecondWithoutAKey) {
    auto before = time_->now();
    WRONGKEY(*tk_);
    auto waited = time_->now() - before;
    EXPECT_GE(waited, 340000);
    EXPECT_LT(waited, 500000);
}

class MoveWinTest : public ToolkitTest {
protected:
    void SetUp() override {
        for (int r = 0; r < 25; ++r) runtime_->screen().say(r, 0, std::string(80, static_cast<char>('a' + r)));
        background_ = extlib::SAVESCREEN(*lib_);
        draw_window_frame(*tk_, window_, 0x17);
        runtime_->screen().say(5, 12, "CONTENT");
    }
    Rect window_{4, 10, 8, 30};
    std::string background_;
};

TEST_F(MoveWinTest, ArrowKeysWithScrollLockMoveTheWindowAndItsContent) {
    machine_->keyboard.set_shift_state(pc::shift::kScrollLock);
    keys({"Right", "Right", "Down"});
    shift_state(0);
    int mrow = 5, mcol = 12;
    MOVEWIN(*tk_, window_, mrow, mcol, shadow_extent(1), background_, 0x17);
    EXPECT_EQ(window_, (Rect{5, 12, 9, 32}));
    EXPECT_EQ(mrow, 6);
    EXPECT_EQ(mcol, 14);
    EXPECT_EQ(row_text(6, 14, 7), "CONTENT");
    EXPECT_EQ(ch(5, 12), 0xD5);
    // What the window left is the background again, shadow column and old border included.
    EXPECT_EQ(row_text(4, 9, 22), std::string(22, 'e'));
    EXPECT_EQ(ch(6, 10), 'g');
    EXPECT_EQ(attr(6, 10), 0x07);
    for (int r = 5; r <= 9; ++r) EXPECT_EQ(attr(r, 9), 0x07) << r;  // the old shadow column
    // The new shadow: left of the frame and below it.
    EXPECT_EQ(attr(7, 11), 0x08);
    EXPECT_EQ(attr(10, 20), 0x08);
    EXPECT_EQ(squeaks(), 0);
}

TEST_F(MoveWinTest, AStepPastTheAreaSqueaksAndStays) {
    extlib::M_DATA(*lib_, slot::kAreaTop, 3);
    machine_->keyboard.set_shift_state(pc::shift::kScrollLock);
    keys({"Up", "Up", "Up"});
    shift_state(0);
    int mrow = 0, mcol = 0;
    MOVEWIN(*tk_, window_, mrow, mcol, shadow_extent(1), background_, 0x17);
    EXPECT_EQ(window_.top, 3);
    EXPECT_EQ(squeaks(), 2);
    EXPECT_EQ(row_text(4, 12, 7), "CONTENT");
}

TEST_F(MoveWinTest, TheRightButtonDragsTheWindow) {
    machine_->mouse.move_to_cell(6, 20);
    int h = 0, v = 0;
    machine_->mouse.read_motion(h, v);
    machine_->mouse.press(pc::button::kRight);
    mouse_to(6, 21);
    mouse_to(6, 22);
    release(pc::button::kRight);
    int mrow = 6, mcol = 20;
    MOVEWIN(*tk_, window_, mrow, mcol, shadow_extent(1), background_, 0x17);
    EXPECT_EQ(window_, (Rect{4, 12, 8, 32}));
    EXPECT_EQ(mcol, 22);
}

}  // namespace
}  // namespace tessaro::ui
