// Small pieces the calendar and the phone directory draw and switch with: a double rule across
// a framed window, and the cursor shown for a scope.
#pragma once
#include <string>
#include <string_view>

#include "platform/io/screen.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "ui/toolkit.h"

namespace tessaro::utilities {

// A double line on `row` from `left` to `right`, joined to the frame's sides there (code page
// 437 characters 198 and 181 at the ends).
inline void window_rule(ui::Toolkit& tk, int row, int left, int right) {
    tk.runtime.screen().say(row, left,
                            "\xC6" + std::string(static_cast<std::size_t>(right - left - 1), '\xCD') + "\xB5");
}

// SET CURSOR ON for a scope; what was set before comes back at its end.
class CursorOn {
public:
    explicit CursorOn(platform::Settings& s) : settings_(s), was_(s.cursor()) { s.set_cursor(true); }
    ~CursorOn() { settings_.set_cursor(was_); }
    CursorOn(const CursorOn&) = delete;
    CursorOn& operator=(const CursorOn&) = delete;

private:
    platform::Settings& settings_;
    bool was_;
};

}  // namespace tessaro::utilities
