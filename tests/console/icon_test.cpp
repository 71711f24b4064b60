// The icon: each size the desktop asks for, drawn with the adapter's ROM glyphs in the
// colours of a first start; the large sizes whole multiples of one picture.
#include "console/icon.h"

#include <gtest/gtest.h>

#include "pc/video.h"

namespace tessaro::console {
namespace {

// The pixels of cell (row, col) of a picture drawn with `height`-line glyphs, as a glyph's
// bytes would give them: 1 for foreground, 0 for background; -1 for any other colour.
std::vector<int> cell(const IconPicture& p, int row, int col, int height, std::uint8_t attr) {
    std::vector<int> bits;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t v =
                p.pixels[static_cast<std::size_t>(row * height + y) * p.size + col * 8 + x];
            bits.push_back(v == (attr & 0x0F) ? 1 : v == (attr >> 4) ? 0 : -1);
        }
    return bits;
}

std::vector<int> glyph(std::uint8_t ch, int height) {
    const auto font = pc::rom_font(height);
    std::vector<int> bits;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 8; ++x) bits.push_back(font[ch * height + y] & (0x80 >> x) ? 1 : 0);
    return bits;
}

TEST(Icon, EverySizeIsSquareAndInTheSixteenColours) {
    for (int size : kIconSizes) {
        const IconPicture p = draw_icon(size);
        ASSERT_EQ(p.size, size);
        ASSERT_EQ(p.pixels.size(), static_cast<std::size_t>(size) * size);
        for (std::uint8_t v : p.pixels) ASSERT_LT(v, 16) << size;
        EXPECT_EQ(p.palette[14].r, 0xFF);  // yellow, the window's letters
        EXPECT_EQ(p.palette[1].b, 0xAA);   // blue, its ground
    }
    EXPECT_EQ(draw_icon(20).size, 0);
}

TEST(Icon, TheMenuIsDrawnWithTheRomGlyphs) {
    const IconPicture p = draw_icon(128);
    EXPECT_EQ(cell(p, 0, 0, 16, 0x1A), glyph(0xB0, 16)) << "the shaded background";
    EXPECT_EQ(cell(p, 1, 1, 16, 0x1E), glyph(0xD5, 16)) << "the frame's corner";
    EXPECT_EQ(cell(p, 1, 2, 16, 0x1E), glyph(0xCD, 16)) << "its double top";
    EXPECT_EQ(cell(p, 3, 2, 16, 0x71), glyph('Q', 16)) << "the highlighted first entry";
    EXPECT_EQ(cell(p, 4, 2, 16, 0x1E), glyph('B', 16)) << "the second";
    EXPECT_EQ(cell(p, 7, 5, 16, 0x08), glyph(0xB0, 16)) << "the shadow under the window";
    EXPECT_EQ(cell(draw_icon(32), 0, 0, 8, 0x1E), glyph(0xD5, 8)) << "small sizes: 8 x 8 glyphs";
}

TEST(Icon, LargerSizesAreWholeMultiplesAndTheOddOneIsCut) {
    const IconPicture big = draw_icon(256), base = draw_icon(128);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(big.pixels[y * 256 + x], base.pixels[(y / 2) * 128 + x / 2]) << x << "," << y;
    const IconPicture cut = draw_icon(22), whole = draw_icon(24);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x)
            ASSERT_EQ(cut.pixels[y * 22 + x], whole.pixels[(y + 1) * 24 + x + 1]) << x << "," << y;
}

}  // namespace
}  // namespace tessaro::console
