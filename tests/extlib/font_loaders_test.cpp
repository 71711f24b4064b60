// The font loaders: which adapters and blocks take a font, what the screen looks like after,
// and which glyphs of the character generator change.
#include "extlib/fonts/font_loaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "extlib/font_set.h"
#include "extlib/fonts/glyph_tables.h"
#include "extlib/screen_functions.h"
#include "extlib/shared_variables.h"
#include "extlib/video_state.h"
#include "library_fixture.h"

namespace tessaro::extlib {
namespace {

using testing::LibraryRig;
using testing::LibraryTest;

std::vector<std::uint8_t> glyph_of(const pc::VideoAdapter& video, int code) {
    const int h = video.char_height();
    auto all = video.glyphs();
    return {all.begin() + code * h, all.begin() + (code + 1) * h};
}

std::vector<std::uint8_t> table_glyph(const fonts::GlyphTable& t, int height, int code) {
    auto rows = t.rows(height);
    const auto at = static_cast<std::size_t>((code - t.first) * height);
    return {rows.begin() + static_cast<std::ptrdiff_t>(at),
            rows.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(height))};
}

std::vector<std::uint8_t> rom_glyph(int height, int code) {
    auto rom = pc::rom_font(height);
    return {rom.begin() + code * height, rom.begin() + (code + 1) * height};
}

TEST(FontLoaderAdapters, OnlyEgaVgaAndMcgaTakeAFontAndTheOthersKeepTheirScreen) {
    struct Case {
        pc::AdapterType adapter;
        bool loads;
    };
    const Case cases[] = {{pc::AdapterType::MDA, false},
                          {pc::AdapterType::CGA, false},
                          {pc::AdapterType::EGA, true},
                          {pc::AdapterType::VGA, true},
                          {pc::AdapterType::MCGA, true}};
    for (const Case& c : cases) {
        LibraryRig rig(c.adapter);
        rig.lib.start();
        pc::VideoAdapter& video = rig.machine->video;
        video.put(3, 4, 'Q', 0x1E);
        const std::vector<std::uint8_t> before(video.glyphs().begin(), video.glyphs().end());
        const int rows = video.rows();
        EXPECT_EQ(FLOLDENG(rig.lib), c.loads) << static_cast<int>(c.adapter);
        EXPECT_EQ(video.rows(), rows) << static_cast<int>(c.adapter);
        EXPECT_EQ(video.char_at(3, 4), 'Q') << static_cast<int>(c.adapter);
        const bool changed =
            !std::equal(before.begin(), before.end(), video.glyphs().begin(), video.glyphs().end());
        EXPECT_EQ(changed, c.loads) << static_cast<int>(c.adapter);
        EXPECT_EQ(FLRESET(rig.lib), c.loads) << static_cast<int>(c.adapter);
    }
}

class FontLoaderTest : public LibraryTest {
protected:
    explicit FontLoaderTest(pc::AdapterType a = pc::AdapterType::VGA) : LibraryTest(a) {}
    pc::VideoAdapter& video = machine.video;
};

class FontLoaderEgaTest : public FontLoaderTest {
protected:
    FontLoaderEgaTest() : FontLoaderTest(pc::AdapterType::EGA) {}
};

TEST_F(FontLoaderTest, BlocksOneToFourAreTakenAndOnlyTheFirstIsShown) {
    const std::vector<std::uint8_t> rom(video.glyphs().begin(), video.glyphs().end());
    for (double block : {0.0, 5.0, -1.0}) {
        EXPECT_FALSE(FLOLDENG(lib, NumArg(block))) << block;
    }
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), video.glyphs().begin(), video.glyphs().end()));
    for (int block : {2, 3, 4}) {
        EXPECT_TRUE(FLOLDENG(lib, NumArg(block))) << block;
        EXPECT_EQ(glyph_of(video, 'A'), rom_glyph(video.char_height(), 'A')) << block;
    }
    EXPECT_TRUE(FLOLDENG(lib, NumArg(1.7)));  // the integer of the argument: block 1
    EXPECT_EQ(glyph_of(video, 'A'), table_glyph(*fonts::all_tables()[0], 16, 'A'));
    // A block loaded earlier can be shown later.
    EXPECT_TRUE(FLCOMPUTER(lib, NumArg(2)));
    video.select_character_block(1);
    EXPECT_EQ(glyph_of(video, 'A'), table_glyph(*fonts::all_tables()[12], 16, 'A'));
}

TEST_F(FontLoaderTest, AFontOnFiftyRowsBringsBackTwentyFiveRowsOfFourteenLinesKeepingTheScreen) {
    variables.set(shared::kMx1, font_choice::kRows50);
    FONT_SET(lib);
    ASSERT_EQ(MAXROW(lib), 49);
    video.put(30, 0, 'z', 0x07);
    video.put(20, 7, 'K', 0x4F);
    variables.set(shared::kMx1, 14);  // Park Avenue
    FONT_SET(lib);
    EXPECT_EQ(video.rows(), 25);
    EXPECT_EQ(video.char_height(), 14);
    EXPECT_EQ(MAXROW(lib), 24);
    EXPECT_EQ(variables.get(shared::kVmode), 1);
    EXPECT_EQ(variables.get(shared::kLline), 24);
    EXPECT_EQ(video.char_at(20, 7), 'K');
    EXPECT_EQ(video.attr_at(20, 7), 0x4F);
    EXPECT_EQ(glyph_of(video, 'P'), table_glyph(*fonts::all_tables()[10], 14, 'P'));
    for (int r = 0; r < 16; ++r)  // the video reset ran
        EXPECT_EQ(PALETTE(lib, r), kDefaultPaletteTable[static_cast<std::size_t>(r)]) << r;
}

// On an EGA's own 25 rows a font goes in without a mode set; the video reset still brings the
// palette table back to its defaults, and the table is the adapter's: the screen shows the
// colours PALETTE reports.
TEST_F(FontLoaderEgaTest, AFontWithoutAModeSetStillBringsBackTheDefaultPalette) {
    ASSERT_TRUE(standard_25_rows(lib));
    PALETTE(lib, 1, 9);
    PALETTE(lib, 6, 100);
    ASSERT_EQ(video.palette_register(6), 100 & 0x3F);
    video.put(2, 2, 'k', 0x16);
    ASSERT_TRUE(FLBODONI(lib));
    EXPECT_EQ(video.char_at(2, 2), 'k') << "no mode set: the screen is kept";
    for (int r = 0; r < 16; ++r) {
        const std::uint8_t want = kDefaultPaletteTable[static_cast<std::size_t>(r)];
        EXPECT_EQ(PALETTE(lib, r), want) << r;
        EXPECT_EQ(video.palette_register(r), want) << r;
    }
}

TEST_F(FontLoaderTest, TheVgasOwnTwentyFiveRowsKeepSixteenLinesAndTakeTheTallGlyphs) {
    ASSERT_EQ(video.char_height(), 16);
    EXPECT_TRUE(FLGARAMOND(lib));
    EXPECT_EQ(video.rows(), 25);
    EXPECT_EQ(video.char_height(), 16);
    EXPECT_EQ(glyph_of(video, 'g'), table_glyph(*fonts::all_tables()[7], 16, 'g'));
    // Once on fourteen lines (after 43 rows) the screen stays there and takes the short ones.
    SETMODE(lib, 43);
    EXPECT_TRUE(FLGARAMOND(lib));
    EXPECT_EQ(video.char_height(), 14);
    EXPECT_EQ(glyph_of(video, 'g'), table_glyph(*fonts::all_tables()[7], 14, 'g'));
    EXPECT_TRUE(FLGARAMOND(lib));
    EXPECT_EQ(video.char_height(), 14);
}

// Every loader puts exactly its own characters into the generator; the rest keep the ROM
// shapes (the 3270 table's closing brace is stored but not loaded).
TEST_F(FontLoaderEgaTest, EachLoaderChangesItsOwnCharactersOnly) {
    struct Case {
        FontLoader load;
        int first, last;
    };
    const Case cases[] = {{FLOLDENG, 32, 122},   {FLAVANTGRD, 32, 122}, {FLBAUHAUS, 32, 122},
                          {FLBODONI, 32, 122},   {FLBROADWAY, 32, 122}, {FLSCRIPT1, 32, 122},
                          {FLCALLIGRA, 32, 122}, {FLGARAMOND, 32, 122}, {FLLEGEND, 32, 122},
                          {FLPERCY, 32, 122},    {FLPARKAVE, 32, 122},  {FL3270, 33, 124},
                          {FLCOMPUTER, 32, 122}, {FLCYRILLIC, 32, 122}, {FLITALIC1, 32, 122},
                          {FLITALIC2, 32, 122},  {FLDIGITAL, 32, 122},  {FLSCRIPT2, 32, 122},
                          {FLROMANY, 32, 122}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_EQ(font_loader(static_cast<int>(i) + 4), c.load);
        ASSERT_TRUE(FLRESET(lib));
        ASSERT_TRUE(c.load(lib, std::nullopt)) << i;
        ASSERT_EQ(video.char_height(), 14);
        const fonts::GlyphTable& t = *fonts::all_tables()[i];
        EXPECT_EQ(t.first, c.first) << t.title;
        EXPECT_EQ(t.first + t.count - 1, c.last) << t.title;
        for (int code = 0; code < 256; ++code) {
            const bool in_font = code >= c.first && code <= c.last;
            EXPECT_EQ(glyph_of(video, code), in_font ? table_glyph(t, 14, code) : rom_glyph(14, code))
                << t.title << " character " << code;
        }
    }
    EXPECT_EQ(fonts::all_tables()[11]->stored, 93);
}

TEST_F(FontLoaderTest, ResetShowsTheSixteenLineRomFontAgainAndClearsTheScreen) {
    SETMODE(lib, 50);
    ASSERT_TRUE(FLBAUHAUS(lib));
    ASSERT_TRUE(FLDIGITAL(lib, NumArg(2)));
    video.select_character_block(1);
    video.put(2, 2, 'x', 0x1F);
    ASSERT_TRUE(FLRESET(lib));
    EXPECT_EQ(video.displayed_block(), 0);
    EXPECT_EQ(video.char_height(), 16);
    EXPECT_EQ(video.rows(), 25);
    EXPECT_TRUE(std::equal(video.glyphs().begin(), video.glyphs().end(), pc::rom_font(16).begin(),
                           pc::rom_font(16).end()));
    EXPECT_EQ(video.char_at(2, 2), ' ');
    EXPECT_EQ(MAXROW(lib), 24);
}

// A back end that shows the glyphs looks again only when the generator says they changed.
TEST_F(FontLoaderTest, LoadsAndResetsAreSeenInTheGlyphGeneration) {
    std::uint64_t seen = video.glyph_generation();
    video.put(0, 0, 'a', 0x07);
    SCROLL(lib, 0, 0, 24, 79, 0);
    EXPECT_EQ(video.glyph_generation(), seen);
    const std::function<void()> changes[] = {[&] { FLPERCY(lib); }, [&] { FLRESET(lib); },
                                             [&] { SETMODE(lib, 50); }};
    for (const auto& change : changes) {
        change();
        EXPECT_GT(video.glyph_generation(), seen);
        seen = video.glyph_generation();
    }
}

TEST_F(FontLoaderEgaTest, ResetOnAnEgaLoadsTheFourteenLineRomFont) {
    ASSERT_TRUE(FLCYRILLIC(lib));
    ASSERT_TRUE(FLRESET(lib));
    EXPECT_EQ(video.char_height(), 14);
    EXPECT_TRUE(std::equal(video.glyphs().begin(), video.glyphs().end(), pc::rom_font(14).begin(),
                           pc::rom_font(14).end()));
}

// What the generator made: every letter and digit has ink, the blank is blank, no two fonts
// share most of their shapes, and none is the adapter's own set.
TEST(GlyphTables, EveryFontIsCompleteAndItsOwn) {
    const auto& tables = fonts::all_tables();
    for (int height : {14, 16}) {
        for (const fonts::GlyphTable* t : tables) {
            ASSERT_EQ(t->rows(height).size(), static_cast<std::size_t>(t->stored * height));
            for (int code = t->first; code < t->first + t->count; ++code) {
                const auto g = table_glyph(*t, height, code);
                const bool ink = std::any_of(g.begin(), g.end(), [](auto b) { return b != 0; });
                const bool letter = std::isalnum(code) != 0;
                if (code == ' ') {
                    EXPECT_FALSE(ink) << t->title;
                }
                if (letter) {
                    EXPECT_TRUE(ink) << t->title << " " << static_cast<char>(code);
                }
            }
            int same_as_rom = 0;
            for (int code = 'A'; code <= 'z'; ++code)
                same_as_rom += table_glyph(*t, height, code) == rom_glyph(height, code);
            EXPECT_LT(same_as_rom, 10) << t->title;
        }
        for (std::size_t a = 0; a < tables.size(); ++a) {
            for (std::size_t b = a + 1; b < tables.size(); ++b) {
                int same = 0;
                for (int code = 'A'; code <= 'z'; ++code)
                    same += table_glyph(*tables[a], height, code) ==
                            table_glyph(*tables[b], height, code);
                EXPECT_LT(same, 15) << tables[a]->title << " / " << tables[b]->title;
            }
        }
    }
}

}  // namespace
}  // namespace tessaro::extlib
