// The palette editor seen at a real terminal: a changed palette register changes the colour
// the terminal is told to paint (true colour, or the nearest of 256, of 16 or of 8), at once
// while the editor runs, in the rebuilt main menu, and again after a new start through
// PALETTE.MEM. Tessaro runs on a pseudo-terminal; what it writes is read back into cells
// that remember the background each was drawn with.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "console/terminal/colors.h"
#include "support/temp_dir.h"
#include "support/tessaro_terminal.h"

namespace {

namespace term = tessaro::console::terminal;
using tessaro::test_support::TessaroTerminal;

// Tessaro started in `dir` on an 80 x 25 pseudo-terminal of the given type (TERM) that says
// `colorterm` of its colours (COLORTERM; empty: nothing).
class Terminal : public TessaroTerminal {
public:
    Terminal(const std::string& dir, const std::string& term_name, const std::string& colorterm)
        : TessaroTerminal(setup(dir, term_name, colorterm)) {}
    bool open() const { return TessaroTerminal::open() && started(); }

private:
    static Setup setup(const std::string& dir, const std::string& term_name,
                       const std::string& colorterm) {
        Setup s;
        s.directory = dir;
        s.environment = {{"TERM", term_name}};
        if (!colorterm.empty()) s.environment.emplace_back("COLORTERM", colorterm);
        return s;
    }
};

// The background a terminal of `mode` is told to paint an RGB colour with, as the screen
// model notes it: the 24-bit components, the 256-colour index (each followed by a comma), or
// the 16-colour SGR.
std::string background_for(term::ColorMode mode, term::Rgb c) {
    switch (mode) {
        case term::ColorMode::TrueColor:
            return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ",";
        case term::ColorMode::Cube256:
            return std::to_string(term::nearest_cube256(c)) + ",";
        case term::ColorMode::Ansi16: {
            const int n = term::nearest_ansi16(c);
            return std::to_string((n < 8 ? 40 : 100) + (n & 7));
        }
        case term::ColorMode::Ansi8:
            return std::to_string(40 + term::nearest_ansi8(c));
    }
    return {};
}

struct Mode {
    const char* name;
    const char* term_name;
    const char* colorterm;
    term::ColorMode mode;
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class PaletteAtTheTerminal : public ::testing::TestWithParam<Mode> {};

// Register 1 (the blue behind the menu's list) made EGA value 10: green with a third of blue,
// a colour no register holds by default.
TEST_P(PaletteAtTheTerminal, AChangedRegisterIsPaintedAtOnceInTheMenuAndAfterANewStart) {
    const Mode& m = GetParam();
    const std::string blue = background_for(m.mode, tessaro::pc::ega_to_rgb(0x01));
    const std::string changed = background_for(m.mode, tessaro::pc::ega_to_rgb(10));
    ASSERT_NE(blue, changed);
    tessaro::test_support::TempDir dir("tessaro-palette");
    // A blank cell inside the list window, drawn in the standard colour 6+/1.
    constexpr int kListRow = 10, kListCol = 40;
    {
        Terminal t(dir.string(), m.term_name, m.colorterm);
        if (::access(TESSARO_BINARY, X_OK) != 0 || !t.open()) GTEST_SKIP() << "no pseudo-terminal";
        ASSERT_TRUE(t.reach_menu()) << t.screen().row(0);
        EXPECT_EQ(t.screen().background(kListRow, kListCol), blue);

        t.key("\x1b[21~");  // F10
        ASSERT_TRUE(t.shows("1. Color Parameters"));
        t.key("1");
        ASSERT_TRUE(t.shows("Color Parameters"));
        ASSERT_TRUE(t.shows("F3=Palette"));
        t.key("\x1bOR");  // F3
        ASSERT_TRUE(t.shows("change Palette"));
        t.key("\r");  // register 0 as it is
        for (int i = 0; i < 9; ++i) t.key("\x1b[B");
        ASSERT_TRUE(t.shows("Current Color #: 10"));
        // The chart's row of background 1 (row 7) changes while the editor runs.
        EXPECT_TRUE(t.pump_until([&] { return t.screen().background(7, 8) == changed; }, 3000))
            << t.screen().background(7, 8);
        for (int i = 0; i < 7; ++i) t.key("\r");
        ASSERT_TRUE(t.shows("F1=Help  F3=Palette  ESC=Exit"));
        t.key("\x1b");  // out of the codes: the main menu rebuilds
        ASSERT_TRUE(t.shows("Option #:"));
        EXPECT_TRUE(t.pump_until([&] {
            return t.screen().background(kListRow, kListCol) == changed;
        }, 3000)) << t.screen().background(kListRow, kListCol);
        const int status = t.quit();
        ASSERT_TRUE(WIFEXITED(status)) << status;
    }
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "PALETTE.MEM"));
    Terminal again(dir.string(), m.term_name, m.colorterm);
    ASSERT_TRUE(again.reach_menu());
    EXPECT_TRUE(again.pump_until([&] {
        return again.screen().background(kListRow, kListCol) == changed;
    }, 3000)) << again.screen().background(kListRow, kListCol);
}

INSTANTIATE_TEST_SUITE_P(Colours, PaletteAtTheTerminal,
                         ::testing::Values(Mode{"TrueColour", "xterm-256color", "truecolor",
                                                term::ColorMode::TrueColor},
                                           Mode{"Cube256", "xterm-256color", "",
                                                term::ColorMode::Cube256},
                                           Mode{"Ansi16", "xterm", "", term::ColorMode::Ansi16},
                                           Mode{"Ansi8", "linux", "", term::ColorMode::Ansi8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
