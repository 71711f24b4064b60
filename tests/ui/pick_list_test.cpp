#include <gtest/gtest.h>

#include <cstdio>

#include "extlib/keyboard_functions.h"
#include "extlib/mouse_functions.h"
#include "extlib/shared_variables.h"
#include "platform/io/keyboard.h"
#include "platform/lang/procedures.h"
#include "toolkit_harness.h"
#include "ui/pick_list.h"

namespace tessaro::ui {
namespace {

class PickListTest : public testing::ToolkitTest {
protected:
    static std::vector<std::string> items(int n) {
        std::vector<std::string> v;
        for (int i = 1; i <= n; ++i) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "Item %02d", i);
            v.emplace_back(buf);
        }
        return v;
    }
    long slot(int n) { return extlib::M_DATA(*lib_, n); }
    // Lets a page move's pause pass before the screen is looked at.
    void settle() { nothing(4); }
    // The text on list line i of a window whose top is `top`, left `left`.
    std::string line(int i) const { return row_text(win_.top + i, win_.left + 1, 7); }
    bool highlighted(int i) const { return attr(win_.top + i, win_.left + 1) == 0x70; }

    Rect win_{3, 5, 9, 40};  // 6 lines... (bottom - top - 3 = 3); set per test
};

TEST_F(PickListTest, Refusals) {
    struct Case {
        Rect window;
        int n;
        int result;
    } cases[] = {
        {{3, 5, 12, 40}, 0, result::kEmptyList},
        {{3, 5, 6, 40}, 5, result::kNoRoomForLines},       // bottom - top = 3
        {{3, 5, 12, 15}, 5, result::kNarrowerThanStrip},  // 9 text columns, strip of 11
        {{3, 5, 12, 80}, 5, result::kOutsideArea},
    };
    for (const auto& c : cases) {
        Rect w = c.window;
        auto list = items(c.n);
        EXPECT_EQ(MX_CHOICE(*tk_, w, list), c.result);
        EXPECT_EQ(slot(slot::kResult), c.result);
        EXPECT_EQ(w, c.window);
        EXPECT_EQ(ch(c.window.top, c.window.left), ' ');  // nothing drawn
    }
}

TEST_F(PickListTest, AShortListShrinksTheWindowAndEscReturnsZero) {
    win_ = {3, 5, 12, 40};  // 6 lines
    Rect w = win_;
    auto list = items(4);
    std::string seen_last, seen_below;
    step([&](pc::Machine&) {
        seen_last = line(4);
        seen_below = row_text(8, 6, 7);  // the separator row of the shrunk window
    });
    key("Esc");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 0);
    EXPECT_EQ(seen_last, "Item 04");
    EXPECT_EQ(seen_below, std::string(7, '\xCD'));
    EXPECT_EQ(ch(10, 5), 0xD4);  // bottom = top + 4 + 3
    EXPECT_EQ(slot(slot::kResult), 0);
    EXPECT_EQ(slot(slot::kMoved), 0);
    EXPECT_EQ(w, win_);  // shrinking to the list is no move
    EXPECT_EQ(slot(slot::kLastBottom), 10);
    EXPECT_EQ(runtime_->keyboard().lastkey(), key::kEsc);
}

TEST_F(PickListTest, OneElementGivesOneLine) {
    Rect w{3, 5, 12, 40};
    auto list = items(1);
    key("Enter");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 1);
    EXPECT_EQ(ch(7, 5), 0xD4);
    EXPECT_EQ(slot(slot::kResult), -1);
}

TEST_F(PickListTest, PageDownAndUpThroughTwentyElements) {
    win_ = {3, 5, 12, 40};
    Rect w = win_;
    auto list = items(20);
    std::vector<std::string> firsts;
    std::vector<bool> last_lit;
    auto look = [&] {
        settle();
        step([&](pc::Machine&) {
            firsts.push_back(line(1));
            last_lit.push_back(highlighted(6));
        });
    };
    key("PgDn");
    look();
    key("PgDn");
    look();
    key("PgDn");
    look();
    key("PgDn");  // the last page is shown: refused
    look();
    key("Ctrl-Home");
    key("PgDn");
    settle();
    key("PgUp");
    look();
    key("Esc");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 0);
    ASSERT_EQ(firsts.size(), 5u);
    EXPECT_EQ(firsts[0], "Item 07");
    EXPECT_EQ(firsts[1], "Item 13");
    EXPECT_EQ(firsts[2], "Item 15");
    EXPECT_TRUE(last_lit[2]);
    EXPECT_EQ(firsts[3], "Item 15");
    EXPECT_EQ(firsts[4], "Item 01");
    EXPECT_FALSE(last_lit[4]);
    EXPECT_EQ(squeaks(), 1);
    EXPECT_EQ(slot(slot::kFirstElement), 1);
    EXPECT_EQ(slot(slot::kActiveLine), 1);
}

TEST_F(PickListTest, LineMovesScrollAtTheEdgesAndSqueakAtTheEnds) {
    win_ = {3, 5, 9, 40};  // 3 lines
    Rect w = win_;
    auto list = items(5);
    keys({"Up", "Down", "Down", "Down", "Down", "Down"});
    key("Enter");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 5);  // the last Down is refused at element 5
    EXPECT_EQ(squeaks(), 2);
    EXPECT_EQ(slot(slot::kFirstElement), 3);
    EXPECT_EQ(slot(slot::kActiveLine), 3);
    EXPECT_EQ(runtime_->keyboard().lastkey(), key::kEnter);
}

TEST_F(PickListTest, FirstLetterFindsTheNextElementAndWraps) {
    Rect w{3, 5, 12, 40};
    std::vector<std::string> list = {"apple", " banana", "cherry", "blueberry", "avocado"};
    keys({"a", "a", "Enter"});
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 1);  // 5, then round to 1
    keys({"b", "B", "Enter"});
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 4);  // a blank before the letter is passed over
    keys({"z", "Enter"});
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 1);  // no match: nothing happens
    EXPECT_EQ(squeaks(), 0);
}

TEST_F(PickListTest, LetterChoosesAtOnceWhenSlot19Says) {
    extlib::M_DATA(*lib_, slot::kLetterChooses, 1);
    Rect w{3, 5, 12, 40};
    std::vector<std::string> list = {"one", "two", "three"};
    key("t");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 2);
}

TEST_F(PickListTest, RightStopsWhenTheLongestElementEndsInTheLastColumn) {
    win_ = {3, 5, 9, 20};  // 14 text columns
    Rect w = win_;
    std::vector<std::string> list = {"short", std::string("0123456789ABCDEFG"), "x"};  // 17
    std::string shown;
    keys({"Right", "Right", "Right", "Right"});
    settle();
    step([&](pc::Machine&) { shown = row_text(5, 6, 14); });
    keys({"Left", "Esc"});
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 0);
    EXPECT_EQ(shown, "3456789ABCDEFG");
    EXPECT_EQ(squeaks(), 1);
}

TEST_F(PickListTest, MouseFollowsAndAClickChoosesWithEnterAsLastKey) {
    win_ = {3, 5, 12, 40};
    Rect w = win_;
    auto list = items(20);
    bool lit = false;
    mouse_to(6, 20);  // line 3
    step([&](pc::Machine&) { lit = highlighted(3); });
    click(8, 20);
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 5);
    EXPECT_TRUE(lit);
    EXPECT_EQ(runtime_->keyboard().lastkey(), key::kEnter);
    EXPECT_EQ(slot(slot::kResult), -1);
}

TEST_F(PickListTest, ClicksOnTheControlsAndBorders) {
    win_ = {3, 5, 12, 40};  // status row 11: up at 32, down at 34, left 36, right 38
    Rect w = win_;
    auto list = items(20);
    click(11, 34);  // Down
    click(12, 20);  // bottom border: last element
    key("Enter");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 20);

    click(3, 20);  // top border: first element
    click(11, 34);
    key("Enter");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 2);
    EXPECT_EQ(runtime_->keyboard().lastkey(), key::kEnter);
}

TEST_F(PickListTest, ResumesWhereTheLastListEnded) {
    Rect w{3, 5, 12, 40};
    auto list = items(20);
    keys({"PgDn"});
    nothing(4);
    keys({"Down", "Down", "Esc"});
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 0);
    EXPECT_EQ(slot(slot::kFirstElement), 7);
    EXPECT_EQ(slot(slot::kActiveLine), 3);
    extlib::M_DATA(*lib_, slot::kResume, 1);
    key("Enter");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 9);
}

TEST_F(PickListTest, ClickOutsideEndsOnlyWhenAllowed) {
    Rect w{3, 5, 12, 40};
    auto list = items(5);
    click(20, 60);
    key("Esc");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 0);
    EXPECT_EQ(squeaks(), 1);

    extlib::M_DATA(*lib_, slot::kClickOutsideEnds, 1);
    click(20, 60);
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), -2);
    EXPECT_EQ(slot(slot::kResult), -2);
    EXPECT_EQ(slot(slot::kEndedOutside), 1);
}

TEST_F(PickListTest, LegendHotSpots) {
    Rect w{3, 5, 12, 40};
    auto list = items(5);
    int sorts = 0;
    runtime_->procedures().define("DIR_SORT", [&](std::span<const platform::Value>) {
        ++sorts;
        return platform::Value();
    });
    click(0, 10);  // "F3=Sort"
    key("Down");
    click(0, 30);  // "Enter=View File"
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 2);
    EXPECT_EQ(sorts, 1);

    set_var(shared::kEnhanc, "gr+/b");
    click(0, 45);  // "ESC=Exit"
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 0);
    EXPECT_EQ(row_text(0, 44, 8), "ESC=Exit");
    EXPECT_EQ(attr(0, 44), 0x1E);
    EXPECT_EQ(runtime_->keyboard().lastkey(), key::kEsc);
}

TEST_F(PickListTest, MovingWritesTheGeometryBack) {
    platform::Value top(3), left(5), bottom(12), right(40);
    auto list = items(20);
    step([](pc::Machine& m) { m.keyboard.set_shift_state(pc::shift::kScrollLock); });
    keys({"Down", "Down", "Right"});
    shift_state(0);
    key("Enter");
    EXPECT_EQ(MX_CHOICE(*tk_, top, left, bottom, right, list), 1);
    EXPECT_EQ(top.num(), 5);
    EXPECT_EQ(left.num(), 6);
    EXPECT_EQ(bottom.num(), 14);
    EXPECT_EQ(right.num(), 41);
    EXPECT_EQ(slot(slot::kMoved), 1);
    EXPECT_EQ(slot(slot::kLastTop), 5);
    EXPECT_EQ(ch(5, 6), 0xD5);
    EXPECT_EQ(ch(3, 5), ' ');  // the old corner is background again
}

TEST_F(PickListTest, WidthAndHeightByShiftedKeypadKeys) {
    Rect w{3, 5, 9, 30};  // 3 lines, 24 columns
    auto list = items(10);
    step([](pc::Machine& m) { m.keyboard.set_shift_state(pc::shift::kLeftShift); });
    keys({"Shift-Right", "Shift-Right", "Shift-Down", "Shift-Up", "Shift-Up"});
    shift_state(0);
    key("End");
    key("Enter");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 2);  // 2 lines left
    EXPECT_EQ(w, (Rect{3, 5, 8, 32}));
    EXPECT_EQ(slot(slot::kMoved), 1);
}

TEST_F(PickListTest, ResizeRefusedAtMinimumAndWhenSettingsForbid) {
    Rect w{3, 5, 7, 16};  // one line, 10 columns... strip of 11 needs 11
    auto list = items(3);
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), -5);

    w = {3, 5, 7, 17};  // one line, 11 columns: the smallest window
    step([](pc::Machine& m) { m.keyboard.set_shift_state(pc::shift::kLeftShift); });
    keys({"Shift-Left", "Shift-Up"});
    shift_state(0);
    key("Esc");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 0);
    EXPECT_EQ(squeaks(), 2);
    EXPECT_EQ(slot(slot::kMoved), 0);

    extlib::M_DATA(*lib_, slot::kMayWiden, 0);
    step([](pc::Machine& m) { m.keyboard.set_shift_state(pc::shift::kLeftShift); });
    key("Shift-Right");
    shift_state(0);
    key("Esc");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 0);
    EXPECT_EQ(slot(slot::kMoved), 0);
}

TEST_F(PickListTest, GrowingAtTheEndPullsAnElementInAtTheTop) {
    Rect w{3, 5, 9, 40};  // 3 lines
    auto list = items(5);
    step([](pc::Machine& m) { m.keyboard.set_shift_state(pc::shift::kLeftShift); });
    keys({"Shift-Down", "Shift-Down", "Shift-Down"});  // 4, 5, then all shown: refused
    shift_state(0);
    key("Ctrl-End");
    key("Enter");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 5);
    EXPECT_EQ(w.bottom, 11);
    EXPECT_EQ(squeaks(), 1);

    // With the last element already on the last line the new line comes in at the top and
    // the same element stays highlighted.
    w = {3, 5, 9, 40};
    key("Ctrl-End");
    step([](pc::Machine& m) { m.keyboard.set_shift_state(pc::shift::kLeftShift); });
    key("Shift-Down");
    shift_state(0);
    std::string top_line;
    settle();
    step([&](pc::Machine&) { top_line = row_text(4, 6, 7); });
    key("Enter");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 5);
    EXPECT_EQ(top_line, "Item 02");
    EXPECT_EQ(slot(slot::kActiveLine), 4);
}

// A long list whose lines are made when asked for, with a status text per element and a
// title; it notes which lines were made and whether its longest line was asked for.
class MadeItems final : public PickItems {
public:
    explicit MadeItems(int n) : n_(n) {}
    int count() const override { return n_; }
    std::string line(int e) const override {
        made.push_back(e);
        return "line " + std::to_string(e) + (e == n_ ? std::string(30, '.') : "");
    }
    char lead(int e) const override { return e % 2 ? 'O' : 'E'; }
    int longest() const override {
        asked_longest = true;
        return static_cast<int>(line(n_).size());
    }
    std::optional<std::string> status(int e) const override {
        return "all of element " + std::to_string(e);
    }
    std::string title(int room) const override {
        return std::string("A TITLE").substr(0, static_cast<std::size_t>(room));
    }

    mutable std::vector<int> made;
    mutable bool asked_longest = false;

private:
    int n_;
};

TEST_F(PickListTest, LinesAreMadeOnlyForWhatIsShown) {
    win_ = {3, 5, 12, 40};  // 6 lines
    Rect w = win_;
    MadeItems list(100000);
    key("Down");
    key("Ctrl-End");
    key("Esc");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 0);
    for (int e : list.made) EXPECT_TRUE(e <= 6 || e > 100000 - 6) << e;
    EXPECT_FALSE(list.asked_longest);  // only a sideways scroll needs it
}

TEST_F(PickListTest, TheCallersStatusFollowsTheHighlightAndItsTitleTopsTheFrame) {
    win_ = {3, 5, 12, 40};  // 34 text columns, 23 for the status text
    Rect w = win_;
    MadeItems list(20);
    std::vector<std::string> status;
    auto look = [&] { step([&](pc::Machine&) { status.push_back(row_text(11, 6, 23)); }); };
    look();
    key("Down");
    look();
    key("PgDn");  // a whole page: the lines are drawn again, the highlight on the same line
    settle();
    look();
    key("E");  // the first letter: the next element the caller says begins with it
    look();
    std::string top;
    step([&](pc::Machine&) { top = row_text(3, 5, 36); });
    key("Esc");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 0);
    const std::vector<std::string> wanted = {"all of element 1       ", "all of element 2       ",
                                             "all of element 8       ", "all of element 10      "};
    EXPECT_EQ(status, wanted);
    EXPECT_EQ(top,
              "\xD5" + std::string(12, '\xCD') + " A TITLE " + std::string(13, '\xCD') + "\xB8");
}

TEST_F(PickListTest, TheLongestLineIsAskedForWhenScrollingSideways) {
    win_ = {3, 5, 9, 20};  // 14 text columns
    Rect w = win_;
    MadeItems list(3);  // the last line is 36 long
    std::string shown;
    keys({"Right", "Right"});
    step([&](pc::Machine&) { shown = row_text(4, 6, 6); });
    key("Esc");
    EXPECT_EQ(MX_CHOICE(*tk_, w, list), 0);
    EXPECT_TRUE(list.asked_longest);
    EXPECT_EQ(shown, "ne 1  ");
}

}  // namespace
}  // namespace tessaro::ui
