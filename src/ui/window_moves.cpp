#include "ui/window_moves.h"

#include <algorithm>

#include "extlib/keyboard_functions.h"
#include "extlib/library.h"
#include "extlib/mouse_functions.h"
#include "extlib/screen_functions.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/runtime/runtime.h"
#include "ui/sounds.h"

namespace tessaro::ui {

std::vector<Rect> shadow_repair_pieces(const Rect& w, int which, const ShadowExtent& s,
                                       long position) {
    std::vector<Rect> pieces;
    switch (which) {
        case side::kTop:
            pieces.push_back({w.top - s.top, w.left - s.left, w.top, w.right + s.right});
            break;
        case side::kRight:
            pieces.push_back({w.top - s.top, w.right, w.bottom + s.bottom, w.right + s.right});
            break;
        case side::kBottom:
            pieces.push_back({w.bottom - s.bottom, w.left - s.left, w.bottom + s.bottom,
                              w.right + s.right});
            break;
        case side::kLeft:
            pieces.push_back({w.top - s.top, w.left - s.left, w.bottom + s.bottom, w.left});
            break;
        default:
            return pieces;
    }
    switch (position) {
        case 1:
            pieces.push_back({w.top, w.left - 1, w.top + 1, w.left - 1});
            pieces.push_back({w.bottom + 1, w.right - 1, w.bottom + 1, w.right});
            break;
        case 3:
            pieces.push_back({w.top, w.right + 1, w.top + 1, w.right + 1});
            pieces.push_back({w.bottom + 1, w.left, w.bottom + 1, w.left + 1});
            break;
        case 7:
            pieces.push_back({w.bottom - 1, w.left - 1, w.bottom, w.left - 1});
            pieces.push_back({w.top - 1, w.right - 1, w.top - 1, w.right});
            break;
        case 9:
            pieces.push_back({w.top - 1, w.left, w.top - 1, w.left + 1});
            pieces.push_back({w.bottom - 1, w.right + 1, w.bottom, w.right + 1});
            break;
        default:
            break;
    }
    return pieces;
}

namespace {

// A piece of the background put back where it came from, cut to the screen first (a window
// at the screen's edge has no shadow cells beyond it to repair).
void copy_back(Toolkit& tk, Rect r, const std::string& background) {
    auto& lib = tk.lib;
    int max_row = static_cast<int>(extlib::MAXROW(lib));
    int max_col = static_cast<int>(extlib::MAXCOL(lib));
    r.top = std::max(r.top, 0);
    r.left = std::max(r.left, 0);
    r.bottom = std::min(r.bottom, max_row);
    r.right = std::min(r.right, max_col);
    if (r.bottom < r.top || r.right < r.left) return;
    std::string piece = extlib::SAVESCREEN(lib, r.top, r.left, r.bottom, r.right, background);
    extlib::RESTSCREEN(lib, r.top, r.left, r.bottom, r.right, piece);
}

// Moves the window's cells (frame and content) by one row or column on the screen.
void shift_image(Toolkit& tk, const Rect& w, int drow, int dcol) {
    auto& lib = tk.lib;
    std::string image = extlib::SAVESCREEN(lib, w.top, w.left, w.bottom, w.right);
    extlib::RESTSCREEN(lib, w.top + drow, w.left + dcol, w.bottom + drow, w.right + dcol, image);
}

}  // namespace

void _SHADKILL(Toolkit& tk, int top, int left, int bottom, int right, int which,
               const ShadowExtent& extent, const std::string& background) {
    long position = setting(tk, slot::kShadowPosition);
    for (const Rect& r : shadow_repair_pieces({top, left, bottom, right}, which, extent, position)) {
        copy_back(tk, r, background);
    }
}

void draw_window_frame(Toolkit& tk, const Rect& w, int attribute) {
    std::string frame = extlib::M_FRAME(tk.lib);
    extlib::BOX(tk.lib, w.top, w.left, w.bottom, w.right, std::string_view(frame), attribute,
                setting(tk, slot::kShadowPosition), setting(tk, slot::kShadowAttribute));
}

void MOVEWIN(Toolkit& tk, Rect& w, int& mouse_row, int& mouse_col, const ShadowExtent& s,
             const std::string& background, int attribute) {
    auto& lib = tk.lib;
    auto& keyboard = tk.runtime.keyboard();
    while (extlib::_ISBUTTON(lib, 1) || extlib::KBDSTAT(lib, 16)) {
        long dir = extlib::M_MOVEMENT(lib);
        int k = keyboard.poll();
        if (dir == 1 || k == key::kUp) {
            if (w.top <= setting(tk, slot::kAreaTop) + s.top) {
                M_SQUEAK(tk);
                continue;
            }
            extlib::M_CSROFF(lib);
            shift_image(tk, w, -1, 0);
            _SHADKILL(tk, w.top, w.left, w.bottom, w.right, side::kBottom, s, background);
            --w.top, --w.bottom, --mouse_row;
            draw_window_frame(tk, w, attribute);
        } else if (dir == 3 || k == key::kDown) {
            if (w.bottom >= setting(tk, slot::kAreaBottom) - s.bottom) {
                M_SQUEAK(tk);
                continue;
            }
            extlib::M_CSROFF(lib);
            _SHADKILL(tk, w.top, w.left, w.bottom, w.right, side::kTop, s, background);
            shift_image(tk, w, 1, 0);
            ++w.top, ++w.bottom, ++mouse_row;
            draw_window_frame(tk, w, attribute);
        } else if (dir == 4 || k == key::kLeft) {
            if (w.left <= setting(tk, slot::kAreaLeft) + s.left) {
                M_SQUEAK(tk);
                continue;
            }
            extlib::M_CSROFF(lib);
            shift_image(tk, w, 0, -1);
            _SHADKILL(tk, w.top, w.left, w.bottom, w.right, side::kRight, s, background);
            --w.left, --w.right, --mouse_col;
            draw_window_frame(tk, w, attribute);
        } else if (dir == 2 || k == key::kRight) {
            if (w.right >= setting(tk, slot::kAreaRight) - s.right) {
                M_SQUEAK(tk);
                continue;
            }
            extlib::M_CSROFF(lib);
            shift_image(tk, w, 0, 1);
            _SHADKILL(tk, w.top, w.left, w.bottom, w.right, side::kLeft, s, background);
            ++w.left, ++w.right, ++mouse_col;
            draw_window_frame(tk, w, attribute);
        } else if (k == 0) {
            // Nothing moved and no key: give the time slice back until something happens.
            tk.runtime.machine().idle();
        }
    }
}

}  // namespace tessaro::ui
