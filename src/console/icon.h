// Tessaro's icon: a framed menu over the shaded background, in the colours of a first start,
// drawn dot for dot with the adapter's ROM glyphs (8 x 8 for the small sizes, 8 x 16 for the
// rest), as the screen itself would show it. The window back end sets it on its window; the
// build writes it as the desktop's icon files.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace tessaro::console {

struct Rgb8 {
    std::uint8_t r, g, b;
};

struct IconPicture {
    int size = 0;                      // width and height in pixels
    std::vector<std::uint8_t> pixels;  // row by row, one colour number (0..15) a pixel
    std::array<Rgb8, 16> palette{};    // the VGA's sixteen colours
};

// The sizes the desktop asks for.
inline constexpr std::array<int, 8> kIconSizes{16, 22, 24, 32, 48, 64, 128, 256};

// The icon at one of kIconSizes (another size gives an empty picture).
IconPicture draw_icon(int size);

}  // namespace tessaro::console
