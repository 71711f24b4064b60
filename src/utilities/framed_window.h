// The window every screen of the utilities opens: exploded in the colour named, framed with
// the double-top frame and shadowed below and to the right.
#pragma once
#include <string_view>

#include "extlib/screen_functions.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"

namespace tessaro::utilities {

inline void framed_window(ui::Toolkit& tk, int top, int left, int bottom, int right,
                          std::string_view colour = "window") {
    ui::EXPLODE(tk, top, left, bottom, right, true, colour);
    extlib::BOX(tk.lib, top, left, bottom, right, ui::kDoubleTopFrame, -1, 3, 8);
}

}  // namespace tessaro::utilities
