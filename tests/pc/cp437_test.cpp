#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace tessaro::pc {
namespace {

TEST(Cp437, EveryByteButZeroRoundTrips) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        const char32_t c = cp437_to_unicode(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(seen.insert(c).second) << "duplicate character for byte " << b;
        std::uint8_t back = 0;
        ASSERT_TRUE(unicode_to_cp437(c, back)) << "byte " << b;
        EXPECT_EQ(back, b);
    }
}

TEST(Cp437, ZeroIsShownAsBlankAndSpaceMapsToTwenty) {
    EXPECT_EQ(cp437_utf8(0), " ");
    std::uint8_t b = 0;
    ASSERT_TRUE(unicode_to_cp437(U' ', b));
    EXPECT_EQ(b, 0x20);
}

TEST(Cp437, KnownGlyphs) {
    struct Case {
        std::uint8_t byte;
        const char* utf8;
    };
    const Case cases[] = {
        {0x01, "☺"}, {0x0F, "☼"}, {0x10, "►"}, {0x1F, "▼"}, {0x41, "A"}, {0x7E, "~"},
        {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"}, {0xB0, "░"}, {0xB3, "│"}, {0xC4, "─"},
        {0xCD, "═"}, {0xD5, "╒"}, {0xB8, "╕"}, {0xBE, "╛"}, {0xD4, "╘"}, {0xDB, "█"},
        {0xE1, "ß"}, {0xE6, "µ"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00A0"},
    };
    for (const Case& c : cases) EXPECT_EQ(cp437_utf8(c.byte), c.utf8) << int(c.byte);
}

TEST(Cp437, CharactersOutsideTheTableAreRefused) {
    for (char32_t c : {U'\0', U'\x01', U'\t', U'\x1b', U'\x7f', U'€', U'ł', U'😀', char32_t{0x110000}}) {
        std::uint8_t b = 0x55;
        EXPECT_FALSE(unicode_to_cp437(c, b)) << static_cast<unsigned>(c);
    }
}

TEST(Cp437, AppendUtf8EncodesEveryLength) {
    std::string s;
    append_utf8(s, U'A');
    append_utf8(s, U'é');
    append_utf8(s, U'═');
    append_utf8(s, U'😀');
    EXPECT_EQ(s, "Aé═😀");
    s.clear();
    append_utf8(s, 0xD800);  // a lone surrogate is not a character
    EXPECT_EQ(s, "\uFFFD");
}

}  // namespace
}  // namespace tessaro::pc
