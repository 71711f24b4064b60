#include "console/window/fallback_font.h"

#include <fstream>

namespace tessaro::console::window {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An empty box, one dot in from the cell's edges.
std::vector<std::uint8_t> box(int height) {
    std::vector<std::uint8_t> g(static_cast<std::size_t>(height), 0);
    if (height < 4) return g;
    g[1] = g[static_cast<std::size_t>(height - 2)] = 0x7E;
    for (int l = 2; l < height - 2; ++l) g[static_cast<std::size_t>(l)] = 0x42;
    return g;
}

}  // namespace

bool parse_hex_glyph(const std::string& line, char32_t& c, std::vector<std::uint8_t>& lines) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 6) return false;
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        const int d = hex_digit(line[i]);
        if (d < 0) return false;
        code = code * 16 + static_cast<std::uint32_t>(d);
    }
    std::size_t end = line.size();
    while (end > colon + 1 && (line[end - 1] == '\r' || line[end - 1] == ' ')) --end;
    const std::size_t digits = end - colon - 1;
    if (digits != 32 && digits != 64) return false;
    const int bytes_per_line = static_cast<int>(digits / 32);
    lines.assign(16, 0);
    for (int l = 0; l < 16; ++l) {
        unsigned bits = 0;
        for (int k = 0; k < bytes_per_line * 2; ++k) {
            const int d = hex_digit(line[colon + 1 + static_cast<std::size_t>(l * bytes_per_line * 2 + k)]);
            if (d < 0) return false;
            bits = bits * 16 + static_cast<unsigned>(d);
        }
        if (bytes_per_line == 2) {
            // Two dots to one: a dot shows where either of its pair does.
            unsigned squeezed = 0;
            for (int dot = 0; dot < 8; ++dot)
                if (bits & (3u << (14 - 2 * dot))) squeezed |= 0x80u >> dot;
            bits = squeezed;
        }
        lines[static_cast<std::size_t>(l)] = static_cast<std::uint8_t>(bits);
    }
    c = code;
    return true;
}

void FallbackFont::load() {
    loaded_ = true;
    std::ifstream in(path_);
    std::string line;
    std::vector<std::uint8_t> lines;
    char32_t c = 0;
    while (std::getline(in, line))
        if (parse_hex_glyph(line, c, lines)) shapes_.emplace(c, lines);
}

bool FallbackFont::has(char32_t c) {
    if (!loaded_) load();
    return shapes_.count(c) != 0;
}

const std::uint8_t* FallbackFont::glyph(char32_t c, int height) {
    if (height < 1) height = 1;
    if (height > 16) height = 16;
    auto found = sized_.find({c, height});
    if (found != sized_.end()) return found->second.data();
    if (!loaded_) load();
    std::vector<std::uint8_t> g;
    const auto shape = shapes_.find(c);
    if (shape == shapes_.end()) {
        g = box(height);
    } else {
        // Each line takes the source line at its middle.
        g.resize(static_cast<std::size_t>(height));
        for (int l = 0; l < height; ++l)
            g[static_cast<std::size_t>(l)] = shape->second[static_cast<std::size_t>((2 * l + 1) * 16 / (2 * height))];
    }
    return sized_.emplace(std::make_pair(c, height), std::move(g)).first->second.data();
}

}  // namespace tessaro::console::window
