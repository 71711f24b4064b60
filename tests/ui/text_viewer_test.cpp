#include <gtest/gtest.h>

#include <fstream>

#include "extlib/file_reader.h"
#include "extlib/mouse_functions.h"
#include "platform/io/keyboard.h"
#include "toolkit_harness.h"
#include "ui/text_viewer.h"

namespace tessaro::ui {
namespace {

class TextViewerTest : public testing::ToolkitTest {
protected:
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // Lines "line 1".."line n", LF ends.
    std::string numbered(int n, const std::string& prefix = "line ") {
        std::string s;
        for (int i = 1; i <= n; ++i) s += prefix + std::to_string(i) + "\n";
        return s;
    }
    long slot(int n) { return extlib::M_DATA(*lib_, n); }
    void settle() { nothing(4); }
    std::string line(int i) const { return row_text(win_.top + i, win_.left + 1, 12); }
    std::string status(int n = 14) const { return row_text(win_.bottom - 1, win_.left + 1, n); }
    bool highlighted(int i) const { return attr(win_.top + i, win_.left + 1) == 0x70; }

    Rect win_{4, 4, 12, 60};  // 6 text lines (rows 5..10), separator 11? no: bottom - 2 = 10
};

TEST_F(TextViewerTest, ShortFileShowsEmptyLinesThatCanBeChosen) {
    write("notes.txt", "alpha\nbeta\ngamma\n");
    Rect w = win_;  // 5 lines: rows 5..9, separator 10, status 11
    std::vector<std::string> shown;
    step([&](pc::Machine&) {
        for (int i = 1; i <= 5; ++i) shown.push_back(line(i));
        shown.push_back(status(9));
    });
    keys({"Down", "Down", "Down", "Down", "Enter"});
    EXPECT_EQ(MX_VIEW(*tk_, w, platform::Value("  notes.txt ")), "");
    EXPECT_EQ(slot(slot::kResult), -1);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].substr(0, 5), "alpha");
    EXPECT_EQ(shown[2].substr(0, 5), "gamma");
    EXPECT_EQ(shown[3], std::string(12, ' '));
    EXPECT_EQ(shown[5], "NOTES.TXT");
    EXPECT_EQ(slot(slot::kActiveLine), 5);
    EXPECT_EQ(squeaks(), 0);
}

TEST_F(TextViewerTest, EnterReturnsTheLineWithTabsExpanded) {
    write("t.txt", "one\na\tb\nthree\n");
    Rect w = win_;
    keys({"Down", "Enter"});
    EXPECT_EQ(MX_VIEW(*tk_, w, platform::Value("t.txt")), "a       b");
    EXPECT_EQ(runtime_->keyboard().lastkey(), key::kEnter);
}

TEST_F(TextViewerTest, Utf8LinesAreShownThroughCodePage437) {
    write("u.txt", "caf\xC3\xA9 \xC3\xB1 \xE2\x82\xAC!\n\x82t\xE9\n");
    Rect w = win_;
    std::string first, second;
    step([&](pc::Machine&) {
        first = row_text(5, 5, 9);
        second = row_text(6, 5, 3);
    });
    key("Enter");
    EXPECT_EQ(MX_VIEW(*tk_, w, platform::Value("u.txt")), "caf\xC3\xA9 \xC3\xB1 \xE2\x82\xAC!");
    EXPECT_EQ(first, "caf\x82 \xA4 ?!");
    EXPECT_EQ(second, "\x82t\xE9");  // not UTF-8: code page 437 as it stands
}

TEST_F(TextViewerTest, TheTitleTakesTheStatusLineAsFarAsItReaches) {
    // win_ has 55 text columns: 44 left of the control strip, the first 15 the title's own.
    const std::string long_name = "document number 10 with a long name.txt";  // 39
    const std::string longer(60, 'n');
    for (const std::string& name :
         {std::string("notes.txt"), long_name, std::string("caf\xC3\xA9.txt"), longer})
        write(name, "text\n");
    const std::string title_part = "\xB3" + std::string(28, ' ');
    const std::string strip = "\xFF";
    struct Case {
        std::string source;
        std::string status;  // 45 columns: up to the control strip and its first cell
    } cases[] = {
        {"notes.txt", "NOTES.TXT      " + title_part + strip},  // short: the title part stays
        {long_name, "DOCUMENT NUMBER 10 WITH A LONG NAME.TXT     " + strip},
        {".\\" + long_name, "DOCUMENT NUMBER 10 WITH A LONG NAME.TXT     " + strip},
        {"caf\xC3\xA9.txt", "CAF\x82.TXT       " + title_part + strip},  // as CP437 shows it
        {longer, std::string(44, 'N') + strip},                          // cut at the strip
    };
    for (const Case& c : cases) {
        Rect w = win_;
        std::string seen;
        step([&](pc::Machine&) { seen = status(45); });
        key("Esc");
        MX_VIEW(*tk_, w, platform::Value(c.source));
        EXPECT_EQ(seen, c.status) << c.source;
    }
}

TEST_F(TextViewerTest, RefusalsBeforeAnythingIsDrawn) {
    Rect w = win_;
    EXPECT_EQ(MX_VIEW(*tk_, w, platform::Value("missing.txt")), "");
    EXPECT_EQ(slot(slot::kResult), -7);
    write("t.txt", "x\n");
    Rect outside{4, 70, 12, 85};
    EXPECT_EQ(MX_VIEW(*tk_, outside, platform::Value("t.txt")), "");
    EXPECT_EQ(slot(slot::kResult), -6);
    EXPECT_EQ(ch(4, 4), ' ');
}

TEST_F(TextViewerTest, CtrlEndShowsTheLastLinesAndCtrlHomeTheFirst) {
    write("long.txt", numbered(40));
    Rect w = win_;
    std::vector<std::string> firsts;
    bool last_lit = false;
    key("Ctrl-End");
    settle();
    step([&](pc::Machine&) {
        firsts.push_back(line(1));
        firsts.push_back(line(5));
        last_lit = highlighted(5);
    });
    key("Ctrl-Home");
    settle();
    step([&](pc::Machine&) { firsts.push_back(line(1)); });
    key("Esc");
    EXPECT_EQ(MX_VIEW(*tk_, w, platform::Value("long.txt")), "");
    EXPECT_EQ(firsts[0].substr(0, 7), "line 36");
    EXPECT_EQ(firsts[1].substr(0, 7), "line 40");
    EXPECT_TRUE(last_lit);
    EXPECT_EQ(firsts[2].substr(0, 7), "line 1 ");
    EXPECT_EQ(slot(slot::kResult), 0);
}

TEST_F(TextViewerTest, PagesAndLineScrolls) {
    write("long.txt", numbered(12));
    Rect w = win_;
    std::vector<std::string> seen;
    auto look = [&] {
        settle();
        step([&](pc::Machine&) { seen.push_back(line(1).substr(0, 7) + "|" + status(8)); });
    };
    key("PgUp");  // at the start: refused, the title back at once
    look();
    key("PgDn");
    look();
    key("PgDn");  // lines 11, 12 and empty ones
    look();
    key("PgDn");  // the end: refused
    look();
    key("PgUp");
    look();
    keys({"Up", "Up", "Up", "Up", "Up", "Up"});  // back line by line to the start, then refused
    look();
    key("Esc");
    EXPECT_EQ(MX_VIEW(*tk_, w, platform::Value("long.txt")), "");
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], "line 1 |LONG.TXT");
    EXPECT_EQ(seen[1], "line 6 |LONG.TXT");
    EXPECT_EQ(seen[2], "line 11|LONG.TXT");
    EXPECT_EQ(seen[3], "line 11|LONG.TXT");
    EXPECT_EQ(seen[4], "line 6 |LONG.TXT");
    EXPECT_EQ(seen[5], "line 1 |LONG.TXT");
    EXPECT_EQ(squeaks(), 3);
}

TEST_F(TextViewerTest, SidewaysInStepsOfEightUpToTheLongestLine) {
    write("wide.txt", "short\n" + std::string(20, 'x') + "0123456789\n");  // 30 characters
    Rect w = win_;
    std::vector<std::string> seen;
    auto look = [&] {
        settle();
        step([&](pc::Machine&) { seen.push_back(row_text(6, 5, 4)); });
    };
    // Each step pauses a tick (a key typed meanwhile is dropped), so the keys come apart.
    auto press = [&](const char* k, int times) {
        for (int i = 0; i < times; ++i) {
            key(k);
            settle();
        }
    };
    press("Right", 1);
    look();
    press("Right", 3);  // 17, 25, then 33 (25 < 30)
    look();
    press("Right", 1);  // 33 >= 30: refused
    press("Left", 5);   // back to 1, the last refused
    look();
    key("Esc");
    MX_VIEW(*tk_, w, platform::Value("wide.txt"));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "xxxx");         // from column 9
    EXPECT_EQ(seen[1], "    ");         // from column 33: past the text
    EXPECT_EQ(seen[2], "xxxx");
    EXPECT_EQ(row_text(5, 5, 5), "short");
    EXPECT_EQ(squeaks(), 2);
}

TEST_F(TextViewerTest, SearchIgnoresCaseAndSearchAgainFindsTheNext) {
    write("doc.txt", numbered(8) + "The WIDGET here\n" + numbered(3, "more ") +
                         "another Widget\n" + numbered(3, "tail "));
    Rect w = win_;
    std::vector<std::string> seen;
    key("Alt-S");
    type("widget");
    key("Enter");
    settle();
    step([&](pc::Machine&) { seen.push_back(line(1)); });
    key("Alt-A");
    settle();
    step([&](pc::Machine&) { seen.push_back(line(1)); });
    key("Alt-A");  // no third one
    std::string message;
    step([&](pc::Machine&) { message = status(); });
    key("x");  // ends the message's wait; consumed
    key("Enter");
    EXPECT_EQ(MX_VIEW(*tk_, w, platform::Value("doc.txt")), "another Widget");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "The WIDGET h");
    EXPECT_EQ(seen[1], "another Widg");
    EXPECT_EQ(message, "Not Found.... ");
    EXPECT_EQ(squeaks(), 1);
}

TEST_F(TextViewerTest, SearchAgainBeforeAnySearchFindsNothing) {
    write("doc.txt", numbered(3));
    Rect w = win_;
    key("Alt-A");
    std::string message;
    step([&](pc::Machine&) { message = status(); });
    key("Esc");  // consumed by the message's wait
    key("Esc");
    MX_VIEW(*tk_, w, platform::Value("doc.txt"));
    EXPECT_EQ(message, "Not Found.... ");
    EXPECT_EQ(squeaks(), 1);
}

TEST_F(TextViewerTest, AHandleStartsWhereItStandsAndStaysOpen) {
    write("h.txt", numbered(10));
    long h = extlib::FOPEN(*lib_, "h.txt");
    ASSERT_GE(h, 0);
    extlib::FSEEK(*lib_, h, 14);  // "line 3"
    Rect w = win_;
    std::string first, title;
    step([&](pc::Machine&) {
        first = line(1);
        title = status(9);
    });
    key("Enter");
    EXPECT_EQ(MX_VIEW(*tk_, w, platform::Value(static_cast<int>(h))), "line 3");
    EXPECT_EQ(title, "SIZE: 71 ");
    EXPECT_EQ(first.substr(0, 6), "line 3");
    EXPECT_EQ(slot(slot::kPosition), 14);
    EXPECT_GE(extlib::FTELL(*lib_, h), 0);  // still open
    EXPECT_TRUE(extlib::FCLOSE(*lib_, h));
}

TEST_F(TextViewerTest, GrowingAtTheEndPullsTheFirstLineInAtTheTop) {
    write("six.txt", numbered(6));
    Rect w = win_;  // 5 lines
    key("Down");  // scroll... no: highlight line 2
    key("PgDn");  // lines 6 and empty below
    key("PgUp");  // lines 1..5 again
    nothing(4);
    keys({"Down", "Down", "Down", "Down", "Down"});  // scroll one: lines 2..6
    step([](pc::Machine& m) { m.keyboard.set_shift_state(pc::shift::kLeftShift); });
    key("Shift-Down");
    shift_state(0);
    std::string top_line;
    settle();
    step([&](pc::Machine&) { top_line = line(1); });
    key("Enter");
    EXPECT_EQ(MX_VIEW(*tk_, w, platform::Value("six.txt")), "line 6");
    EXPECT_EQ(top_line.substr(0, 7), "line 1 ");
    EXPECT_EQ(w.bottom, 13);
    EXPECT_EQ(slot(slot::kMoved), 1);
}

TEST_F(TextViewerTest, MinimumSizeIsNotAMove) {
    write("t.txt", numbered(3));
    Rect w{5, 30, 7, 34};
    key("Esc");
    MX_VIEW(*tk_, w, platform::Value("t.txt"));
    EXPECT_EQ(slot(slot::kLastLeft), 26);  // 11 text columns, widened on both sides
    EXPECT_EQ(slot(slot::kLastRight), 38);
    EXPECT_EQ(slot(slot::kLastTop), 4);
    EXPECT_EQ(slot(slot::kLastBottom), 9);
    EXPECT_EQ(slot(slot::kMoved), 0);
    EXPECT_EQ(w, (Rect{5, 30, 7, 34}));
}

}  // namespace
}  // namespace tessaro::ui

namespace tessaro::ui {
namespace {

// A file past 2 GB (sparse, so the test costs no disk): moving up from its end lands on the
// lines just before it, not on whatever a 32-bit offset would wrap to.
TEST_F(TextViewerTest, LinesPastTwoGigabytesAreReachedFromTheEnd) {
    const auto path = dir_ / "big.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "first\n";
    }
    const std::uintmax_t tail_at = 3ull << 30;  // 3 GB
    std::filesystem::resize_file(path, tail_at);
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << "\n" << numbered(20, "tail ");
    }
    Rect w = win_;
    keys({"Ctrl-End", "PgUp", "PgUp", "Enter"});
    EXPECT_EQ(MX_VIEW(*tk_, w, platform::Value("big.txt")), "tail 10");
}

}  // namespace
}  // namespace tessaro::ui
