// The yes/no question: a centred box with the question and two buttons, " Yes " and " No  ",
// answered by key or mouse.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "ui/toolkit.h"

namespace tessaro::ui {

// Where the box and its parts go on a screen of `rows` x `columns`.
struct QueryGeometry {
    std::string text;  // the question as shown (centred in 16 characters, or cut)
    Rect box;
    int text_row = 0, text_col = 0;
    Rect yes, no;      // button frames
    int button_row = 0, yes_col = 0, no_col = 0;  // button texts
};
QueryGeometry query_geometry(std::string_view question, int rows, int columns);

// .T. for Yes. Without an attribute (or -1) the standard and enhanced colours.
bool M_QUERY(Toolkit& tk, std::string_view question, std::optional<int> attribute = std::nullopt);

}  // namespace tessaro::ui
