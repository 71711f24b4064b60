// The array pick list: an array of strings in a framed, movable and resizable window, one
// element picked with the keyboard or the mouse (the directory browser's file list).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/lang/value.h"
#include "ui/toolkit.h"

namespace tessaro::ui {

// Where a pick list's elements come from, for a caller whose lines are made as they are
// shown (a long list need not be made whole for its first screen) or that has more to say
// about them than their lines.
class PickItems {
public:
    virtual ~PickItems() = default;
    virtual int count() const = 0;
    // Element e (1-based) as its line shows it.
    virtual std::string line(int e) const = 0;
    // Its first non-blank character, for the first-letter search (0 for none).
    virtual char lead(int e) const;
    // The length of the longest line, asked for only when the list is scrolled sideways.
    virtual int longest() const = 0;
    // The status line's text while element e is highlighted; nothing: the toolkit's title.
    virtual std::optional<std::string> status(int) const { return std::nullopt; }
    // A title for the top border, at most `room` columns; empty for none.
    virtual std::string title(int room) const {
        static_cast<void>(room);
        return {};
    }
};

// The chosen element's number (1-based), 0 for Esc, -2 for a click outside (when slot 3
// allows it), -3 for an empty array, -4 when no line fits, -5 when the window is narrower
// than its control strip, -6 when it lies outside the toolkit's area. The result is also left
// in slot 30. `window` is updated when the user moved or resized it (slot 28 then 1).
int MX_CHOICE(Toolkit& tk, Rect& window, const std::vector<std::string>& items,
              std::optional<int> attribute = std::nullopt);
int MX_CHOICE(Toolkit& tk, Rect& window, const PickItems& items,
              std::optional<int> attribute = std::nullopt);
// The same on the four geometry variables (top, left, bottom, right) passed by reference.
int MX_CHOICE(Toolkit& tk, platform::Value& top, platform::Value& left, platform::Value& bottom,
              platform::Value& right, const std::vector<std::string>& items,
              std::optional<int> attribute = std::nullopt);
int MX_CHOICE(Toolkit& tk, platform::Value& top, platform::Value& left, platform::Value& bottom,
              platform::Value& right, const PickItems& items,
              std::optional<int> attribute = std::nullopt);

}  // namespace tessaro::ui
