#include "console/headless/screen_text.h"

#include <cstdio>

#include "pc/cp437.h"

namespace tessaro::console {

std::string screen_row_text(const pc::ScreenSnapshot& screen, int row) {
    int end = screen.columns;
    while (end > 0) {
        const std::uint8_t c = screen.char_at(row, end - 1);
        if (c != 0x00 && c != 0x20) break;
        --end;
    }
    std::string out;
    for (int col = 0; col < end; ++col) out += pc::cp437_utf8(screen.char_at(row, col));
    return out;
}

std::string screen_text(const pc::ScreenSnapshot& screen) {
    std::string out;
    for (int row = 0; row < screen.rows; ++row) {
        out += screen_row_text(screen, row);
        out += '\n';
    }
    return out;
}

std::string attribute_row_text(const pc::ScreenSnapshot& screen, int row) {
    std::string out;
    for (int col = 0; col < screen.columns; ++col) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", screen.attr_at(row, col));
        if (col) out += ' ';
        out += buf;
    }
    return out;
}

}  // namespace tessaro::console
