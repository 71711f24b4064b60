// The video-type choice applied by FONT_SET, and the background BACK_GRD paints.
#include <gtest/gtest.h>

#include "extlib/background.h"
#include "extlib/font_set.h"
#include "extlib/mouse_functions.h"
#include "extlib/screen_functions.h"
#include "extlib/shared_variables.h"
#include "library_fixture.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/variables.h"

namespace tessaro::extlib {
namespace {

struct Expected {
    int choice;
    int vmode, lline, xnum;
    int rows;         // what the adapter shows afterwards
    int mouse_rows;   // the last row the mouse can reach
};

class FontSetTest : public testing::LibraryTest {
protected:
    // With a mouse, whose reach follows the rows.
    explicit FontSetTest(pc::AdapterType a = pc::AdapterType::VGA) : LibraryTest(a) {
        machine.mouse.set_installed(true);
        MOUSE(lib, true);
        mouse_start(lib);
    }

    std::uint8_t attr(int row, int col) const { return machine.video.attr_at(row, col); }

    void check(const Expected& e) {
        platform::Variables& vars = variables;
        vars.set(shared::kMx1, e.choice);
        extlib::FONT_SET(lib);
        EXPECT_EQ(vars.get(shared::kVmode), e.vmode) << "choice " << e.choice;
        EXPECT_EQ(vars.get(shared::kLline), e.lline) << "choice " << e.choice;
        EXPECT_EQ(vars.get(shared::kXnum), e.xnum) << "choice " << e.choice;
        EXPECT_EQ(machine.video.rows(), e.rows) << "choice " << e.choice;
        EXPECT_EQ(extlib::MAXROW(lib), e.rows - 1) << "choice " << e.choice;
        machine.mouse.move_to_cell(e.rows - 1, 79);
        EXPECT_EQ(extlib::M_ROW(lib), e.mouse_rows) << "choice " << e.choice;
    }
};

class FontSetEgaTest : public FontSetTest {
protected:
    FontSetEgaTest() : FontSetTest(pc::AdapterType::EGA) {}
};

TEST_F(FontSetTest, EachChoiceSetsRowsAndTheScreenVariables) {
    const Expected cases[] = {
        {2, 2, 42, 38, 43, 40},
        {3, 3, 49, 45, 50, 47},
        {1, 1, 24, 19, 25, 23},
        {3, 3, 49, 45, 50, 47},
        {23, 1, 24, 19, 25, 23},  // reset: back to 25 rows of the adapter's own font
        {3, 3, 49, 45, 50, 47},
        {14, 1, 24, 19, 25, 23},  // a character-set font brings the screen back to 25 rows
    };
    for (const Expected& e : cases) check(e);
}

TEST_F(FontSetTest, TheResetLoadsTheSixteenLineRomFontAndClearsTheScreen) {
    machine.video.put(5, 5, 'X', 0x1E);
    variables.set(shared::kMx1, 23);
    extlib::FONT_SET(lib);
    EXPECT_EQ(machine.video.char_height(), 16);
    EXPECT_EQ(machine.video.char_at(5, 5), ' ');
}

class FontSetCgaTest : public FontSetTest {
protected:
    FontSetCgaTest() : FontSetTest(pc::AdapterType::CGA) {}
};

// Rows the adapter cannot show (a choice kept in FONT.MEM from another adapter) are taken as
// 25 rows, MX_1 with them, so that the status rows stay on the screen there is.
TEST_F(FontSetEgaTest, FiftyRowsCannotBeShownAndAreTakenAsTwentyFive) {
    check({2, 2, 42, 38, 43, 40});
    check({3, 1, 24, 19, 25, 23});
    EXPECT_EQ(variables.get(shared::kMx1), 1);
    EXPECT_TRUE(choice_fits(lib, font_choice::kRows43));
    EXPECT_FALSE(choice_fits(lib, font_choice::kRows50));
}

TEST_F(FontSetCgaTest, NeitherFortyThreeNorFiftyRowsCanBeShown) {
    for (int choice : {font_choice::kRows43, font_choice::kRows50}) {
        EXPECT_FALSE(choice_fits(lib, choice)) << "choice " << choice;
        check({choice, 1, 24, 19, 25, 23});
        EXPECT_EQ(variables.get(shared::kMx1), 1) << "choice " << choice;
    }
    EXPECT_TRUE(choice_fits(lib, font_choice::kRows25));
    EXPECT_TRUE(choice_fits(lib, font_choice::kReset));
}

TEST_F(FontSetTest, BackgroundFillsEveryRowOfTheModeAndLeavesOneEsc) {
    platform::Variables& vars = variables;
    vars.set(shared::kMx1, 2);
    extlib::FONT_SET(lib);
    vars.set(shared::kMbgcolor, "2+/1");
    vars.set(shared::kScreen, "6+/1,1/7,N,7/4");
    vars.set(shared::kStrng, 177);
    keyboard.stuff("abc");
    extlib::BACK_GRD(lib);
    for (int row : {0, 24, 25, 42}) {
        EXPECT_EQ(row_text(row, 0, 80), std::string(80, '\xB1')) << "row " << row;
        EXPECT_EQ(attr(row, 0), 0x1A) << "row " << row;
        EXPECT_EQ(attr(row, 79), 0x1A) << "row " << row;
    }
    EXPECT_EQ(keyboard.pending(), 1u);
    EXPECT_EQ(keyboard.nextkey(), platform::key::kEsc);
    EXPECT_EQ(screen.current(), 0x1E);  // SCREEN is the colour again
}

TEST_F(FontSetTest, BackgroundOfTwentyFiveRowsStopsAtTheirEnd) {
    platform::Variables& vars = variables;
    vars.set(shared::kMx1, 2);
    extlib::FONT_SET(lib);  // 43 rows on the screen, but VMODE says 25
    vars.set(shared::kVmode, 1);
    vars.set(shared::kMbgcolor, "w/b");
    vars.set(shared::kStrng, 176);
    extlib::BACK_GRD(lib);
    EXPECT_EQ(row_text(24, 0, 80), std::string(80, '\xB0'));
    EXPECT_EQ(row_text(25, 0, 80), std::string(80, ' '));
}

}  // namespace
}  // namespace tessaro::extlib
