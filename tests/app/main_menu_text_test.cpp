// The texts of the main menu's status rows and legend.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/main_menu.h"
#include "pc/clock.h"

namespace tessaro::app {
namespace {

TEST(DateText, WeekdayMonthDayAndTheWholeYear) {
    struct Case {
        int year, month, day;
        const char* text;
    };
    const Case cases[] = {
        {1989, 12, 19, "Tuesday  December, 19 1989"},
        {1990, 1, 1, "Monday  January, 1 1990"},
        {1999, 12, 31, "Friday  December, 31 1999"},
        {2000, 1, 1, "Saturday  January, 1 2000"},  // the two-digit form would read 1900
        {2026, 12, 20, "Sunday  December, 20 2026"},
        {2024, 2, 29, "Thursday  February, 29 2024"},
    };
    for (const Case& c : cases) {
        const pc::CivilTime t = pc::to_civil(pc::from_civil(c.year, c.month, c.day, 12, 0, 0));
        EXPECT_EQ(date_text(t), c.text) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(DateText, TheSampleDayEndsAtTheLastColumn) {
    const std::string text = date_text(pc::to_civil(pc::from_civil(1989, 12, 19, 9, 5, 0)));
    EXPECT_EQ(text.size(), 26u);
    EXPECT_EQ(80 - static_cast<int>(text.size()), 54);
}

TEST(DiskFigureText, WholeNumbersWithoutLeadingBlanks) {
    struct Case {
        double bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-1, "-1"},  // a drive error is shown as it comes
        {1457664, "1457664"},
        {9999999999.0, "9999999999"},
        {270553174016.0, "270553174016"},  // wider than the 10-column text: still whole
    };
    for (const Case& c : cases) EXPECT_EQ(disk_figure_text(c.bytes), c.text) << c.bytes;
}

TEST(DiskFiguresRow, FiguresKeepTheirColumnsWhileTheyFitAndArePackedWhenNot) {
    struct Case {
        double size, space;
        int size_col, used_col, available_col;  // where each label starts
        const char* used;                       // the used figure as shown
    };
    const Case cases[] = {
        {1457664, 362496, 3, 28, 53, "1095168"},
        {-1, -1, 3, 28, 53, "0"},  // a drive error shows as it comes
        // 12-digit figures: packed two blanks apart, the last ending at column 79.
        {270553174016.0, 82200858624.0, 1, 26, 52, "188352315392"},
    };
    for (const Case& c : cases) {
        const std::string row = disk_figures_row(c.size, c.space);
        EXPECT_EQ(row.size(), 80u);
        EXPECT_EQ(row.find("Disk Size: "), static_cast<std::size_t>(c.size_col)) << row;
        EXPECT_EQ(row.find("Space Used: "), static_cast<std::size_t>(c.used_col)) << row;
        EXPECT_EQ(row.find("Space Available: "), static_cast<std::size_t>(c.available_col)) << row;
        EXPECT_NE(row.find(std::string("Space Used: ") + c.used + " "), std::string::npos) << row;
    }
    // Packed, the free figure's last digit is in the last column.
    EXPECT_EQ(disk_figures_row(270553174016.0, 82200858624.0).back(), '4');
}

TEST(MainMenuLegend, ItemsSitWhereTheHotSpotsExpectThem) {
    const std::string legend = main_menu_legend();
    ASSERT_EQ(legend.size(), 80u);
    struct Item {
        const char* text;
        std::size_t first;
    };
    const Item items[] = {{"F1=Help", 0},      {"F2=DOS", 9},      {"F8=Maintenance", 17},
                          {"F9=Directory", 33}, {"F10=Utility", 47}, {"Enter=Run", 60},
                          {"ESC=Exit", 71}};
    for (const Item& i : items) EXPECT_EQ(legend.substr(i.first, std::strlen(i.text)), i.text);
}

}  // namespace
}  // namespace tessaro::app
