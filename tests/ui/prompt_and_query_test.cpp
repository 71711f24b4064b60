#include <gtest/gtest.h>

#include "extlib/mouse_functions.h"
#include "platform/io/field_input.h"
#include "platform/io/keyboard.h"
#include "platform/tables/password_hash.h"
#include "platform/tables/work_areas.h"
#include "toolkit_harness.h"
#include "ui/first_entry_form.h"
#include "ui/prompt_bar.h"
#include "ui/query_box.h"

namespace tessaro::ui {
namespace {

class PromptTest : public testing::ToolkitTest {
protected:
    int prompt(bool exceptions, int initial = 1) {
        std::vector<int> rows, cols;
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            rows.push_back(5 + static_cast<int>(i));
            cols.push_back(10);
        }
        return M_PROMPT(*tk_, exceptions, initial, rows, cols, texts_);
    }
    bool lit(int i) const { return attr(4 + i, 10) == 0x70; }
    std::vector<std::string> texts_{"Alpha", "Beta", "Gamma"};
};

TEST_F(PromptTest, KeysAndHotLetters) {
    struct Case {
        std::vector<std::string> texts;
        std::vector<std::string> keys;
        bool exceptions;
        int result;
    } cases[] = {
        {{"1. One", "2. Two", "3. Three", "4. Four", "5. Five", "6. Six", "7. Seven", "8. Eight",
          "9. Nine", "0. Ten"}, {"0"}, false, 10},
        {{"Apple", "Avocado", "Banana"}, {"a"}, false, 1},  // the first of two
        {{"Apple", "  Zed", "Banana"}, {"z"}, false, 2},    // first non-blank character
        {{"Apple", "Zed"}, {"q", "Enter"}, false, 1},        // no such letter: ignored
        {{"Alpha", "Beta", "Gamma"}, {"Up", "Enter"}, false, 3},
        {{"Alpha", "Beta", "Gamma"}, {"End", "Down", "PgDn"}, false, 1},
        {{"Alpha", "Beta", "Gamma"}, {"Right", "Right", "Left", "PgUp"}, false, 2},
        {{"Alpha", "Beta", "Gamma"}, {"Left"}, true, prompt_result::kLeft},
        {{"Alpha", "Beta", "Gamma"}, {"Right"}, true, prompt_result::kRight},
        {{"Alpha", "Beta", "Gamma"}, {"Down", "Esc"}, false, 0},
    };
    for (const auto& c : cases) {
        texts_ = c.texts;
        keys(c.keys);
        EXPECT_EQ(prompt(c.exceptions), c.result) << c.keys.front();
    }
}

TEST_F(PromptTest, LeftOnTheFirstHighlightsTheLastBeforeLeaving) {
    key("Left");
    EXPECT_EQ(prompt(true), -2);
    EXPECT_TRUE(lit(3));
    EXPECT_FALSE(lit(1));
}

TEST_F(PromptTest, MouseFollowsAndChooses) {
    bool followed = false;
    mouse_to(6, 12);  // "Beta"
    step([&](pc::Machine&) { followed = lit(2); });
    click(7, 11);
    EXPECT_EQ(prompt(false), 3);
    EXPECT_TRUE(followed);
}

// A pointer resting over a prompt (where the driver put it before the mouse was touched)
// leaves the highlight to the keys.
TEST_F(PromptTest, APointerRestingOverAPromptLeavesTheHighlightToTheKeys) {
    machine_->mouse.move_to_cell(5, 11);  // over "Alpha", before the bar is up
    key("Down");
    nothing(3);
    key("Enter");
    EXPECT_EQ(prompt(false), 2);
}

TEST_F(PromptTest, AClickElsewhereLeavesOnlyWithExceptions) {
    click(20, 40);
    key("Enter");
    EXPECT_EQ(prompt(false, 2), 2);
    click(20, 40);
    EXPECT_EQ(prompt(true, 2), prompt_result::kClickElsewhere);
    EXPECT_EQ(runtime_->keyboard().lastkey(), key::kEsc);
}

TEST_F(PromptTest, MessagesFollowTheHighlight) {
    std::string first, second;
    step([&](pc::Machine&) { first = row_text(23, 0, 80); });
    key("Down");
    step([&](pc::Machine&) { second = row_text(23, 0, 80); });
    key("Esc");
    M_PROMPT(*tk_, false, 1, {5, 6}, {10, 10}, {"One", "Two"}, std::nullopt,
             PromptMessages{{"first message", "second"}, 23});
    EXPECT_EQ(first.substr(33, 13), "first message");
    EXPECT_EQ(first.find_first_not_of(' '), 33u);
    EXPECT_EQ(second.substr(37, 6), "second");
}

TEST(QueryGeometry, CentredBoxAndButtons) {
    struct Case {
        std::string question;
        int left, right;
        std::size_t shown;
    } cases[] = {
        {"abc", 29, 51, 16},
        {"Are you sure you want to exit?", 22, 58, 30},
        {std::string(75, 'x'), 2, 78, 70},
    };
    for (const auto& c : cases) {
        QueryGeometry g = query_geometry(c.question, 25, 80);
        EXPECT_EQ(g.box.left, c.left) << c.question;
        EXPECT_EQ(g.box.right, c.right) << c.question;
        EXPECT_EQ(g.text.size(), c.shown);
        EXPECT_EQ(g.box.top, 10);
        EXPECT_EQ(g.box.bottom, 16);
        EXPECT_EQ(g.yes, (Rect{13, 30, 15, 36}));
        EXPECT_EQ(g.no, (Rect{13, 44, 15, 50}));
        EXPECT_EQ(g.yes_col, 31);
        EXPECT_EQ(g.no_col, 45);
    }
    EXPECT_EQ(query_geometry("abc", 25, 80).text, "      abc       ");
    EXPECT_EQ(query_geometry("abc", 50, 80).box.top, 23);
}

// The query box waits for the left button's release twice, each wait polling (and
// dropping) a key: keys typed before it is up are not taken as the answer.
class QueryTest : public testing::ToolkitTest {
public:
    void opening() { nothing(2); }
};

TEST_F(QueryTest, Answers) {
    struct Case {
        std::function<void(QueryTest&)> script;
        bool answer;
        int lastkey;
    } cases[] = {
        {[](QueryTest& t) { t.key("Enter"); }, true, key::kEnter},
        {[](QueryTest& t) { t.key("y"); }, true, 'y'},
        {[](QueryTest& t) { t.key("N"); }, false, 'N'},
        {[](QueryTest& t) { t.key("Esc"); }, false, key::kEsc},
        {[](QueryTest& t) { t.keys({"Right", "Enter"}); }, false, key::kEnter},
        {[](QueryTest& t) { t.keys({"Down", "Home", "PgDn"}); }, true, key::kPgDn},
        {[](QueryTest& t) { t.click(14, 47); }, false, 'N'},
        {[](QueryTest& t) { t.click(14, 32); }, true, 'Y'},
        {[](QueryTest& t) { t.mouse_to(13, 45); t.key("Enter"); }, false, key::kEnter},
        {[](QueryTest& t) { t.click(2, 2); t.key("Enter"); }, true, key::kEnter},  // outside: ignored
    };
    int i = 0;
    for (const auto& c : cases) {
        machine_->mouse.move_to_cell(24, 0);
        opening();
        c.script(*this);
        EXPECT_EQ(M_QUERY(*tk_, "Are you sure you want to exit?"), c.answer) << i;
        EXPECT_EQ(runtime_->keyboard().lastkey(), c.lastkey) << i;
        ++i;
    }
}

TEST_F(QueryTest, DrawsTheBoxAndLeavesItUnlessSlot22) {
    std::string yes_attr;
    opening();
    step([&](pc::Machine&) {
        yes_attr = std::to_string(attr(14, 31)) + "/" + std::to_string(attr(14, 45));
    });
    key("Esc");
    M_QUERY(*tk_, "abc");
    EXPECT_EQ(yes_attr, std::to_string(0x70) + "/" + std::to_string(0x07));
    EXPECT_EQ(row_text(11, 33, 16), "      abc       ");
    EXPECT_EQ(row_text(14, 31, 5), " Yes ");
    EXPECT_EQ(row_text(14, 45, 5), " No  ");
    EXPECT_EQ(ch(10, 29), 0xD5);

    runtime_->screen().clear();
    extlib::M_DATA(*lib_, slot::kRestoreScreen, 1);
    opening();
    key("Esc");
    M_QUERY(*tk_, "abc");
    EXPECT_EQ(row_text(11, 33, 16), std::string(16, ' '));
    EXPECT_EQ(ch(10, 29), ' ');
}

TEST_F(QueryTest, KeysTypedBeforeTheBoxIsUpAreDropped) {
    key("n");
    nothing();
    key("Enter");
    EXPECT_TRUE(M_QUERY(*tk_, "Sure?"));
}

TEST_F(QueryTest, AClickOutsideAnswersNoWhenSlot3Allows) {
    extlib::M_DATA(*lib_, slot::kClickOutsideEnds, 1);
    opening();
    click(2, 2);
    EXPECT_FALSE(M_QUERY(*tk_, "Quit?"));
    EXPECT_EQ(runtime_->keyboard().lastkey(), key::kEsc);
}

class FirstEntryTest : public testing::ToolkitTest {
protected:
    void SetUp() override {
        auto& t = runtime_->tables();
        t.create("ZEL01", {{"NAME", 'C', 50, 0, 0}, {"PATH", 'C', 40, 0, 0},
                           {"PROGRAM", 'C', 20, 0, 0}, {"MEMORY", 'N', 4, 0, 0},
                           {"PASSWORD", 'C', 15, 0, 0}});
        t.use("ZEL01");
    }
};

TEST_F(FirstEntryTest, AddsTheEntryWithItsPasswordHashed) {
    std::string notice, legible;
    step([&](pc::Machine&) { notice = row_text(11, 12, 25); });
    key("x");  // any key
    type("Spreadsheet");
    key("Enter");
    type("C:\\CALC");
    key("Enter");
    type("CALC");
    key("Enter");
    key("Enter");  // memory stays 256
    type("secret");
    step([&](pc::Machine&) {
        for (int r = 0; r < 25; ++r) legible += row_text(r, 0, 80) + "\n";
    });
    key("Enter");
    NO_RECS(*tk_);
    EXPECT_EQ(notice, "No Menu Options installed");
    EXPECT_EQ(legible.find("SECRET"), std::string::npos);
    EXPECT_EQ(legible.find("secret"), std::string::npos);
    EXPECT_NE(legible.find("Program Add"), std::string::npos);
    auto& t = runtime_->tables();
    ASSERT_EQ(t.reccount(), 1);
    t.go(1);
    EXPECT_EQ(t.field("NAME")->str().substr(0, 11), "Spreadsheet");
    EXPECT_EQ(t.field("PATH")->str().substr(0, 7), "C:\\CALC");
    EXPECT_EQ(t.field("MEMORY")->num(), 256);
    std::string stored = t.field("PASSWORD")->str();
    EXPECT_TRUE(platform::password_is_hashed(stored));
    EXPECT_TRUE(platform::password_matches(stored, "SECRET"));
}

TEST_F(FirstEntryTest, EscAddsNothingAndABlankPasswordStaysBlank) {
    key("x");
    type("Nothing");
    key("Esc");
    NO_RECS(*tk_);
    EXPECT_EQ(runtime_->tables().reccount(), 0);

    key("x");
    keys({"Enter", "Enter", "Enter", "Enter", "Enter"});
    NO_RECS(*tk_);
    auto& t = runtime_->tables();
    ASSERT_EQ(t.reccount(), 1);
    t.go(1);
    EXPECT_TRUE(platform::password_is_blank(t.field("PASSWORD")->str()));
}

}  // namespace
}  // namespace tessaro::ui
