// A picture of every character-set font, for a person to look at: fonts.png beside the test
// program (the build directory), each font's whole character range in a row, the 14-line
// glyphs on the left and the 16-line ones on the right, drawn as the character generator
// receives them after each loader has run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "extlib/fonts/font_loaders.h"
#include "extlib/fonts/glyph_tables.h"
#include "library_fixture.h"

namespace tessaro::extlib {
namespace {

// --- a PNG writer: 8-bit grey, the image data in stored (uncompressed) deflate blocks -------

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0) {
    crc = ~crc;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t adler32(std::string_view bytes) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

void chunk(std::string& out, std::string_view type, std::string_view data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type);
    body += data;
    out += body;
    put32(out, crc32(body));
}

std::string png(int width, int height, const std::vector<std::uint8_t>& grey) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        raw.append(reinterpret_cast<const char*>(grey.data()) + static_cast<std::ptrdiff_t>(y) * width,
                   static_cast<std::size_t>(width));
    }
    std::string z = "\x78\x01";
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, at, n);
        at += n;
        if (last) break;
    }
    put32(z, adler32(raw));
    std::string ihdr;
    put32(ihdr, static_cast<std::uint32_t>(width));
    put32(ihdr, static_cast<std::uint32_t>(height));
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, no filter, no interlace
    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

TEST(PngWriter, ChecksumsMatchTheirPublishedValues) {
    EXPECT_EQ(crc32("IEND"), 0xAE426082u);
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(adler32("Wikipedia"), 0x11E60398u);
}

std::filesystem::path build_directory() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

TEST(FontPicture, EveryFontIsDrawnIntoFontsPng) {
    constexpr int kScale = 2, kFirst = 32, kLast = 125, kGap = 4;
    constexpr int kCells = kLast - kFirst + 1;
    const int font_count = fonts::kFontCount;
    const int half = kCells * 8 * kScale;
    const int width = 2 * half + 3 * kGap;
    const int row_height = 16 * kScale + kGap;
    const int height = font_count * row_height + kGap;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height, 255);
    auto dot = [&](int x, int y, std::uint8_t v) {
        for (int dy = 0; dy < kScale; ++dy)
            for (int dx = 0; dx < kScale; ++dx)
                grey[static_cast<std::size_t>(y * kScale + dy) * width + x * kScale + dx] = v;
    };
    int inked = 0;
    for (int f = 0; f < font_count; ++f) {
        for (int side = 0; side < 2; ++side) {
            // Each font as its loader leaves it: EGA for 14 lines, the VGA's 25 rows for 16.
            testing::LibraryRig rig(side == 0 ? pc::AdapterType::EGA : pc::AdapterType::VGA);
            rig.lib.start();
            ASSERT_TRUE(font_loader(f + 4)(rig.lib, std::nullopt));
            const pc::VideoAdapter& video = rig.machine->video;
            const int h = video.char_height();
            ASSERT_EQ(h, side == 0 ? 14 : 16);
            const fonts::GlyphTable& t = *fonts::all_tables()[static_cast<std::size_t>(f)];
            for (int code = kFirst; code <= kLast; ++code) {
                const bool loaded = code >= t.first && code < t.first + t.count;
                const int x0 = (kGap + side * (half + kGap)) / kScale + (code - kFirst) * 8;
                const int y0 = (kGap + f * row_height) / kScale;
                for (int r = 0; r < h; ++r) {
                    const std::uint8_t bits = video.glyphs()[static_cast<std::size_t>(code * h + r)];
                    for (int c = 0; c < 8; ++c) {
                        const bool on = (bits & (0x80 >> c)) != 0;
                        // Cells outside the font's range are tinted: they show the ROM shapes.
                        std::uint8_t v = on ? 0 : (loaded ? ((code & 1) ? 236 : 250) : 200);
                        if (on) ++inked;
                        dot(x0 + c, y0 + r, v);
                    }
                }
            }
        }
    }
    EXPECT_GT(inked, font_count * 2 * 60 * 10);  // every font drew something in most cells
    const std::filesystem::path path = build_directory() / "fonts.png";
    const std::string data = png(width, height, grey);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        ASSERT_TRUE(out.good()) << path;
    }
    EXPECT_EQ(std::filesystem::file_size(path), data.size());
    std::cout << "font picture: " << path.string() << "\n";
}

}  // namespace
}  // namespace tessaro::extlib
