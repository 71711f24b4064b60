// The list screens' handler frame and loop: what a handler's frame does around it, and where
// the list opens again after it (where it was, or with the record on the first line).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "extlib/library.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "platform/tables/work_areas.h"
#include "toolkit_harness.h"
#include "ui/handler_frame.h"
#include "ui/table_browser.h"

namespace tessaro::ui {
namespace {

// The handlers, on the phone directory's legend: F2 only looks, F6 appends a record, F7
// deletes the highlighted one, F4 says the screen is to end.
void keep(Toolkit& tk);
void append(Toolkit& tk);
void remove(Toolkit& tk);
void leave(Toolkit& tk);
const std::array<ListHandler, 4> kHandlers{
    {{"DIAL", keep}, {"D_F6_KEY", append}, {"D_F7_KEY", remove}, {"D_F4_KEY", leave}}};
ListScreen g_screen{legend::kPhone, kHandlers, ReopenAt::KeptPlace};

// What the frame had done while a handler ran.
struct During {
    bool keys_bound = true;
    std::uint8_t item_attr = 0;
};
During g_during;

void look_during(Toolkit& tk) {
    g_during.keys_bound = false;
    for (int code : {key::kF2, key::kF4, key::kF6, key::kF7}) g_during.keys_bound |= tk.runtime.keyboard().bound(code);
    g_during.item_attr = tk.runtime.machine().video.attr_at(0, 9);
}

void keep(Toolkit& tk) {
    HandlerFrame frame(tk, g_screen, "DIAL");
    look_during(tk);
}

void append(Toolkit& tk) {
    HandlerFrame frame(tk, g_screen, "D_F6_KEY");
    platform::WorkAreas& t = tk.runtime.tables();
    t.append_blank();
    t.replace("NAME", platform::Value("New"));
    frame.reopen_at(t.recno());
}

void remove(Toolkit& tk) {
    HandlerFrame frame(tk, g_screen, "D_F7_KEY");
    platform::WorkAreas& t = tk.runtime.tables();
    const long record = t.recno();
    t.delete_record();
    t.pack();
    frame.reopen_at(std::min(record, t.reccount()));
}

void leave(Toolkit& tk) {
    HandlerFrame frame(tk, g_screen, "D_F4_KEY");
    frame.leave();
}

class ListLoopTest : public testing::ToolkitTest {
protected:
    void SetUp() override {
        make_table();
        define_list_procedures(*tk_, g_screen);
        g_during = During{};
    }
    // The entries A, B, C... (`entries` of them).
    void make_table(int entries = 6) {
        auto& t = runtime_->tables();
        t.close();
        t.create("LIST", {{"NAME", 'C', 10, 0, 0}});
        t.use("LIST");
        for (int i = 0; i < entries; ++i) {
            t.append_blank();
            t.replace("NAME", platform::Value(std::string(1, static_cast<char>('A' + i))));
        }
        t.go_top();
    }
    // Runs the list until Esc; the number of times `after` was asked.
    int run() {
        int asked = 0;
        run_list(
            *tk_, g_screen, [this] { return MX_DBFVIEW(*tk_, win_, &headings_, &expressions_); },
            [&](int) {
                ++asked;
                return runtime_->keyboard().lastkey() == key::kEsc ? ListOutcome::Next::Leave
                                                                  : ListOutcome::Next::Reopen;
            });
        return asked;
    }
    // The three data lines as the list shows them now, the highlighted one in brackets.
    void look(std::string& out) {
        nothing(4);
        step([this, &out](pc::Machine&) {
            out.clear();
            const std::uint8_t bar = runtime_->screen().enhanced();
            for (int i = 1; i <= 3; ++i) {
                std::string name = row_text(win_.top + 1 + i, win_.left + 1, 3);
                while (!name.empty() && name.back() == ' ') name.pop_back();
                if (name.empty()) name = "-";
                out += attr(win_.top + 1 + i, win_.left + 1) == bar ? "[" + name + "]" : name;
                if (i < 3) out += " ";
            }
        });
    }

    Rect win_{6, 15, 12, 62};  // 3 data lines, rows 8..10
    std::vector<std::string> headings_{"Name"};
    std::vector<std::string> expressions_{"name"};
};

TEST_F(ListLoopTest, TheFrameHighlightsItsItemKeepsTheKeysFromStartingAnotherAndEndsTheBrowser) {
    std::string after;
    key("F2");
    look(after);
    key("Esc");
    EXPECT_EQ(run(), 1);  // asked only about the Esc at the end
    EXPECT_FALSE(g_during.keys_bound);
    EXPECT_EQ(g_during.item_attr, 0x70);  // ENHANC, n/w
    EXPECT_EQ(attr(0, 9), 0x47);          // STATUS again, w/r
    EXPECT_EQ(after, "[A] B C");
    // Outside the loop the screen's keys are as they were: unbound.
    for (int code : {key::kF2, key::kF4, key::kF6, key::kF7}) EXPECT_FALSE(runtime_->keyboard().bound(code)) << code;
}

TEST_F(ListLoopTest, TheListOpensAgainWhereItWas) {
    struct Case {
        std::vector<std::string> moves;
        const char* handler;
        const char* shown;
        long records;
        int entries = 6;  // in the table at the start
    };
    const Case cases[] = {
        // Nothing changed: the window and its highlight as they were.
        {{"Down", "Down"}, "F2", "A B [C]", 6},
        {{"Down", "Down", "Down", "Down"}, "F2", "C D [E]", 6},
        // An entry added past the window: the window ends on it.
        {{}, "F6", "E F [New]", 7},
        {{"Down"}, "F6", "E F [New]", 7},
        // Deleted: the entry after it in its place; after the last, the one before it, on the
        // last line of a window still full.
        {{"Down"}, "F7", "A [C] D", 5},
        {{"Ctrl-End"}, "F7", "C D [E]", 5},
        {{"Down", "Down", "Down"}, "F7", "B C [E]", 5},
        // A window that would show blank lines below while entries lie above it shows as many
        // entries as it can.
        {{"Alt-G", "6", "Enter"}, "F2", "D E [F]", 6},
        {{"Alt-G", "5", "Enter"}, "F7", "C D [F]", 5},
        {{"Alt-G", "5", "Enter", "Down"}, "F2", "D E [F]", 6},
        // Too few entries to fill it: they all show, from the first.
        {{"Down"}, "F7", "[A] - -", 1, 2},
        {{"Down"}, "F2", "A [B] -", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.handler) + " after " + std::to_string(c.moves.size()) + " moves");
        make_table(c.entries);
        std::string shown;
        keys(c.moves);
        key(c.handler);
        look(shown);
        key("Esc");
        run();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(runtime_->tables().reccount(), c.records);
    }
}

TEST_F(ListLoopTest, FirstLineShowsTheRecordOnTheBrowsersFirstLine) {
    g_screen.reopen_at = ReopenAt::FirstLine;
    std::string shown;
    keys({"Down", "Down"});
    key("F2");
    look(shown);
    key("Esc");
    run();
    g_screen.reopen_at = ReopenAt::KeptPlace;
    EXPECT_EQ(shown, "[C] D E");
}

TEST_F(ListLoopTest, AHandlerThatLeavesEndsTheScreenOnceTheBrowserHasEnded) {
    key("F4");
    EXPECT_EQ(run(), 0);  // never asked: the handler said to leave
    EXPECT_EQ(runtime_->keyboard().lastkey(), key::kEsc);
}

TEST_F(ListLoopTest, AHandlerCalledWithNoLoopRunningStillEndsTheBrowserItRunsIn) {
    keep(*tk_);
    EXPECT_EQ(runtime_->keyboard().nextkey(), key::kEsc);
}

}  // namespace
}  // namespace tessaro::ui
