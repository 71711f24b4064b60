// The adapter's glyphs in the layout of a Linux console font: fitted to the console's cell
// and merged into the console's own font at the positions its Unicode map gives.
#include "console/terminal/vt_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/video.h"

namespace tessaro::console::terminal {
namespace {

// A glyph of `lines` rows with a recognisable shape: row r has the bits of (r * 37 + 11).
std::vector<std::uint8_t> sample(int lines) {
    std::vector<std::uint8_t> g;
    for (int r = 0; r < lines; ++r) g.push_back(static_cast<std::uint8_t>(r * 37 + 11));
    return g;
}

bool source_pixel(const std::vector<std::uint8_t>& g, int row, int col) {
    return (g[static_cast<std::size_t>(row)] & (0x80 >> col)) != 0;
}

bool console_pixel(const std::vector<std::uint8_t>& out, const ConsoleFont& f, int row, int col) {
    const auto at = static_cast<std::size_t>(row * f.bytes_per_row() + col / 8);
    return (out[at] & (0x80 >> (col % 8))) != 0;
}

TEST(VtFontFit, GlyphsFillTheConsoleCellInWholeMultiplesWithCentredMargins) {
    struct Case {
        int lines, width, height;
        int kx, ky;        // pixel multiples
        int left, top;     // margins
        bool sampled;      // the cell is smaller: rows picked, not repeated
    };
    const Case cases[] = {
        {16, 8, 16, 1, 1, 0, 0, false},   // the usual console font
        {14, 8, 16, 1, 1, 0, 1, false},   // EGA lines: a blank row above and below
        {8, 8, 16, 1, 2, 0, 0, false},    // 43/50-row glyphs: every row twice
        {16, 16, 32, 2, 2, 0, 0, false},  // a large console font
        {16, 9, 16, 1, 1, 0, 0, false},   // a ninth column stays blank
        {16, 12, 24, 1, 1, 2, 4, false},
        {16, 8, 8, 1, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        ConsoleFont f;
        f.width = c.width;
        f.height = c.height;
        const std::vector<std::uint8_t> g = sample(c.lines);
        const std::vector<std::uint8_t> out = fit_glyph(g, c.lines, f);
        ASSERT_EQ(out.size(), f.glyph_bytes());
        const std::string what = std::to_string(c.lines) + " lines in " + std::to_string(c.width) +
                                 "x" + std::to_string(c.height);
        for (int y = 0; y < ConsoleFont::kRowsPerGlyph; ++y) {
            for (int x = 0; x < f.bytes_per_row() * 8; ++x) {
                bool expected = false;
                if (c.sampled) {
                    expected = y < c.height && x < 8 && source_pixel(g, y * c.lines / c.height, x);
                } else {
                    const int sy = y - c.top, sx = x - c.left;
                    expected = sy >= 0 && sy < c.lines * c.ky && sx >= 0 && sx < 8 * c.kx &&
                               source_pixel(g, sy / c.ky, sx / c.kx);
                }
                ASSERT_EQ(console_pixel(out, f, y, x), expected) << what << " at " << y << "," << x;
            }
        }
    }
}

class VtFontMerge : public ::testing::Test {
protected:
    VtFontMerge() {
        own.width = 8;
        own.height = 16;
        own.count = 512;
        own.data.assign(static_cast<std::size_t>(own.count) * own.glyph_bytes(), 0x5A);
        rom.assign(pc::rom_font(16).begin(), pc::rom_font(16).end());
        glyphs = rom;
    }
    std::vector<std::uint8_t> console_glyph(const ConsoleFont& f, int position) const {
        auto begin = f.data.begin() + static_cast<std::ptrdiff_t>(position * f.glyph_bytes());
        return {begin, begin + static_cast<std::ptrdiff_t>(f.glyph_bytes())};
    }
    void change(int code, std::uint8_t value) {
        for (int r = 0; r < 16; ++r) glyphs[static_cast<std::size_t>(code * 16 + r)] = value;
    }
    ConsoleFont own;
    std::vector<std::uint8_t> rom, glyphs;
};

TEST_F(VtFontMerge, OnlyChangedCharactersReplaceTheConsolesGlyphsWhereItsMapShowsThem) {
    change('A', 0x81);
    change(0xB1, 0xFF);  // a shade: the map knows it by its Unicode character
    const std::vector<UnicodePair> map = {{U'A', 300}, {U'A', 33}, {U'B', 34}, {U'\u2592', 400}};
    bool changed = false;
    const ConsoleFont out = merged_font(own, glyphs, rom, 16, map, changed);
    EXPECT_TRUE(changed);
    const std::vector<std::uint8_t> a = fit_glyph(std::vector<std::uint8_t>(16, 0x81), 16, own);
    EXPECT_EQ(console_glyph(out, 300), a);
    EXPECT_EQ(console_glyph(out, 33), a);
    EXPECT_EQ(console_glyph(out, 400),
              fit_glyph(std::vector<std::uint8_t>(16, 0xFF), 16, own));
    // 'B' did not change: its position, and every position the map does not name, is the
    // console's own.
    EXPECT_EQ(console_glyph(out, 34), console_glyph(own, 34));
    EXPECT_EQ(console_glyph(out, 'A'), console_glyph(own, 'A'));
    EXPECT_EQ(out.data.size(), own.data.size());
}

TEST_F(VtFontMerge, WithoutAMapTheCodeIsThePosition) {
    change('z', 0x18);
    bool changed = false;
    const ConsoleFont out = merged_font(own, glyphs, rom, 16, {}, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(console_glyph(out, 'z'), fit_glyph(std::vector<std::uint8_t>(16, 0x18), 16, own));
    EXPECT_EQ(console_glyph(out, 'y'), console_glyph(own, 'y'));
}

TEST_F(VtFontMerge, TheAdaptersOwnCharactersChangeNothing) {
    bool changed = true;
    const ConsoleFont out = merged_font(own, glyphs, rom, 16, {{U'A', 65}}, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(out.data, own.data);
}

}  // namespace
}  // namespace tessaro::console::terminal
