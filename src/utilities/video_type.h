// The video-type window: the user picks 25, 43 or 50 rows, one of the nineteen character-set
// fonts or the adapter's own characters; the choice is applied at once and kept in FONT.MEM,
// from which the main menu applies it again every time it rebuilds.
#pragma once
#include <string>
#include <vector>

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::utilities {

// The window's 24 items in their order (rows first, then the fonts A to S, reset, exit).
const std::vector<std::string>& video_type_items();

// Esc, Exit or a way out of the prompt bar (a click elsewhere, Left or Right) changes nothing
// and leaves FONT.MEM as it was. The window is left on the screen: the main menu rebuilds it.
void FONT(ui::Toolkit& tk);

}  // namespace tessaro::utilities
