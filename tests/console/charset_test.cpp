// What a terminal without UTF-8 is sent: frames in the DEC line-drawing set, the rest in
// ASCII, and the choice made from the locale.
#include <gtest/gtest.h>

#include <string>

#include "console/terminal/charset.h"
#include "console/terminal/renderer.h"
#include "support/scoped_env.h"

namespace tessaro::console::terminal {
namespace {

TEST(NarrowCharset, EveryCharacterHasSomethingToShow) {
    struct Case {
        std::uint8_t cp437;
        char ch;
        bool line_drawing;
    };
    const Case cases[] = {
        {'A', 'A', false},   {' ', ' ', false},  {0x00, ' ', false}, {0xDA, 'l', true},
        {0xC9, 'l', true},   {0xD5, 'l', true},  {0xCD, 'q', true},  {0xB3, 'x', true},
        {0xBA, 'x', true},   {0xBC, 'j', true},  {0xC5, 'n', true},  {0xB0, 'a', true},
        {0xB2, 'a', true},   {0xF8, 'f', true},  {0xF1, 'g', true},  {0x82, 'e', false},
        {0x8E, 'A', false},  {0x18, '^', false}, {0x19, 'v', false}, {0x1A, '>', false},
        {0xDB, '#', false},  {0x9C, '}', true},  {0x01, '?', false},
    };
    for (const Case& c : cases) {
        const NarrowGlyph g = narrow_glyph(c.cp437);
        EXPECT_EQ(g.ch, c.ch) << int(c.cp437);
        EXPECT_EQ(g.line_drawing, c.line_drawing) << int(c.cp437);
    }
    // Nothing beyond ASCII is ever sent.
    for (int b = 0; b < 256; ++b) {
        const char ch = narrow_glyph(static_cast<std::uint8_t>(b)).ch;
        EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << b;
    }
}

TEST(NarrowCharset, ChosenFromTheLocaleTheEnvironmentNames) {
    struct Case {
        const char* lc_all;
        const char* lang;
        Charset charset;
    };
    const Case cases[] = {
        {"C.UTF-8", nullptr, Charset::Utf8},
        {"C", "C.UTF-8", Charset::Narrow},           // LC_ALL decides
        {nullptr, "C.UTF-8", Charset::Utf8},
        {nullptr, nullptr, Charset::Narrow},         // the C locale is ASCII
        {nullptr, "xx_YY.UTF-8", Charset::Utf8},     // a locale not installed: its name says
        {nullptr, "xx_YY.ISO-8859-1", Charset::Narrow},
    };
    test_support::ScopedEnv all("LC_ALL"), ctype("LC_CTYPE"), lang("LANG");
    for (const Case& c : cases) {
        ::unsetenv("LC_CTYPE");
        c.lc_all ? ::setenv("LC_ALL", c.lc_all, 1) : ::unsetenv("LC_ALL");
        c.lang ? ::setenv("LANG", c.lang, 1) : ::unsetenv("LANG");
        EXPECT_EQ(charset_from_environment(), c.charset)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(NarrowCharset, TheRendererSwitchesSetsOnlyWhereTheyChange) {
    std::uint8_t cells[2 * 80] = {};
    const std::uint8_t row[] = {0xC9, 0xCD, 0xBB, 'O', 'K', 0xBA};
    for (int c = 0; c < 80; ++c) {
        cells[c * 2] = c < 6 ? row[c] : ' ';
        cells[c * 2 + 1] = 0x07;
    }
    pc::ScreenSnapshot f;
    f.rows = 1;
    f.columns = 80;
    f.cells = cells;
    Renderer r;
    r.set_charset(Charset::Narrow);
    r.set_terminal_size(1, 80);
    std::string out;
    r.render(f, out);
    EXPECT_NE(out.find("\x1b(0lqk\x1b(BOK\x1b(0x"), std::string::npos) << out;
    for (unsigned char ch : out) EXPECT_LT(ch, 0x80u);
}

}  // namespace
}  // namespace tessaro::console::terminal
