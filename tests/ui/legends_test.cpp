// The key legends: each screen's row-0 line as the screens write it, built from the one table
// the hot spots and the openers also read.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "toolkit_harness.h"
#include "ui/hot_spots.h"
#include "ui/legends.h"

namespace tessaro::ui {
namespace {

TEST(Legends, LinesAreTheScreensOwnTexts) {
    struct Case {
        int legend;
        int width;
        const char* text;
    };
    const Case cases[] = {
        {legend::kMainMenu, 80,
         "F1=Help  F2=DOS  F8=Maintenance  F9=Directory  F10=Utility  Enter=Run  ESC=Exit "},
        {legend::kMaintenance, 0,
         "F1=Help  F4=Edit  F5=Company Name  F6=Add  F7=Delete  F10=Password  ESC=Exit"},
        {legend::kPhone, 0, "F1=Help  F2=Dial Phone  F4=Edit  F6=Add  F7=Delete  ESC=Exit"},
        {legend::kTree, 0, "F1=Help  Enter=Directory  ESC=Exit"},
        {legend::kDirectory, 0, "F1=Help  F3=Sort  F5=Mask  Enter=View File  ESC=Exit"},
        {legend::kColours, 0, "F1=Help  F3=Palette  ESC=Exit"},
        {legend::kAppointments, 0, "F1=Help  F2=Print  F6=Delete"},
        {legend::kNone, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(legend_text(c.legend, c.width), c.text) << c.legend;
}

TEST(Legends, HotSpotsCoverTheirItemsExactly) {
    // Every spot of a legend spans its item's text in the legend line, no more, no less.
    for (int which : {legend::kMainMenu, legend::kMaintenance, legend::kPhone, legend::kTree}) {
        const std::string line = legend_text(which);
        for (const HotSpot& spot : browser_hot_spots(false, which, which)) {
            const std::string word = line.substr(static_cast<std::size_t>(spot.first_col),
                                                 static_cast<std::size_t>(spot.last_col - spot.first_col + 1));
            EXPECT_EQ(word.find("  "), std::string::npos) << which << ": " << word;
            EXPECT_NE(line[static_cast<std::size_t>(spot.first_col)], ' ') << which;
            const auto after = static_cast<std::size_t>(spot.last_col + 1);
            EXPECT_TRUE(after >= line.size() || line[after] == ' ') << which << ": " << word;
        }
    }
}

TEST(Legends, TheHelpTakesOverRowZero) {
    // While the help shows, its Esc sits under the "ESC=Exit" of the legend it covers (at 71
    // to 78 where that legend has none) and "F1=Help" does nothing.
    struct Case {
        int on_row0;
        int first, last;
    };
    const Case cases[] = {
        {legend::kMainMenu, 71, 78},  {legend::kMaintenance, 68, 75}, {legend::kPhone, 52, 59},
        {legend::kTree, 26, 33},      {legend::kDirectory, 44, 51},   {legend::kColours, 21, 28},
        {legend::kAppointments, 71, 78}, {legend::kNone, 71, 78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on_row0);
        const std::string line = legend_text(c.on_row0);
        if (const std::size_t at = line.find("ESC=Exit"); at != std::string::npos) {
            EXPECT_EQ(static_cast<std::size_t>(c.first), at);
        }
        const auto spots = browser_hot_spots(true, legend::kNone, c.on_row0);
        ASSERT_EQ(spots.size(), 1u);
        EXPECT_EQ(spots[0].first_col, c.first);
        EXPECT_EQ(spots[0].last_col, c.last);
        EXPECT_EQ(spots[0].stuff_key, key::kEsc);
        EXPECT_TRUE(spots[0].rewrite.empty());
    }
}

TEST(Legends, OpenersFindTheirItem) {
    auto item = legend_item(legend::kMainMenu, "F8_KEY");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "F8=Maintenance");
    EXPECT_EQ(item->column, 17);
    EXPECT_EQ(item->last_column(), 30);
    EXPECT_FALSE(legend_item(legend::kMainMenu, "M_F4_KEY"));
}

constexpr int kLegends[] = {legend::kMainMenu, legend::kMaintenance, legend::kPhone, legend::kTree,
                            legend::kDirectory, legend::kColours, legend::kAppointments};

TEST(Legends, EveryItemsKeyIsTheKeyItsTextNames) {
    // The text before "=" names the key; the code is the run time's code of that key.
    const std::map<std::string, int> codes{
        {"F1", key::kF1}, {"F2", key::kF2}, {"F3", key::kF3},   {"F4", key::kF4},
        {"F5", key::kF5}, {"F6", key::kF6}, {"F7", key::kF7},   {"F8", key::kF8},
        {"F9", key::kF9}, {"F10", key::kF10}, {"Enter", key::kEnter}, {"ESC", key::kEsc}};
    for (int which : kLegends) {
        std::set<int> seen;
        for (const LegendItem& item : legend_items(which)) {
            const std::string text(item.text);
            const std::string name = text.substr(0, text.find('='));
            ASSERT_TRUE(codes.count(name)) << which << ": " << text;
            EXPECT_EQ(item.key, codes.at(name)) << which << ": " << text;
            EXPECT_TRUE(seen.insert(item.key).second) << which << ": two items of " << name;
            // A key the list window does not handle itself has a procedure to run.
            if (item.key != key::kEnter && item.key != key::kEsc) {
                EXPECT_FALSE(item.procedure.empty()) << text;
            }
        }
    }
}

TEST(Legends, AClickDoesWhatTheItemsKeyDoes) {
    for (int which : {legend::kMainMenu, legend::kMaintenance, legend::kPhone, legend::kTree}) {
        const auto spots = browser_hot_spots(false, which, which);
        for (const LegendItem& item : legend_items(which)) {
            const HotSpot* spot = nullptr;
            for (const HotSpot& s : spots)
                if (s.first_col == item.column) spot = &s;
            ASSERT_NE(spot, nullptr) << item.text;
            EXPECT_EQ(spot->procedure, item.procedure) << item.text;
            EXPECT_EQ(spot->stuff_key, item.procedure.empty() ? item.key : 0) << item.text;
        }
    }
}

using LegendRowTest = testing::ToolkitTest;

TEST_F(LegendRowTest, WhatRowZeroShowsIsRecordedForTheScreensLifetime) {
    // The main menu's line, then a screen over it with its own legend, and one over that with
    // a text of its own: each screen's record holds while it shows and goes with it.
    runtime_->screen().say(0, 0, std::string(80, 'x'));
    write_legend(*tk_, legend::kMainMenu, 80);
    EXPECT_EQ(row_text(0, 0, 80), legend_text(legend::kMainMenu, 80));
    EXPECT_EQ(tk_->legend_on_row0, legend::kMainMenu);
    {
        Row0Scope phone(*tk_);
        write_legend(*tk_, legend::kPhone);
        EXPECT_EQ(row_text(0, 0, 80), legend_text(legend::kPhone, 80));  // the rest cleared
        EXPECT_EQ(tk_->legend_on_row0, legend::kPhone);
        {
            Row0Scope own(*tk_);
            write_row0_text(*tk_, "Working");
            EXPECT_EQ(row_text(0, 0, 80), "Working" + std::string(73, ' '));
            EXPECT_EQ(tk_->legend_on_row0, legend::kNone);
        }
        EXPECT_EQ(tk_->legend_on_row0, legend::kPhone);
    }
    EXPECT_EQ(tk_->legend_on_row0, legend::kMainMenu);
}

class LegendKeysTest : public testing::ToolkitTest {
protected:
    platform::Keyboard& kb() { return runtime_->keyboard(); }
    void define_all(int which) {
        for (const LegendItem& item : legend_items(which))
            if (!item.procedure.empty())
                runtime_->procedures().define(item.procedure, [](std::span<const platform::Value>) {
                    return platform::Value();
                });
    }
};

TEST_F(LegendKeysTest, AScreenBindsItsItemsKeysForTheScopeAndPutsBackWhatWasThere) {
    for (int which : kLegends) {
        SCOPED_TRACE(which);
        define_all(which);
        kb().set_key(key::kF1, "HELPTXT");
        kb().set_key(key::kF6, "OLD");  // bound by another screen before this one
        {
            LegendKeys keys(*runtime_, which);
            for (const LegendItem& item : legend_items(which)) {
                if (item.bound_by_screen()) {
                    EXPECT_EQ(kb().key_procedure(item.key), item.procedure) << item.text;
                }
            }
            // The help key stays as start-up bound it; Enter and Esc are the list's own.
            EXPECT_EQ(kb().key_procedure(key::kF1), "HELPTXT");
            EXPECT_FALSE(kb().bound(key::kEnter));
            EXPECT_FALSE(kb().bound(key::kEsc));
            {
                // A handler's frame: none of the screen's keys starts another handler.
                LegendKeys unbound(*runtime_, which, false);
                for (const LegendItem& item : legend_items(which)) {
                    if (item.bound_by_screen()) {
                        EXPECT_FALSE(kb().bound(item.key)) << item.text;
                    }
                }
                EXPECT_EQ(kb().key_procedure(key::kF1), "HELPTXT");
            }
            for (const LegendItem& item : legend_items(which)) {
                if (item.bound_by_screen()) {
                    EXPECT_EQ(kb().key_procedure(item.key), item.procedure) << item.text;
                }
            }
        }
        EXPECT_EQ(kb().key_procedure(key::kF6), "OLD");
        EXPECT_EQ(kb().key_procedure(key::kF1), "HELPTXT");
        for (const LegendItem& item : legend_items(which)) {
            if (item.bound_by_screen() && item.key != key::kF6) {
                EXPECT_FALSE(kb().bound(item.key)) << item.text;
            }
        }
        kb().clear_key(key::kF6);
    }
}

TEST_F(LegendKeysTest, AnItemWhoseProcedureIsNotDefinedGetsNoKey) {
    // The main menu's openers whose screens are not built leave their keys alone.
    runtime_->procedures().define("F8_KEY", [](std::span<const platform::Value>) { return platform::Value(); });
    LegendKeys keys(*runtime_, legend::kMainMenu);
    EXPECT_EQ(kb().key_procedure(key::kF8), "F8_KEY");
    for (int code : {key::kF2, key::kF9, key::kF10}) EXPECT_FALSE(kb().bound(code)) << code;
}

}  // namespace
}  // namespace tessaro::ui
