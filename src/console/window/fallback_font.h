// Shapes for the characters a program prints that code page 437 has none for: from GNU
// Unifont's hex file when it is installed, else an empty box. Glyphs come in the height of
// the screen's cells (16-line shapes sampled to 14 or 8 lines, wide ones squeezed to 8 dots).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessaro::console::window {

constexpr const char* kUnifontHex = "/usr/share/unifont/unifont.hex";

class FallbackFont {
public:
    explicit FallbackFont(std::string path = kUnifontHex) : path_(std::move(path)) {}

    // `height` bytes, bit 7 leftmost; valid as long as the font lives.
    const std::uint8_t* glyph(char32_t c, int height);
    // Whether the font file had a shape for `c` (it is read on the first question).
    bool has(char32_t c);

private:
    void load();

    std::string path_;
    bool loaded_ = false;
    std::unordered_map<char32_t, std::vector<std::uint8_t>> shapes_;  // 16 lines, 8 dots
    std::map<std::pair<char32_t, int>, std::vector<std::uint8_t>> sized_;
};

// One line of a hex font ("0041:0000000018242442427E424242420000"): the code point and its
// 16 lines of 8 dots (a 16-dot shape squeezed, two dots to one). False for a line that is not
// one.
bool parse_hex_glyph(const std::string& line, char32_t& c, std::vector<std::uint8_t>& lines);

}  // namespace tessaro::console::window
