// Moving a framed, shadowed window over a saved background: the repair of what a moved or
// shrunk window leaves behind (_SHADKILL) and the drag itself (MOVEWIN), by the right mouse
// button or by the arrow keys while Scroll Lock is on.
#pragma once
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace tessaro::ui {

// Sides of a window for the repair.
namespace side {
constexpr int kTop = 1, kRight = 2, kBottom = 3, kLeft = 4;
}

// The rectangles of the background the repair of one side copies back: the side's strip
// (with the shadow beyond it) and, by the shadow position, two corner pieces. `w` is the
// window before the move or resize.
std::vector<Rect> shadow_repair_pieces(const Rect& w, int side, const ShadowExtent& extent,
                                       long shadow_position);

// Copies those pieces of `background` (a whole-screen image) back to the screen; the shadow
// position is the toolkit's (slot 16). Pieces are cut to the screen.
void _SHADKILL(Toolkit& tk, int top, int left, int bottom, int right, int side,
               const ShadowExtent& extent, const std::string& background);

// Drags the window while the right button is held or Scroll Lock is on, one row or column a
// step, never past the toolkit's area (slots 8 to 11) with its shadow: such a step squeaks.
// The window's content travels with it; frame and shadow are redrawn in `attribute`. The
// window and the mouse position come back updated; the caller puts the pointer back.
void MOVEWIN(Toolkit& tk, Rect& window, int& mouse_row, int& mouse_col,
             const ShadowExtent& extent, const std::string& background, int attribute);

// Frame and shadow of a list window as the toolkit draws them (frame M_FRAME, shadow slots 16
// and 17), the inside untouched.
void draw_window_frame(Toolkit& tk, const Rect& w, int attribute);

}  // namespace tessaro::ui
