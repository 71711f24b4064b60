// The help over every screen F1 can be pressed on, end to end through the headless back end:
// a click on the "ESC=Exit" the screen's legend shows on row 0 ends it (at columns 71 to 78
// where row 0 shows none), and a click elsewhere on row 0 does not.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"

namespace tessaro::e2e {
namespace {

std::string expect_line(int row, int col, const std::string& text) {
    return "expect " + std::to_string(row) + " " + std::to_string(col) + " \"" + text + "\"\n";
}

constexpr const char* kHelpHeading = "Quorvik Tessaro Help Screen";
const std::string kHelpShows = expect_line(3, 16, kHelpHeading);

TEST(Help, AClickOnTheEscOfTheLegendRowZeroShowsEndsIt) {
    struct Case {
        const char* screen;
        std::string reach;   // keys from the start to the screen, and what shows it is there
        const char* row0;    // what row 0 shows before F1 (from column 0)
        int esc;             // where a click ends the help
        int elsewhere;       // a column of row 0 whose click leaves the help showing
    };
    const std::string menu = "key Enter Enter\ntick 5\n";
    const Case cases[] = {
        {"main menu", menu, "F1=Help  F2=DOS  F8=Maintenance  F9=Directory  F10=Utility  Enter=Run  ESC=Exit",
         71, 62},
        {"maintenance", menu + "key F8\ntick 3\n",
         "F1=Help  F4=Edit  F5=Company Name  F6=Add  F7=Delete  F10=Password  ESC=Exit", 69, 77},
        {"phone directory", menu + "key F10\ntick 3\nkey 9\ntick 3\n",
         "F1=Help  F2=Dial Phone  F4=Edit  F6=Add  F7=Delete  ESC=Exit", 55, 71},
        {"directory tree", menu + "key F2\ntick 3\nkey 0\ntick 5\n", "F1=Help  Enter=Directory  ESC=Exit",
         30, 75},
        {"directory browser", menu + "key F9\ntick 3\n",
         "F1=Help  F3=Sort  F5=Mask  Enter=View File  ESC=Exit", 44, 72},
        {"colour parameters", menu + "key F10\ntick 3\nkey 1\ntick 3\n", "F1=Help  F3=Palette  ESC=Exit",
         25, 74},
        // Legends with no "ESC=Exit": the help's own place.
        {"day of appointments", menu + "key F10\ntick 3\nkey 7\ntick 3\nkey Enter\ntick 3\n"
                                       "type \"121989\"\nkey Enter\ntick 3\n",
         "F1=Help  F2=Print  F6=Delete", 78, 40},
        {"notepad", menu + "key F10\ntick 3\nkey 2\ntick 3\n",
         "F1=Help  F3=Delete Line  F4=Insert Line  F5=Word Wrap  F6=Scroll Lock  ESC=Exit", 71, 60},
        // Screens over the main menu's legend.
        {"DOS utilities menu", menu + "key F2\ntick 3\n",
         "F1=Help  F2=DOS  F8=Maintenance  F9=Directory  F10=Utility  Enter=Run  ESC=Exit", 75, 50},
        {"utilities menu", menu + "key F10\ntick 3\n",
         "F1=Help  F2=DOS  F8=Maintenance  F9=Directory  F10=Utility  Enter=Run  ESC=Exit", 75, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        std::string script = c.reach + expect_line(0, 0, c.row0) + "key F1\ntick 3\n" + kHelpShows;
        // The refused click squeaks; the next click comes once the squeak is over.
        script += "click 0 " + std::to_string(c.elsewhere) + "\ntick 10\n" + kHelpShows;
        script += "click 0 " + std::to_string(c.esc) + "\ntick 3\n";
        const RunResult r = run_script(script);
        EXPECT_EQ(r.status, 0) << r.err << r.dump;
        EXPECT_FALSE(r.dump_contains(kHelpHeading)) << r.dump;
        EXPECT_EQ(r.row(0).rfind(c.row0, 0), 0u) << r.row(0);
    }
}

}  // namespace
}  // namespace tessaro::e2e
