#include "console/terminal/colors.h"

#include <cstdlib>
#include <string_view>

namespace tessaro::console::terminal {

namespace {

// The 16 colours of the EGA default palette in ANSI order.
constexpr std::array<Rgb, 16> kAnsi = {{
    {0x00, 0x00, 0x00},
    {0xAA, 0x00, 0x00},
    {0x00, 0xAA, 0x00},
    {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA},
    {0xAA, 0x00, 0xAA},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0xFF, 0x55, 0x55},
    {0x55, 0xFF, 0x55},
    {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF},
    {0xFF, 0x55, 0xFF},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF},
}};

constexpr std::array<int, 6> kCubeLevels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

int distance(Rgb a, int r, int g, int b) {
    int dr = a.r - r, dg = a.g - g, db = a.b - b;
    return dr * dr + dg * dg + db * db;
}

int nearest_level(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
    return best;
}

}  // namespace

void append_number(std::string& out, int n) {
    char buf[12];
    int i = 12;
    unsigned v = n < 0 ? 0u : static_cast<unsigned>(n);
    do {
        buf[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    out.append(buf + i, static_cast<std::size_t>(12 - i));
}

int nearest_cube256(Rgb c) {
    int ri = nearest_level(c.r), gi = nearest_level(c.g), bi = nearest_level(c.b);
    int cube = 16 + 36 * ri + 6 * gi + bi;
    int cube_d = distance(c, kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]);
    // the grey ramp 232..255 runs 8, 18, ..., 238
    int avg = (c.r + c.g + c.b) / 3;
    int gi2 = avg < 8 ? 0 : (avg - 8 + 5) / 10;
    if (gi2 > 23) gi2 = 23;
    int grey = 8 + 10 * gi2;
    int grey_d = distance(c, grey, grey, grey);
    return grey_d < cube_d ? 232 + gi2 : cube;
}

namespace {

int nearest_ansi(Rgb c, int count) {
    int best = 0, best_d = distance(c, kAnsi[0].r, kAnsi[0].g, kAnsi[0].b);
    for (int i = 1; i < count; ++i) {
        int d = distance(c, kAnsi[i].r, kAnsi[i].g, kAnsi[i].b);
        if (d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

}  // namespace

int nearest_ansi16(Rgb c) { return nearest_ansi(c, 16); }
int nearest_ansi8(Rgb c) { return nearest_ansi(c, 8); }

void append_color(std::string& out, ColorMode mode, Rgb c, bool background) {
    switch (mode) {
        case ColorMode::TrueColor:
            out += background ? ";48;2;" : ";38;2;";
            append_number(out, c.r);
            out += ';';
            append_number(out, c.g);
            out += ';';
            append_number(out, c.b);
            return;
        case ColorMode::Cube256:
            out += background ? ";48;5;" : ";38;5;";
            append_number(out, nearest_cube256(c));
            return;
        case ColorMode::Ansi16: {
            int n = nearest_ansi16(c);
            int base = n < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
            out += ';';
            append_number(out, base + (n & 7));
            return;
        }
        case ColorMode::Ansi8: {
            if (background) {
                out += ";";
                append_number(out, 40 + nearest_ansi8(c));
                return;
            }
            const int n = nearest_ansi16(c);
            out += n < 8 ? ";22;" : ";1;";
            append_number(out, 30 + (n & 7));
            return;
        }
    }
}

}  // namespace tessaro::console::terminal
