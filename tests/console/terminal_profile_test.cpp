// What Tessaro sends each kind of terminal, from the terminal's own terminfo description: the
// entries of the installed database (and entries compiled here with tic for terminals it
// does not have), turned into a profile, and the profile into the bytes of the way in, the
// way out, the start-up questions and a first frame.
#include "console/terminal/terminal_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "console/terminal/renderer.h"
#include "console/terminal/terminfo.h"
#include "pc/screen_snapshot.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tessaro::console::terminal {
namespace {

using Mouse = TerminalProfile::Mouse;
using test_support::ScopedEnv;
using test_support::TempDir;

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The profile for TERM=`term` read from the database as Tessaro reads it (an unknown name
// assumed as it would be), with COLORTERM and NO_COLOR as given.
TerminalProfile profile_of(const char* term, const char* colorterm = nullptr,
                           const char* no_color = nullptr) {
    ScopedEnv t("TERM", term), c("COLORTERM", colorterm), n("NO_COLOR", no_color);
    return profile_from_environment();
}

// A colour screen: yellow on blue text, a black-on-grey highlight bar, white on red, grey on
// black, blue on blue (nothing to see), and the cursor as a block.
std::string first_frame(const TerminalProfile& p) {
    std::vector<std::uint8_t> cells(80 * 25 * 2);
    auto text = [&](int row, const std::string& s, std::uint8_t attr) {
        for (std::size_t i = 0; i < 80; ++i) {
            cells[(static_cast<std::size_t>(row) * 80 + i) * 2] =
                static_cast<std::uint8_t>(i < s.size() ? s[i] : ' ');
            cells[(static_cast<std::size_t>(row) * 80 + i) * 2 + 1] = attr;
        }
    };
    for (int row = 0; row < 25; ++row) text(row, "Main menu", 0x1E);
    text(3, "Highlighted entry", 0x70);
    text(4, "Alert", 0x4F);
    text(5, "Plain", 0x07);
    text(6, "Hidden", 0x11);
    pc::ScreenSnapshot f;
    f.cells = cells.data();
    f.cursor_visible = true;
    f.cursor_row = 10;
    f.cursor_shape = 0x0007;
    Renderer r;
    configure_renderer(p, r);
    std::string out;
    r.render(f, out);
    return out;
}

// Every SGR parameter in `bytes`.
std::set<int> sgr_parameters(const std::string& bytes) {
    std::set<int> params;
    static const std::regex sgr("\x1b\\[([0-9;]*)m");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sgr); it != std::sregex_iterator();
         ++it) {
        const std::string list = (*it)[1];
        std::size_t at = 0;
        do {
            const std::size_t end = list.find(';', at);
            const std::string one = list.substr(at, end == std::string::npos ? end : end - at);
            params.insert(one.empty() ? 0 : std::stoi(one));
            at = end == std::string::npos ? end : end + 1;
        } while (at != std::string::npos);
    }
    return params;
}

enum class Colours { Mono, Ansi8, Ansi16, Cube256, TrueColor };

// How the first frame draws colours, read from its SGR parameters.
Colours colours_drawn(const std::string& frame) {
    const std::set<int> p = sgr_parameters(frame);
    if (has(frame, "38;2;") || has(frame, "48;2;")) return Colours::TrueColor;
    if (has(frame, "38;5;") || has(frame, "48;5;")) return Colours::Cube256;
    for (int v : p)
        if ((v >= 90 && v <= 97) || (v >= 100 && v <= 107)) return Colours::Ansi16;
    for (int v : p)
        if (v >= 30 && v <= 47) return Colours::Ansi8;
    return Colours::Mono;
}

const char* name_of(Colours c) {
    switch (c) {
        case Colours::Mono: return "monochrome";
        case Colours::Ansi8: return "8 colours";
        case Colours::Ansi16: return "16 colours";
        case Colours::Cube256: return "256 colours";
        case Colours::TrueColor: return "24-bit colour";
    }
    return "?";
}

// The terminals of the installed database (ncurses-base, ncurses-term, foot-terminfo), and
// names it does not have: what goes to each.
TEST(TerminalProfile, WhatEachTerminalIsSent) {
    struct Case {
        const char* term;
        const char* colorterm;
        const char* no_color;
        bool queries;     // the xterm questions at start-up
        Mouse mouse;      // which mouse modes are turned on
        bool title;       // the window title set
        bool title_back;  // and the one before put back
        bool alternate;   // the alternate screen (else the screen is cleared at the end)
        Colours colours;
        bool bce;
        bool paste;  // bracketed paste
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, nullptr, true, Mouse::Sgr, true, true, true, Colours::Cube256, true, true},
        {"xterm-256color", "truecolor", nullptr, true, Mouse::Sgr, true, true, true, Colours::TrueColor, true, true},
        {"xterm-256color", "24bit", "", true, Mouse::Sgr, true, true, true, Colours::TrueColor, true, true},
        {"xterm-256color", "truecolor", "1", true, Mouse::Sgr, true, true, true, Colours::Mono, true, true},
        {"xterm-direct", nullptr, nullptr, true, Mouse::Sgr, true, true, true, Colours::TrueColor, true, true},
        {"xterm", nullptr, nullptr, true, Mouse::Sgr, true, true, true, Colours::Ansi16, true, true},
        {"xterm", "truecolor", nullptr, true, Mouse::Sgr, true, true, true, Colours::TrueColor, true, true},
        {"tmux-256color", nullptr, nullptr, true, Mouse::Sgr, true, true, true, Colours::Cube256, false, true},
        {"screen", nullptr, nullptr, false, Mouse::Normal, false, false, true, Colours::Ansi8, false, false},
        {"screen", "truecolor", nullptr, false, Mouse::Normal, false, false, true, Colours::Ansi8, false, false},
        {"screen-256color", "", nullptr, false, Mouse::Normal, false, false, true, Colours::Cube256, false, false},
        {"screen-256color", "truecolor", nullptr, false, Mouse::Normal, false, false, true, Colours::Cube256, false, false},
        {"linux", nullptr, nullptr, false, Mouse::Normal, false, false, false, Colours::Ansi8, true, false},
        {"linux", "truecolor", nullptr, false, Mouse::Normal, false, false, false, Colours::Ansi8, true, false},
        {"vt100", nullptr, nullptr, false, Mouse::None, false, false, false, Colours::Mono, false, false},
        {"rxvt-unicode", nullptr, nullptr, false, Mouse::Normal, true, false, true, Colours::Ansi16, true, false},
        {"rxvt-unicode-256color", nullptr, nullptr, false, Mouse::Normal, true, false, true, Colours::Cube256, true, false},
        {"foot", nullptr, nullptr, true, Mouse::Sgr, true, true, true, Colours::TrueColor, true, true},
        {"kitty", nullptr, nullptr, true, Mouse::Sgr, true, true, true, Colours::Cube256, false, true},
        {"alacritty", nullptr, nullptr, true, Mouse::Sgr, true, true, true, Colours::Cube256, true, true},
        // Unknown to terminfo: a name that says xterm is drawn for as xterm, another as a vt100.
        {"xterm-tessaro-test", nullptr, nullptr, true, Mouse::Sgr, true, true, true, Colours::Ansi16, true, true},
        {"tessaro-no-such-terminal", "truecolor", nullptr, false, Mouse::None, false, false, false, Colours::Mono, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + (c.colorterm ? c.colorterm : "-") +
                     " NO_COLOR=" + (c.no_color ? c.no_color : "-"));
        const TerminalProfile p = profile_of(c.term, c.colorterm, c.no_color);
        ASSERT_EQ(p.refusal, "");
        const std::string enter = enter_sequence(p), restore = restore_sequence(p, false);
        const std::string all = enter + p.queries + restore;

        EXPECT_EQ(!p.queries.empty(), c.queries);
        for (const char* question : {"\x1b[c", "\x1b[?u", "\x1bP+q", "\x1b[?2026$p"}) {
            if (!c.queries) {
                EXPECT_FALSE(has(all, question)) << "asked " << question + 1;
            }
        }
        if (c.queries) {
            EXPECT_TRUE(p.queries.size() > 3 && p.queries.substr(p.queries.size() - 3) == "\x1b[c")
                << "DA last";
        }

        EXPECT_EQ(has(enter, "\x1b[?1006h"), c.mouse == Mouse::Sgr);
        EXPECT_EQ(has(restore, "\x1b[?1006l"), c.mouse == Mouse::Sgr);
        EXPECT_EQ(has(enter, "\x1b[?1000h"), c.mouse != Mouse::None);
        EXPECT_EQ(has(restore, "\x1b[?1000l"), c.mouse != Mouse::None);

        EXPECT_EQ(has(enter, "\x1b]"), c.title) << "a window title";
        EXPECT_EQ(has(enter, "Tessaro"), c.title);
        EXPECT_EQ(has(restore, "\x1b[23;"), c.title_back) << "the title before put back";
        if (c.title_back) {
            EXPECT_LT(enter.find("\x1b[22;"), enter.find("\x1b]")) << "pushed before ours is set";
        }

        EXPECT_EQ(!p.alternate_on.empty(), c.alternate);
        if (c.alternate) {
            EXPECT_EQ(enter.rfind(p.alternate_on, 0), 0u) << "the alternate screen first";
            EXPECT_EQ(restore.substr(restore.size() - p.alternate_off.size()), p.alternate_off)
                << "left last";
        } else {
            EXPECT_EQ(restore.substr(restore.size() - p.clear.size()), p.clear)
                << "a clear screen for the shell";
        }

        const std::string frame = first_frame(p);
        EXPECT_STREQ(name_of(colours_drawn(frame)), name_of(c.colours)) << frame;
        EXPECT_EQ(p.background_erase, c.bce);
        EXPECT_EQ(has(enter, "\x1b[?2004h"), c.paste);
        EXPECT_EQ(has(restore, "\x1b[?2004l"), c.paste);
        EXPECT_EQ(p.notice.empty(), std::string(c.term).find("tessaro") == std::string::npos)
            << p.notice;
    }
}

// A terminal that cannot place the cursor, or places it otherwise than the renderer writes,
// or a TERM that names nothing, is refused with a sentence before the terminal is touched.
TEST(TerminalProfile, TerminalsThatCannotPlaceTheCursorAreRefused) {
    TempDir dir("tessaro-terminfo");
    const std::string source = dir.file("made.src");
    std::ofstream(source) << "tessaro-addressed|cursor placed by position bytes,\n"
                             "\tcup=\\E=%p1%' '%+%c%p2%' '%+%c, clear=^Z,\n";
    ASSERT_EQ(std::system(("tic -x -o " + dir.string() + " " + source).c_str()), 0);
    ScopedEnv terminfo("TERMINFO", dir.string().c_str());
    struct Case {
        const char* term;
        const char* says;
    };
    const Case cases[] = {
        {"dumb", "TERM=dumb: this terminal cannot place the cursor"},
        {"", "TERM is not set"},
        {"tessaro-addressed", "TERM=tessaro-addressed: this terminal places the cursor with other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const TerminalProfile p = profile_of(c.term);
        EXPECT_TRUE(has(p.refusal, c.says)) << p.refusal;
    }
    ScopedEnv unset("TERM", nullptr);
    EXPECT_TRUE(has(profile_from_environment().refusal, "cannot place the cursor"));
}

// An entry the database does not have, compiled here: the extended capabilities (24-bit
// colour as RGB, synchronized output, bracketed paste) and the title as a status line are
// read from it, whatever its name.
TEST(TerminalProfile, ExtendedCapabilitiesOfAMadeEntry) {
    TempDir dir("tessaro-terminfo");
    const std::string source = dir.file("made.src");
    std::ofstream(source)
        << "tessaro-made|a terminal described here,\n"
           "\tbce, hs, RGB, colors#256, cup=\\E[%i%p1%d;%p2%dH, el=\\E[K, ech=\\E[%p1%dX,\n"
           "\tcivis=\\E[?25l, cnorm=\\E[?25h, smcup=\\E[?1049h, rmcup=\\E[?1049l,\n"
           "\tkmous=\\E[<, tsl=\\E]0;, fsl=\\E\\\\, BE=\\E[?2004h, BD=\\E[?2004l,\n"
           "\tSync=\\E[?2026%?%p1%{1}%-%tl%eh, Ss=\\E[%p1%d q, Se=\\E[0 q,\n";
    ASSERT_EQ(std::system(("tic -x -o " + dir.string() + " " + source).c_str()), 0);
    ScopedEnv terminfo("TERMINFO", dir.string().c_str());
    const TerminalProfile p = profile_of("tessaro-made");
    ASSERT_EQ(p.refusal, "");
    EXPECT_EQ(p.notice, "");
    EXPECT_EQ(p.color_mode, ColorMode::TrueColor);
    EXPECT_TRUE(p.synchronized);
    EXPECT_FALSE(has(p.queries, "\x1b[?2026$p")) << "synchronized output is known already";
    EXPECT_FALSE(has(p.queries, "\x1bP+q")) << "24-bit colour is known already";
    EXPECT_TRUE(has(p.queries, "\x1b[c"));
    EXPECT_TRUE(has(enter_sequence(p), "\x1b[22;0t\x1b]0;Tessaro\x1b\\"));
    EXPECT_TRUE(has(restore_sequence(p, false), "\x1b[23;0t\x1b[?1049l"));
    EXPECT_TRUE(has(restore_sequence(p, false), "\x1b[?25h\x1b[0 q"));
    EXPECT_EQ(p.cursor.block, "\x1b[1 q");
    EXPECT_EQ(p.cursor.underline, "\x1b[3 q");
}

// NO_COLOR on a terminal of 24-bit colour: the frame has the monochrome attributes alone
// (normal, bold, underline, blink, inverse), the highlight bar inverse and bright text bold;
// no colour question is asked.
TEST(TerminalProfile, NoColorGivesTheMonochromeAttributesOnly) {
    const TerminalProfile p = profile_of("xterm-direct", "truecolor", "yes");
    EXPECT_TRUE(p.monochrome);
    EXPECT_FALSE(has(p.queries, "\x1bP+q"));
    const std::string frame = first_frame(p);
    for (int v : sgr_parameters(frame))
        EXPECT_TRUE(v == 0 || v == 1 || v == 4 || v == 5 || v == 7) << "SGR " << v;
    EXPECT_TRUE(has(frame, "\x1b[0;7mHighlighted entry")) << frame;
    EXPECT_TRUE(has(frame, "\x1b[0;1mMain menu")) << frame;
    EXPECT_FALSE(has(frame, "Hidden"));
}

// The cursor as each terminal's description has it: DECSCUSR shapes shown by DECTCEM alone
// where the entry has Ss (xterm's cnorm would stop the blinking), the Linux console's very
// visible cursor for the block, and a vt100's that cannot be hidden or shaped; given back as
// the entry's normal cursor.
TEST(TerminalProfile, CursorShownHiddenAndShapedAsTheEntrySays) {
    struct Case {
        const char* term;
        const char* hide;
        const char* block_shown;  // a hidden cursor shown as a block
        const char* normal;       // given back at the end
    };
    const Case cases[] = {
        {"xterm-256color", "\x1b[?25l", "\x1b[1 q\x1b[?25h", "\x1b[?12l\x1b[?25h\x1b[2 q"},
        {"tmux-256color", "\x1b[?25l", "\x1b[1 q\x1b[?25h", "\x1b[34h\x1b[?25h\x1b[2 q"},
        {"linux", "\x1b[?25l\x1b[?1c", "\x1b[?25h\x1b[?0c\x1b[?25h\x1b[?8c", "\x1b[?25h\x1b[?0c"},
        {"vt100", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const TerminalProfile p = profile_of(c.term);
        EXPECT_EQ(p.cursor.hide, c.hide);
        EXPECT_TRUE(has(enter_sequence(p), c.hide));
        const std::string frame = first_frame(p);
        // the cursor is placed (row 11) and shown last
        const std::string end = std::string("\x1b[11H") + c.block_shown;
        EXPECT_EQ(frame.substr(frame.size() - end.size()), end) << frame;
        EXPECT_TRUE(has(restore_sequence(p, false), std::string("\x1b(B") + c.normal));
    }
}

// Padding in an entry (a vt100's delays) is no part of what is sent.
TEST(TerminalProfile, PaddingIsLeftOut) {
    const std::optional<TerminalDescription> vt100 = read_terminfo("vt100");
    ASSERT_TRUE(vt100);
    ASSERT_TRUE(has(vt100->string("cup"), "$<"));
    const TerminalProfile p = build_profile("vt100", &*vt100, {});
    EXPECT_EQ(p.refusal, "");
    EXPECT_TRUE(p.erase_line);
    EXPECT_FALSE(p.erase_chars);
    EXPECT_EQ(restore_sequence(p, false).find('$'), std::string::npos);
}

}  // namespace
}  // namespace tessaro::console::terminal
