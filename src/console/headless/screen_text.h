// The screen as text: the rows of the PC's screen snapshot as UTF-8 through code page 437 (for
// `screen`, the dump at exit and the tests), and a row's attributes in hex.
#pragma once
#include <string>

#include "pc/screen_snapshot.h"

namespace tessaro::console {

// One row as UTF-8, trailing blanks (bytes 0x00 and 0x20) removed.
std::string screen_row_text(const pc::ScreenSnapshot& screen, int row);
// Every row of the current mode, each ended by a newline.
std::string screen_text(const pc::ScreenSnapshot& screen);
// The row's 80 attributes as two hex digits each, separated by blanks.
std::string attribute_row_text(const pc::ScreenSnapshot& screen, int row);

}  // namespace tessaro::console
