#include "ui/query_box.h"

#include "extlib/keyboard_functions.h"
#include "extlib/mouse_functions.h"
#include "extlib/scoped_pointer.h"
#include "extlib/screen_functions.h"

namespace tessaro::ui {

namespace {

constexpr std::string_view kYes = " Yes ";
constexpr std::string_view kNo = " No  ";

bool inside(const Rect& r, long row, long col) {
    return row >= r.top && row <= r.bottom && col >= r.left && col <= r.right;
}

}  // namespace

QueryGeometry query_geometry(std::string_view question, int rows, int columns) {
    QueryGeometry g;
    std::string text(question);
    if (text.size() < 16) {
        std::string field(16, ' ');
        field.replace((16 - text.size()) / 2, text.size(), text);
        text = field;
    }
    if (columns > 10 && static_cast<int>(text.size()) > columns - 10) text.resize(columns - 10);
    g.text = text;
    int w = static_cast<int>(text.size()) + 6;
    int left = (columns - w) / 2;
    g.box = Rect{rows / 2 - 2, left, rows / 2 + 4, left + w};
    g.text_row = g.box.top + 1;
    g.text_col = g.box.left + 4;
    g.yes = Rect{g.box.top + 3, columns / 2 - 10, g.box.top + 5, columns / 2 - 4};
    g.no = Rect{g.box.top + 3, columns / 2 + 4, g.box.top + 5, columns / 2 + 10};
    g.button_row = g.box.top + 4;
    g.yes_col = columns / 2 - 9;
    g.no_col = columns / 2 + 5;
    return g;
}

bool M_QUERY(Toolkit& tk, std::string_view question, std::optional<int> attribute) {
    auto& lib = tk.lib;
    long color, back;
    if (!attribute || *attribute == -1) {
        color = extlib::STANDARD(lib);
        back = extlib::ENHANCED(lib);
    } else {
        color = *attribute;
        back = extlib::ROLOC(lib, *attribute);
    }
    QueryGeometry g = query_geometry(question, static_cast<int>(extlib::MAXROW(lib)) + 1,
                                     static_cast<int>(extlib::MAXCOL(lib)) + 1);
    bool restore = setting(tk, slot::kRestoreScreen) == 1;
    std::string saved;
    if (restore) {
        saved = extlib::SAVESCREEN(lib, g.box.top - 1, g.box.left - 1, g.box.bottom + 1,
                                   g.box.right + 1);
    }
    extlib::CSROFF(lib);
    while (extlib::ISBUTTON(lib, 0)) {
    }

    std::string frame = extlib::M_FRAME(lib);
    auto draw_buttons = [&](bool yes) {
        extlib::ScopedPointer hidden(lib, false);
        long ya = yes ? back : color, na = yes ? color : back;
        extlib::BOX(lib, g.yes.top, g.yes.left, g.yes.bottom, g.yes.right, std::string_view(frame), ya);
        extlib::PRINT(lib, g.button_row, g.yes_col, kYes, ya);
        extlib::BOX(lib, g.no.top, g.no.left, g.no.bottom, g.no.right, std::string_view(frame), na);
        extlib::PRINT(lib, g.button_row, g.no_col, kNo, na);
    };
    {
        extlib::ScopedPointer hidden(lib, false);
        extlib::SCROLL(lib, g.box.top, g.box.left, g.box.bottom, g.box.right, 0, color);
        extlib::BOX(lib, g.box.top, g.box.left, g.box.bottom, g.box.right, std::string_view(frame),
                    color, setting(tk, slot::kShadowPosition), setting(tk, slot::kShadowAttribute));
        extlib::PRINT(lib, g.text_row, g.text_col, g.text, color);
    }
    bool selected = true;
    draw_buttons(selected);
    while (extlib::ISBUTTON(lib, 0)) {
    }

    std::optional<bool> answer;
    while (!answer) {
        int k = static_cast<int>(extlib::WAITKEY(lib));
        bool shown = selected;
        switch (k) {
            case 0: {
                long row = extlib::M_ROW(lib), col = extlib::M_COL(lib);
                bool left = extlib::_ISBUTTON(lib, 0);
                if (row < 0) break;  // no mouse
                if (!inside(g.box, row, col)) {
                    if (left && setting(tk, slot::kClickOutsideEnds) == 1) {
                        extlib::PUTKEY(lib, key::kEsc);
                        answer = false;
                    }
                } else if (inside(g.yes, row, col)) {
                    selected = true;
                    if (left) {
                        extlib::PUTKEY(lib, 'Y');
                        answer = true;
                    }
                } else if (inside(g.no, row, col)) {
                    selected = false;
                    if (left) {
                        extlib::PUTKEY(lib, 'N');
                        answer = false;
                    }
                }
                break;
            }
            case 'Y':
            case 'y':
                answer = true;
                break;
            case 'N':
            case 'n':
            case key::kEsc:
                answer = false;
                break;
            case key::kEnter:
            case key::kPgUp:
            case key::kPgDn:
                answer = selected;
                break;
            case key::kUp:
            case key::kLeft:
            case key::kHome:
                selected = true;
                break;
            case key::kDown:
            case key::kRight:
            case key::kEnd:
                selected = false;
                break;
            default:
                break;
        }
        if (selected != shown) draw_buttons(selected);
    }
    if (restore) {
        extlib::RESTSCREEN(lib, g.box.top - 1, g.box.left - 1, g.box.bottom + 1, g.box.right + 1,
                           saved);
    }
    return *answer;
}

}  // namespace tessaro::ui
