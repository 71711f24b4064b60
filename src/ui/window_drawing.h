// Opening windows on the text screen: the window that grows from its centre (EXPLODE), the
// framed window the screens open on it, and titles centred over a frame (CENTER).
#pragma once
#include <string_view>
#include <vector>

#include "ui/toolkit.h"

namespace tessaro::ui {

// Grows a window from its centre to top..bottom, left..right, clearing and framing each step
// (double-top frame when `double_frame`, else single) in the colour the name selects
// ("window", "screen", "view", "mcalen"; any other name keeps the current colour, which
// stays selected afterwards). Returns .T.
bool EXPLODE(Toolkit& tk, int top, int left, int bottom, int right, bool double_frame,
             std::string_view colour_name);
// The rectangles EXPLODE frames, in order; the last is the target.
std::vector<Rect> explode_frames(const Rect& target);
// The window the screens open: exploded in the colour of the variable given, framed with the
// double-top frame and shadowed below and to the right.
void framed_window(Toolkit& tk, int top, int left, int bottom, int right,
                   const shared::Shared<std::string>& colour = shared::kWindow);

// The message without its outer blanks, in the current colour at `row`, centred on an
// 80-column line.
void CENTER(Toolkit& tk, int row, std::string_view message);
// The column CENTER starts a message of this many characters at.
int center_column(int length);

// Selects the colour string of the variable a colour name names; false when it names none.
bool select_colour_name(Toolkit& tk, std::string_view colour_name);
// Selects the colour string held in a colour variable (shared::kScreen, shared::kStatus, ...),
// given by its descriptor or by name.
void use_colour_variable(Toolkit& tk, const shared::Shared<std::string>& variable);
void use_colour_variable(Toolkit& tk, std::string_view variable);

}  // namespace tessaro::ui
