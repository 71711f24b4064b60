/*
 * Runs a table browser against an emulated screen, keyboard and mouse. A test fills a small table,
 * queues keys, mouse actions and sampling lambdas, then calls browse(), which plays them back
 * until one of them ends the browser. What the screen shows in between can be caught just by a
 * queued lambda, so the order of queuing is the order of events. Afterwards the return value, the
 * record pointer, the squeak count and the slots read through M_DATA tell how the browser ended.
 */
#include <gtest/gtest.h>

#include "extlib/mouse_functions.h"
#include "extlib/shared_variables.h"
#include "platform/io/keyboard.h"
#include "platform/lang/procedures.h"
#include "platform/tables/work_areas.h"
#include "toolkit_harness.h"
#include "ui/table_browser.h"

namespace tessaro::ui {
namespace {

// The window, headings and expressions are members because MX_DBFVIEW() takes them by reference or
// pointer and may write to them: tests read a resized win_ or the padded headings_ after the call.
// The screen helpers work out their cells from win_, so a test that uses another rectangle has to
// read the screen directly.
class TableBrowserTest : public testing::ToolkitTest {
protected:
    // Record n holds names[n - 1], and MEMORY counts up from 100. The pointer is left on record 1,
    // where browse() starts unless the test moves it first.
    void make_table(const std::vector<std::string>& names) {
        auto& t = runtime_->tables();
        t.create("PROGS", {{"NAME", 'C', 20, 0, 0}, {"MEMORY", 'N', 4, 0, 0}});
        t.use("PROGS");
        int m = 100;
        for (const auto& n : names) {
            t.append_blank();
            t.replace("NAME", platform::Value(n));
            t.replace("MEMORY", platform::Value(m++));
        }
        t.go_top();
    }
    int browse() { return MX_DBFVIEW(*tk_, win_, &headings_, &expressions_); }
    long slot(int n) { return extlib::M_DATA(*lib_, n); }
    // Idles for a few polls so that the keys queued before it have been acted on and drawn before
    // the next step looks at the screen.
    void settle() { nothing(4); }
    // Data line i of the default window (rows 8..12).
    std::string line(int i) const { return row_text(win_.top + 1 + i, win_.left + 1, 20); }
    // Fourteen columns hold "Option #:" and a number right-aligned in five, as in "Option #:
    // 6". Shorter messages come back with their trailing blanks.
    std::string status(int n = 14) const { return row_text(win_.bottom - 1, win_.left + 1, n); }
    bool highlighted(int i) const { return attr(win_.top + 1 + i, win_.left + 1) == 0x70; }
    // Queues a sample of one data line and the status text, joined as in "B|Option #:    2". The
    // lambda runs later, inside browse(), so it copies i but refers to out: the caller's vector
    // must still exist then.
    void look(std::vector<std::string>& out, int i = 1) {
        settle();
        step([this, &out, i](pc::Machine&) { out.push_back(trim(line(i)) + "|" + status()); });
    }
    static std::string trim(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    long recno() { return runtime_->tables().recno(); }

    Rect win_{6, 15, 14, 62};  // 5 data lines, rows 8..12; status row 13
    std::vector<std::string> headings_{"Description", "Memory"};
    // STR() without a length gives 10 characters and NAME is 20 wide, which sets the column widths
    // that the headings are padded to.
    std::vector<std::string> expressions_{"name", "STR(memory)"};
};

// Three Downs from record 1 lead to 4, one past the last record. That blank end record counts as a
// choice: Enter returns 4 with the table at end of file, while the result slot holds -1.
TEST_F(TableBrowserTest, ThreeRecordsInFiveLinesAndTheEndRecordCanBeChosen) {
    make_table({"Quorvik", "BASIC", "Editor"});
    std::vector<std::string> seen;
    step([&](pc::Machine&) {
        for (int i = 1; i <= 5; ++i) seen.push_back(trim(line(i)));
        seen.push_back(status(16));
        seen.push_back(row_text(7, 16, 32));
    });
    keys({"Down", "Down", "Down", "Enter"});
    EXPECT_EQ(browse(), 4);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0], "Quorvik");
    EXPECT_EQ(seen[2], "Editor");
    EXPECT_EQ(seen[3], "");
    EXPECT_EQ(seen[5], "Option #:    1 \xB3");  // status text, then the title part
    EXPECT_EQ(seen[6], "Description         \xB3Memory    \xB3");
    EXPECT_EQ(headings_[0], "Description         ");  // padded to the column and given back
    EXPECT_EQ(headings_[1], "Memory    ");
    EXPECT_EQ(slot(slot::kResult), -1);
    EXPECT_EQ(slot(slot::kPosition), 4);
    EXPECT_EQ(runtime_->keyboard().lastkey(), key::kEnter);
    EXPECT_TRUE(runtime_->tables().eof());
}

TEST_F(TableBrowserTest, Refusals) {
    EXPECT_EQ(browse(), -8);  // no table open
    make_table({"A", "B"});
    // Puts the pointer somewhere other than the first record, so that the check for record 2 below
    // shows that a refused call leaves it alone.
    runtime_->tables().go(2);
    EXPECT_EQ(MX_DBFVIEW(*tk_, win_, nullptr, &expressions_), -8);
    EXPECT_EQ(slot(slot::kResult), -8);
    Rect past{6, 0, 14, 4};  // widened past column 0
    EXPECT_EQ(MX_DBFVIEW(*tk_, past, &headings_, &expressions_), -6);
    EXPECT_EQ(slot(slot::kResult), -6);
    EXPECT_EQ(recno(), 2);
    EXPECT_EQ(ch(6, 0), ' ');
}

// Columns 30..36 become 27..39, three more on each side. The widened edges are seen in the slots,
// but the caller's rectangle keeps its values because the user moved nothing.
TEST_F(TableBrowserTest, ANarrowWindowIsWidenedSymmetricallyAndThatIsNoMove) {
    make_table({"A", "B"});
    win_ = {6, 30, 14, 36};
    key("Esc");
    EXPECT_EQ(browse(), 0);
    EXPECT_EQ(slot(slot::kLastLeft), 27);
    EXPECT_EQ(slot(slot::kLastRight), 39);
    EXPECT_EQ(slot(slot::kMoved), 0);
    EXPECT_EQ(win_, (Rect{6, 30, 14, 36}));
    EXPECT_EQ(runtime_->keyboard().lastkey(), key::kEsc);
}

TEST_F(TableBrowserTest, StartsAtTheEntryRecordAndEscReturnsToIt) {
    make_table({"A", "B", "C", "D", "E", "F", "G", "H"});
    std::vector<std::string> seen;
    key("Up");  // scrolls back one record
    look(seen);
    keys({"Down", "Down", "PgUp"});  // line 3 stays highlighted
    settle();
    step([&](pc::Machine&) { seen.push_back(highlighted(3) ? "line 3" : "other"); });
    look(seen);
    key("Esc");
    runtime_->tables().go(3);
    EXPECT_EQ(browse(), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "B|Option #:    2");
    EXPECT_EQ(seen[1], "line 3");
    EXPECT_EQ(seen[2], "A|Option #:    3");
    EXPECT_EQ(squeaks(), 0);
    EXPECT_EQ(recno(), 3);
}

TEST_F(TableBrowserTest, TopOfFileAtTheFirstRecord) {
    make_table({"A", "B", "C", "D", "E", "F", "G", "H"});
    std::vector<std::string> seen;
    key("Up");
    look(seen);
    keys({"Down", "Down", "PgUp"});
    settle();
    step([&](pc::Machine&) { seen.push_back(highlighted(1) ? "line 1" : "other"); });
    key("Enter");
    EXPECT_EQ(browse(), 1);
    EXPECT_EQ(seen[0], "A|Top of File...");
    EXPECT_EQ(seen[1], "line 1");
    EXPECT_EQ(squeaks(), 2);
}

// Twelve records in five lines give pages that start at records 1, 6 and 11. The third PgDn is
// refused and makes the one squeak. Ctrl-End shows H..L with the highlight on L, and after
// Ctrl-Home the End key goes to the fifth line, so Enter returns 5.
TEST_F(TableBrowserTest, PagesAndEnds) {
    make_table({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"});
    std::vector<std::string> seen;
    key("PgDn");
    look(seen);
    key("PgDn");  // K, L and the end record
    look(seen);
    key("PgDn");
    look(seen);
    key("Ctrl-End");
    look(seen, 5);
    key("Ctrl-Home");
    look(seen);
    key("End");
    key("Enter");
    EXPECT_EQ(browse(), 5);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "F|Option #:    6");
    EXPECT_EQ(seen[1], "K|Option #:   11");
    EXPECT_EQ(seen[2], "K|End of File...");
    EXPECT_EQ(seen[3], "L|Option #:   12");
    EXPECT_EQ(seen[4], "A|Option #:    1");
    EXPECT_EQ(squeaks(), 1);
    EXPECT_EQ(recno(), 5);
}

TEST_F(TableBrowserTest, GotoRecord) {
    make_table({"A", "B", "C", "D", "E", "F", "G"});
    struct Case {
        std::string input;
        std::string seen;
    } cases[] = {
        {"0", "A|Out of Range.."},
        {"8", "A|Out of Range.."},
        {"abc", "A|Out of Range.."},
        {"7", "G|Option #:    7"},
    };
    for (const auto& c : cases) {
        // The browser opens at the current record, and the refused cases expect to see A on the
        // first line still.
        runtime_->tables().go_top();
        std::vector<std::string> seen;
        key("Alt-G");
        type(c.input);
        key("Enter");
        nothing(2);
        step([&](pc::Machine&) { seen.push_back(trim(line(1)) + "|" + status()); });
        key("Esc");  // ends a message's wait, or the browser
        key("Esc");
        browse();
        ASSERT_FALSE(seen.empty()) << c.input;
        EXPECT_EQ(seen[0], c.seen) << c.input;
        console_.add([](pc::Machine&) {});  // nothing left over
        // A number in range shows no message to wait on, so one Esc is enough there. Emptying the
        // buffer keeps unread keys out of the next round's browse().
        runtime_->keyboard().clear();
    }
    EXPECT_EQ(squeaks(), 3);
}

// Without an index a letter key just squeaks. In the order of UPPER(name) the keys are BACKUP,
// BASIC, EDITOR, QUORVIK, so "b" stops at BACKUP, and browse() returns its record number 4, not
// its place in the index. The squeak count runs on over all three calls and stays at 1, so a
// letter without a match is silent.
TEST_F(TableBrowserTest, FirstLetterNeedsAnIndex) {
    make_table({"quorvik", "BASIC", "editor", "Backup"});
    key("b");
    key("Esc");
    EXPECT_EQ(browse(), 0);
    EXPECT_EQ(squeaks(), 1);

    runtime_->tables().index_on("UPPER(name)", "NAMES");
    EXPECT_TRUE(ISINDEX(*tk_));
    key("b");
    key("Enter");
    EXPECT_EQ(browse(), 4);  // "Backup" comes first in key order
    key("z");
    key("Enter");
    EXPECT_EQ(browse(), 4);  // not found: stays
    EXPECT_EQ(squeaks(), 1);
}

// The first Enter ends the prompt and the second chooses the record. A failed search, unlike a
// failed letter key, squeaks and shows a message that waits for a key.
TEST_F(TableBrowserTest, SearchOnTheIndex) {
    make_table({"quorvik", "BASIC", "editor", "Backup"});
    runtime_->tables().index_on("UPPER(name)", "NAMES");
    key("Alt-S");
    type("ed");
    key("Enter");
    key("Enter");
    EXPECT_EQ(browse(), 3);

    std::string message;
    key("Alt-S");
    type("xyz");
    key("Enter");
    // No pause is needed before this sample, because the message stays up until a key is pressed.
    step([&](pc::Machine&) { message = status(); });
    key("Esc");  // ends the message's wait
    key("Enter");
    EXPECT_EQ(browse(), 3);  // the record the search started on
    EXPECT_EQ(message, "Not Found.... ");
    EXPECT_EQ(squeaks(), 1);
}

// One Right brings the second column to the left edge, so its heading starts at column 16. The
// idle polls between the two keys let the first scroll finish before the second is tried.
TEST_F(TableBrowserTest, SideScrollByColumn) {
    make_table({"A", "B"});
    std::string heading;
    key("Right");
    settle();
    step([&](pc::Machine&) { heading = row_text(7, 16, 11); });
    key("Right");  // the last column: refused
    settle();
    key("Esc");
    browse();
    EXPECT_EQ(heading, "Memory    \xB3");
    EXPECT_EQ(squeaks(), 1);
}

TEST_F(TableBrowserTest, EscOnTheMainMenuLegend) {
    make_table({"A", "B"});
    set_var(shared::kEnhanc, "gr+/b");
    // Column 72 lies inside "ESC=Exit", which starts at 71. The click ends the browser just as the
    // key would, down to lastkey(). The colour "gr+/b" is bright yellow on blue, attribute 0x1E.
    click(0, 72);
    EXPECT_EQ(browse(), 0);
    EXPECT_EQ(row_text(0, 71, 8), "ESC=Exit");
    EXPECT_EQ(attr(0, 71), 0x1E);
    EXPECT_EQ(runtime_->keyboard().lastkey(), key::kEsc);
}

// The same cell means different things in different legends: column 10 runs F2_KEY at first and
// M_F4_KEY once kMouLoop is 2, and inside help column 2 does nothing. The order of the names in
// ran proves which legend was in force at each click.
TEST_F(TableBrowserTest, LegendProceduresRunByNameAndMissingOnesAreSkipped) {
    make_table({"A", "B"});
    std::vector<std::string> ran;
    auto define = [&](const std::string& name) {
        // The lambda is kept after define() returns, so it copies name, while ran is shared by
        // reference to collect all calls in order.
        runtime_->procedures().define(name, [&ran, name](std::span<const platform::Value>) {
            ran.push_back(name);
            return platform::Value();
        });
    };
    define("F2_KEY");
    define("HELPTXT");
    define("M_F4_KEY");
    click(0, 10);  // F2=DOS
    click(0, 20);  // F8=Maintenance: no such procedure yet
    click(0, 2);   // F1=Help
    // The variable is changed in a queued step, not before browse(), so that the clicks above
    // still meet the first legend.
    step([this](pc::Machine&) { set_var(shared::kMouLoop, 2); });
    click(0, 10);  // F4=Edit of the maintenance legend
    step([this](pc::Machine&) { set_var(shared::kInhelp, true); });
    click(0, 2);   // no help inside help
    click(0, 75);  // help's Esc
    EXPECT_EQ(browse(), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"F2_KEY", "HELPTXT", "M_F4_KEY"}));
}

TEST_F(TableBrowserTest, ShrinkingWithTheHighlightOnTheLastLine) {
    make_table({"A", "B", "C", "D", "E", "F"});
    key("End");
    // Shift is held in the keyboard state as well as named in the key, and released before Enter
    // so that Enter arrives without it.
    step([](pc::Machine& m) { m.keyboard.set_shift_state(pc::shift::kLeftShift); });
    key("Shift-Up");
    shift_state(0);
    key("Enter");
    EXPECT_EQ(browse(), 4);
    EXPECT_EQ(win_.bottom, 13);
    EXPECT_EQ(slot(slot::kMoved), 1);
    EXPECT_EQ(slot(slot::kActiveLine), 4);
}

TEST_F(TableBrowserTest, GrowingAtTheEndPullsARecordInAtTheTop) {
    make_table({"A", "B", "C", "D", "E", "F"});
    std::string first;
    key("Ctrl-End");  // B..F, F highlighted
    step([](pc::Machine& m) { m.keyboard.set_shift_state(pc::shift::kLeftShift); });
    key("Shift-Down");
    shift_state(0);
    settle();
    step([&](pc::Machine&) { first = trim(line(1)); });
    key("Enter");
    EXPECT_EQ(browse(), 6);
    EXPECT_EQ(first, "A");
    EXPECT_EQ(win_.bottom, 15);
    EXPECT_EQ(slot(slot::kActiveLine), 6);
}

// Uses the overload that takes the four edges as values and writes them back. With Scroll Lock on,
// arrows move the window instead of the highlight: one Up and two Lefts turn 6, 15, 14, 62 into 5,
// 13, 13, 60, so the size stays the same.
TEST_F(TableBrowserTest, MovingChangesTheCallersGeometry) {
    make_table({"A", "B"});
    platform::Value top(6), left(15), bottom(14), right(62);
    step([](pc::Machine& m) { m.keyboard.set_shift_state(pc::shift::kScrollLock); });
    keys({"Up", "Left", "Left"});
    shift_state(0);
    key("Esc");
    EXPECT_EQ(MX_DBFVIEW(*tk_, top, left, bottom, right, &headings_, &expressions_), 0);
    EXPECT_EQ(top.num(), 5);
    EXPECT_EQ(left.num(), 13);
    EXPECT_EQ(bottom.num(), 13);
    EXPECT_EQ(right.num(), 60);
    EXPECT_EQ(slot(slot::kMoved), 1);
}

TEST_F(TableBrowserTest, ClickOutsideEndsWhenAllowedAndReturnsToTheEntryRecord) {
    make_table({"A", "B", "C"});
    // The three-argument form of M_DATA() writes a slot. It has to be set before browse(), as it
    // is what permits a click outside to end the browser.
    extlib::M_DATA(*lib_, slot::kClickOutsideEnds, 1);
    runtime_->tables().go(2);
    // Moves the highlight to record 3, so that finding record 2 afterwards shows a real return to
    // the entry record.
    key("Down");
    click(20, 5);
    EXPECT_EQ(browse(), -2);
    EXPECT_EQ(recno(), 2);
    EXPECT_EQ(slot(slot::kEndedOutside), 1);
    EXPECT_EQ(slot(slot::kResult), -2);
}

// The pointer takes the border along one cell at a time while the right button is down, from
// column 62 to 64. Both win_ and the border drawn on the screen must end there.
TEST_F(TableBrowserTest, MouseDragOnTheRightBorderWidens) {
    make_table({"A", "B"});
    mouse_to(9, 62);
    press(pc::button::kRight);
    mouse_to(9, 63);
    mouse_to(9, 64);
    release(pc::button::kRight);
    key("Esc");
    EXPECT_EQ(browse(), 0);
    EXPECT_EQ(win_.right, 64);
    EXPECT_EQ(ch(9, 64), 0xB3);
    EXPECT_EQ(slot(slot::kMoved), 1);
}

TEST_F(TableBrowserTest, BoundKeysRunInsideThePollAndRefreshRereads) {
    make_table({"A", "B", "C"});
    runtime_->procedures().define("RENAME", [this](std::span<const platform::Value>) {
        auto& t = runtime_->tables();
        // The browser uses the same record pointer, so the procedure puts it back after visiting
        // record 1.
        long here = t.recno();
        t.go(1);
        t.replace("NAME", platform::Value("Renamed"));
        t.go(here);
        return platform::Value();
    });
    runtime_->keyboard().set_key(key::kF5, "RENAME");
    std::vector<std::string> seen;
    key("Down");
    key("F5");
    nothing(2);
    step([&](pc::Machine&) { seen.push_back(trim(line(1))); });
    key("Alt-R");
    nothing(2);
    step([&](pc::Machine&) { seen.push_back(trim(line(1)) + "|" + status()); });
    key("Enter");
    EXPECT_EQ(browse(), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "Renamed|Option #:    2"}));
}

TEST_F(TableBrowserTest, MouseDragOnTheBottomBorderChangesTheHeight) {
    make_table({"A", "B", "C", "D", "E", "F", "G", "H"});
    mouse_to(14, 30);
    press(pc::button::kRight);
    mouse_to(15, 30);  // one row down: a line more
    mouse_to(16, 30);
    mouse_to(15, 30);  // and back up
    release(pc::button::kRight);
    key("Ctrl-End");
    key("Enter");
    EXPECT_EQ(browse(), 8);
    EXPECT_EQ(win_.bottom, 15);
    EXPECT_EQ(slot(slot::kActiveLine), 6);
    EXPECT_EQ(ch(15, 15), 0xD4);
    EXPECT_EQ(ch(16, 15), ' ');  // what the larger window covered is background again
}

}  // namespace
}  // namespace tessaro::ui

namespace tessaro::ui {
namespace {

// A pointer left resting over the lines (a terminal has not reported the mouse yet, so it
// sits where the driver's reset put it) does not take the highlight back from the keys.
TEST_F(TableBrowserTest, APointerRestingOverTheLinesLeavesTheHighlightToTheKeys) {
    make_table({"Quorvik", "BASIC", "Editor"});
    // Places the pointer at once, before browse() starts, so no movement happens while the browser
    // runs. mouse_to() would queue a movement and take the highlight.
    machine_->mouse.move_to_cell(10, 30);  // over data line 3
    keys({"Down"});
    settle();
    key("Enter");
    EXPECT_EQ(browse(), 2);
}

// Once the pointer moves onto a line, the highlight follows it.
TEST_F(TableBrowserTest, TheHighlightFollowsThePointerWhenItMoves) {
    make_table({"Quorvik", "BASIC", "Editor"});
    mouse_to(10, 30);  // onto data line 3 (line i is on row 7 + i)
    settle();
    key("Enter");
    EXPECT_EQ(browse(), 3);
}

// A new read of the lines (Ctrl+Home, a page) replaces a message about the old ones.
TEST_F(TableBrowserTest, AMessageGivesWayToTheNextRead) {
    make_table({"A", "B", "C", "D", "E", "F", "G", "H"});
    std::vector<std::string> seen;
    key("Up");
    look(seen);
    // The highlight is on record 1 before and after this key, so the status text can change back
    // just because the lines are read again.
    key("Ctrl-Home");
    look(seen);
    key("PgDn");
    look(seen);
    key("Enter");
    browse();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "A|Top of File...");
    EXPECT_EQ(seen[1], "A|Option #:    1");
    EXPECT_EQ(seen[2], "F|Option #:    6");
}

// The status line's down arrow is at row 13, column 56 of the default window. A click is one
// step however long the button is down within the repeat delay; holding it repeats a few
// steps a second after that.
TEST_F(TableBrowserTest, AClickOnAnArrowIsOneStepAndHoldingRepeats) {
    std::vector<std::string> names;
    for (char c = 'A'; c <= 'T'; ++c) names.push_back(std::string(1, c));
    make_table(names);
    long after_click = 0, after_hold = 0;
    mouse_to(13, 56);
    press(pc::button::kLeft);
    nothing(4);  // about 0.2 s held
    release(pc::button::kLeft);
    settle();
    // While browsing, the table's pointer stands on the highlighted record, so recno() tells how
    // far the highlight has come.
    step([&](pc::Machine&) { after_click = recno(); });
    press(pc::button::kLeft);
    nothing(20);  // about 1.1 s held
    release(pc::button::kLeft);
    settle();
    step([&](pc::Machine&) { after_hold = recno(); });
    press(pc::button::kRight);  // the right button pages
    nothing(4);
    release(pc::button::kRight);
    settle();
    key("Enter");
    const int chosen = browse();
    EXPECT_EQ(after_click, 2);
    // The number of repeats depends on timing, so a range is allowed. At most the highlight is on
    // 2 + 9 = 11, and a page further is 16, still inside the 20 records, so the page step below is
    // not cut short.
    EXPECT_GE(after_hold - after_click, 4);
    EXPECT_LE(after_hold - after_click, 9);
    EXPECT_EQ(chosen, after_hold + 5);  // one page of five lines
}

TEST_F(TableBrowserTest, TheWheelMovesTheHighlightThreeLinesANotch) {
    std::vector<std::string> names;
    for (char c = 'A'; c <= 'T'; ++c) names.push_back(std::string(1, c));
    make_table(names);
    long down = 0;
    // Two notches are 2 * 3 = 6 records, from 1 to 7, which also scrolls the five-line window. One
    // notch back gives 7 - 3 = 4.
    step([](pc::Machine& m) { m.mouse.turn_wheel(2); });
    settle();
    step([&](pc::Machine&) { down = recno(); });
    step([](pc::Machine& m) { m.mouse.turn_wheel(-1); });
    settle();
    key("Enter");
    EXPECT_EQ(browse(), 4);
    EXPECT_EQ(down, 7);
}

}  // namespace
}  // namespace tessaro::ui
