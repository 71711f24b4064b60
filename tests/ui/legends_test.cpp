// The key legends: each screen's row-0 line as the screens write it, built from the one table
// the hot spots and the openers also read.
#include <gtest/gtest.h>

#include <string>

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
        {legend::kNone, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(legend_text(c.legend, c.width), c.text) << c.legend;
}

TEST(Legends, HotSpotsCoverTheirItemsExactly) {
    // Every spot of a legend spans its item's text in the legend line, no more, no less.
    for (int which : {legend::kMainMenu, legend::kMaintenance, legend::kPhone, legend::kTree}) {
        const std::string line = legend_text(which);
        for (const HotSpot& spot : browser_hot_spots(false, which)) {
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
    // While the help shows, its Esc sits under "ESC=Exit" and "F1=Help" does nothing.
    const auto spots = browser_hot_spots(true, legend::kNone);
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0].first_col, 71);
    EXPECT_EQ(spots[0].last_col, 78);
    EXPECT_EQ(spots[0].stuff_key, key::kEsc);
    EXPECT_TRUE(spots[0].rewrite.empty());
}

TEST(Legends, OpenersFindTheirItem) {
    auto item = legend_item(legend::kMainMenu, "F8_KEY");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "F8=Maintenance");
    EXPECT_EQ(item->column, 17);
    EXPECT_EQ(item->last_column(), 30);
    EXPECT_FALSE(legend_item(legend::kMainMenu, "M_F4_KEY"));
}

}  // namespace
}  // namespace tessaro::ui
