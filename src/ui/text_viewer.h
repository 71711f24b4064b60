// The text-file viewer: a text file of any size in a framed, movable and resizable window, a
// window-full of lines at a time, read through the library's line reader (only the lines on
// screen and their offsets are held). The user scrolls, jumps to the start or end, searches
// for a text (without regard to case) and picks a line.
#pragma once
#include <optional>
#include <string>

#include "platform/lang/value.h"
#include "ui/toolkit.h"

namespace tessaro::ui {

// `source` is a file name (opened, and closed at the end) or the handle of an open file
// (read from its current position and left open). The chosen line's text (tabs expanded), or
// "" for Esc, a click outside (-2 in slot 30), a window outside the toolkit's area (-6) or a
// file that cannot be opened (-7). Slot 30 holds -1 for a choice, 0 for Esc.
std::string MX_VIEW(Toolkit& tk, Rect& window, const platform::Value& source,
                    std::optional<int> attribute = std::nullopt);
std::string MX_VIEW(Toolkit& tk, platform::Value& top, platform::Value& left,
                    platform::Value& bottom, platform::Value& right, const platform::Value& source,
                    std::optional<int> attribute = std::nullopt);

}  // namespace tessaro::ui
