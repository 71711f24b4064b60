// A small piece the calendar and the phone directory draw with: a double rule across a framed
// window.
#pragma once
#include <string>
#include <string_view>

#include "platform/io/screen.h"
#include "platform/runtime/runtime.h"
#include "ui/toolkit.h"

namespace tessaro::utilities {

// A double line on `row` from `left` to `right`, joined to the frame's sides there (code page
// 437 characters 198 and 181 at the ends).
inline void window_rule(ui::Toolkit& tk, int row, int left, int right) {
    tk.runtime.screen().say(row, left,
                            "\xC6" + std::string(static_cast<std::size_t>(right - left - 1), '\xCD') + "\xB5");
}

}  // namespace tessaro::utilities
