#include "console/icon.h"

#include <span>
#include <string_view>

#include "pc/video.h"

namespace tessaro::console {

namespace {

// The colours of a first start: the background pattern in "2+/1", the window and its frame
// in "6+/1", the highlighted entry in "1/7", the shadow in colour 8 on black.
constexpr std::uint8_t kBackground = 0x1A, kWindow = 0x1E, kBar = 0x71, kShadow = 0x08;

constexpr std::array<Rgb8, 16> kVga{{{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00},
                                     {0x00, 0xAA, 0xAA}, {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA},
                                     {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55},
                                     {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                                     {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55},
                                     {0xFF, 0xFF, 0xFF}}};

// One picture of cells: each row a text of CP437 bytes and a text of the same length whose
// letters pick the attribute: b background, w window, h highlight, s shadow.
struct Layout {
    int glyph_height;
    std::vector<std::string_view> text, colours;
};

std::uint8_t attribute(char c) {
    switch (c) {
        case 'b': return kBackground;
        case 'h': return kBar;
        case 's': return kShadow;
        default: return kWindow;
    }
}

// The double-top frame's bytes: D5 CD B8 B3 BE D4; the shade B0; the menu lines F0.
Layout layout_for(int size) {
    switch (size) {
        case 16:
            return {8, {"\xD5\xB8", "\xD4\xBE"}, {"ww", "ww"}};
        case 24:
            return {8, {"\xD5\xCD\xB8", "\xB3\xF0\xB3", "\xD4\xCD\xBE"}, {"www", "whw", "www"}};
        case 32:
            return {8,
                    {"\xD5\xCD\xCD\xB8", "\xB3\xF0\xF0\xB3", "\xB3\xF0\xF0\xB3", "\xD4\xCD\xCD\xBE"},
                    {"wwww", "whhw", "wwww", "wwww"}};
        case 48:
            return {16, {"\xD5\xCD\xCD\xCD\xCD\xB8", "\xB3Menu\xB3", "\xD4\xCD\xCD\xCD\xCD\xBE"},
                    {"wwwwww", "whhhhw", "wwwwww"}};
        case 64:
            return {16,
                    {"\xD5\xCD\xCD\xCD\xCD\xCD\xCD\xB8", "\xB3" "BASIC \xB3", "\xB3" "DOS   \xB3",
                     "\xD4\xCD\xCD\xCD\xCD\xCD\xCD\xBE"},
                    {"wwwwwwww", "whhhhhhw", "wwwwwwww", "wwwwwwww"}};
        case 128:
        case 256:
            return {16,
                    {"\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0",
                     "\xB0\xD5\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB8\xB0",
                     "\xB0\xB3 Main Menu  \xB3\xB0",
                     "\xB0\xB3" "Quorvik 4.0 \xB3\xB0",
                     "\xB0\xB3" "BASIC       \xB3\xB0",
                     "\xB0\xB3" "DOS Window  \xB3\xB0",
                     "\xB0\xD4\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBE\xB0",
                     "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0"},
                    {"bbbbbbbbbbbbbbbb", "bwwwwwwwwwwwwwwb", "bwwwwwwwwwwwwwws", "bwhhhhhhhhhhhhws",
                     "bwwwwwwwwwwwwwws", "bwwwwwwwwwwwwwws", "bwwwwwwwwwwwwwws", "bbssssssssssssss"}};
        default:
            return {0, {}, {}};
    }
}

// The cells drawn at one pixel a dot.
IconPicture draw_cells(const Layout& l) {
    IconPicture p;
    p.palette = kVga;
    const std::span<const std::uint8_t> font = pc::rom_font(l.glyph_height);
    const int rows = static_cast<int>(l.text.size());
    const int cols = rows ? static_cast<int>(l.text[0].size()) : 0;
    const int width = cols * 8, height = rows * l.glyph_height;
    p.size = width;
    p.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const auto ch = static_cast<std::uint8_t>(l.text[r][c]);
            const std::uint8_t a = attribute(l.colours[r][c]);
            for (int y = 0; y < l.glyph_height; ++y) {
                const std::uint8_t bits = font[static_cast<std::size_t>(ch) * l.glyph_height + y];
                for (int x = 0; x < 8; ++x) {
                    const bool on = bits & (0x80 >> x);
                    p.pixels[static_cast<std::size_t>(r * l.glyph_height + y) * width + c * 8 + x] =
                        on ? (a & 0x0F) : (a >> 4);
                }
            }
        }
    }
    return p;
}

// A square picture cut to `size` about its middle, or grown by whole multiples.
IconPicture resized(const IconPicture& from, int size) {
    IconPicture p;
    p.palette = from.palette;
    p.size = size;
    p.pixels.resize(static_cast<std::size_t>(size) * size);
    const int scale = size >= from.size ? size / from.size : 1;
    const int offset = size >= from.size ? 0 : (from.size - size) / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            p.pixels[static_cast<std::size_t>(y) * size + x] =
                from.pixels[static_cast<std::size_t>(y / scale + offset) * from.size + x / scale +
                            offset];
    return p;
}

}  // namespace

IconPicture draw_icon(int size) {
    switch (size) {
        case 22: return resized(draw_cells(layout_for(24)), 22);
        case 256: return resized(draw_cells(layout_for(128)), 256);
        default: break;
    }
    const Layout l = layout_for(size);
    if (l.glyph_height == 0) return {};
    return draw_cells(l);
}

}  // namespace tessaro::console
