#include "ui/list_window.h"

#include <algorithm>
#include <cstdlib>

#include "extlib/field_editor.h"
#include "extlib/keyboard_functions.h"
#include "extlib/library.h"
#include "extlib/mouse_functions.h"
#include "extlib/scoped_pointer.h"
#include "extlib/screen_functions.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/lang/blank_text.h"
#include "platform/runtime/runtime.h"
#include "ui/sounds.h"
#include "ui/window_moves.h"

namespace tessaro::ui {

std::string pad_or_cut(std::string_view text, int length) {
    if (length <= 0) return {};
    std::string s(text.substr(0, static_cast<std::size_t>(length)));
    s.resize(static_cast<std::size_t>(length), ' ');
    return s;
}

ListWindow::ListWindow(Toolkit& tk, Rect& caller, bool heading)
    : tk_(tk), caller_(caller), w_(caller), heading_(heading) {}

long ListWindow::setting(int slot) const { return ui::setting(tk_, slot); }

void ListWindow::squeak() { M_SQUEAK(tk_); }

void ListWindow::set_colours(std::optional<int> attribute) {
    auto& lib = tk_.lib;
    if (!attribute || *attribute == -1) {
        color_ = static_cast<int>(extlib::STANDARD(lib));
        pback_ = static_cast<int>(extlib::ENHANCED(lib));
        phigh_ = static_cast<int>(extlib::ROLOC(lib, color_));
    } else {
        color_ = *attribute & 0xFF;
        pback_ = phigh_ = static_cast<int>(extlib::ROLOC(lib, color_));
    }
}

void ListWindow::build_control(bool vertical, bool horizontal) {
    vertical_arrows_ = vertical;
    side_arrows_ = horizontal;
    control_ = "\xFF\xFF\xB3";
    if (vertical) control_ += "\x18\xB3\x19\xB3";
    if (horizontal) control_ += "\x1B\xB3\x1A\xB3";
    minwidth_ = static_cast<int>(control_.size());
}

void ListWindow::grow_to_smallest() {
    while (width() < 11) ++w_.right, --w_.left;
    while (w_.bottom - w_.top < 5) {
        ++w_.bottom;
        if (w_.bottom - w_.top < 5) --w_.top;
    }
}

bool ListWindow::inside_area() const {
    return w_.top >= setting(slot::kAreaTop) && w_.left >= setting(slot::kAreaLeft) &&
           w_.bottom <= setting(slot::kAreaBottom) && w_.right <= setting(slot::kAreaRight);
}

void ListWindow::open() {
    auto& lib = tk_.lib;
    alen_ = w_.bottom - w_.top - 3;
    opened_ = w_;
    background_ = extlib::SAVESCREEN(lib);
    while (extlib::_ISBUTTON(lib, 0)) tk_.runtime.machine().idle_for_mouse();
    extlib::ScopedPointer hidden(lib, false);
    extlib::SCROLL(lib, w_.top, w_.left, w_.bottom, w_.right, 0, color_);
    draw_box();
}

// --- drawing -------------------------------------------------------------------------------

std::string ListWindow::status_line(std::string_view text) const {
    int w = width();
    int title_len = w - minwidth_ - 15;
    std::string title;
    if (title_len > 0) {
        title = "\xB3";
        title += extlib::M_TITLE(tk_.lib);
        title = pad_or_cut(title, title_len);
    }
    return pad_or_cut(text, w - minwidth_ - static_cast<int>(title.size())) + title + control_;
}

void ListWindow::show_status(std::string_view text) {
    extlib::ScopedPointer hidden(tk_.lib, false);
    extlib::PRINT(tk_.lib, w_.bottom - 1, w_.left + 1, status_line(text), phigh_, width());
}

void ListWindow::draw_decorations() {
    std::string frame = extlib::M_FRAME(tk_.lib);
    char bar = frame.size() >= 6 ? frame[5] : '\xCD';
    extlib::PRINT(tk_.lib, w_.bottom - 2, w_.left + 1, std::string(width(), bar), color_);
    show_status(normal_status());
}

void ListWindow::draw_box() {
    extlib::ScopedPointer hidden(tk_.lib, false);
    draw_window_frame(tk_, w_, color_);
    draw_decorations();
}

void ListWindow::draw_line(int i, bool highlighted) {
    if (i < 1 || i > alen_) return;
    std::string text = line_text(i);
    std::string_view shown = text;
    shown.remove_prefix(std::min<std::size_t>(shown.size(), static_cast<std::size_t>(offset_ - 1)));
    extlib::PRINT(tk_.lib, data_row(i), w_.left + 1, shown, highlighted ? pback_ : color_, width());
}

void ListWindow::draw_lines(bool with_highlight) {
    {
        extlib::ScopedPointer hidden(tk_.lib, false);
        for (int i = 1; i <= alen_; ++i) draw_line(i, with_highlight && !resizing_ && i == active_);
    }
    shown_ = with_highlight && !resizing_ ? active_ : 0;
}

// --- geometry of the mouse -----------------------------------------------------------------

int ListWindow::line_under(long row, long col) const {
    if (col < w_.left + 1 || col > w_.left + width()) return 0;
    for (int i = 1; i <= alen_; ++i) {
        if (row == data_row(i)) return i;
    }
    return 0;
}

ListWindow::Cell ListWindow::up_cell() const {
    if (!vertical_arrows_) return {};
    return {w_.bottom - 1, w_.right - (side_arrows_ ? 8 : 4)};
}
ListWindow::Cell ListWindow::down_cell() const {
    if (!vertical_arrows_) return {};
    return {w_.bottom - 1, w_.right - (side_arrows_ ? 6 : 2)};
}
ListWindow::Cell ListWindow::left_cell() const {
    if (!side_arrows_) return {};
    return {w_.bottom - 1, w_.right - 4};
}
ListWindow::Cell ListWindow::right_cell() const {
    if (!side_arrows_) return {};
    return {w_.bottom - 1, w_.right - 2};
}

int ListWindow::read_field(int row, int col, std::string& field) {
    platform::ScopedCursor cursor(tk_.runtime.settings(), tk_.runtime.screen());
    return static_cast<int>(extlib::READS(tk_.lib, row, col, field));
}

std::optional<std::string> ListWindow::status_prompt(std::string_view label) {
    const int length = static_cast<int>(label.size());
    extlib::PRINT(tk_.lib, w_.bottom - 1, w_.left + 1, label, phigh_);
    std::string field(static_cast<std::size_t>(width() - minwidth_ - length), ' ');
    const int ended = read_field(w_.bottom - 1, w_.left + 1 + length, field);
    std::string typed = platform::trim_blanks(field);
    if (ended == key::kEsc || typed.empty()) return std::nullopt;
    return typed;
}

// --- the main loop -----------------------------------------------------------------------------

int ListWindow::next_key(bool mouse_moved) {
    int k = tk_.runtime.keyboard().poll();
    if (k == 0 && !mouse_moved) tk_.runtime.machine().idle();
    return k;
}

bool ListWindow::line_up() {
    if (active_ > 1) {
        --active_;
        return true;
    }
    if (prepend_line()) {
        dropped_last_line();
        draw_all();
    } else {
        at_first_line();
    }
    sync_position();
    return true;
}

bool ListWindow::line_down() {
    if (active_ < alen_) {
        ++active_;
        return true;
    }
    if (append_line()) {
        dropped_first_line();
        draw_all();
    } else {
        at_last_line();
    }
    sync_position();
    return true;
}

namespace {

constexpr std::int64_t kRepeatDelayMicros = 500'000;  // before a held button repeats
constexpr std::int64_t kRepeatMicros = 100'000;       // between repeats
constexpr int kLinesPerNotch = 3;                     // the wheel's step

}  // namespace

bool ListWindow::button_step_due(bool held) {
    if (!held) {
        button_held_ = false;
        return false;
    }
    pc::Machine& machine = tk_.runtime.machine();
    const std::int64_t now = machine.clock.now();
    bool due = false;
    if (!button_held_) {
        button_held_ = true;
        next_step_ = now + kRepeatDelayMicros;
        due = true;
    } else if (now >= next_step_) {
        next_step_ = now + kRepeatMicros;
        due = true;
    }
    // The wait for the next key must end in time for the next step.
    machine.wake_by(next_step_);
    return due;
}

void ListWindow::wait_right_release() {
    while (extlib::_ISBUTTON(tk_.lib, 1)) tk_.runtime.machine().idle_for_mouse();
}

ListWindow::Ending ListWindow::run() {
    auto& lib = tk_.lib;
    auto at = [](const Cell& c, long row, long col) { return c.row >= 0 && row == c.row && col == c.col; };
    // The highlight follows the pointer only once the pointer has moved: a terminal reports
    // no position until the mouse is used, and a pointer left resting over the list must not
    // take the highlight back from the keys.
    long pointer_row = extlib::M_ROW(lib), pointer_col = extlib::M_COL(lib);
    for (;;) {
        if (redraw_) {
            redraw_ = false;
            draw_lines(true);
            on_redraw();
        } else if (active_ != shown_) {
            {
                extlib::ScopedPointer hidden(lib, false);
                draw_line(shown_, false);
                draw_line(active_, true);
            }
            shown_ = active_;
            on_highlight_moved();
        }

        int k = static_cast<int>(extlib::WAITKEY(lib));
        bool left = extlib::_ISBUTTON(lib, 0);
        bool right = extlib::_ISBUTTON(lib, 1);
        long row = extlib::M_ROW(lib), col = extlib::M_COL(lib);
        bool shift = extlib::KBDSTAT(lib, 2);
        bool in_window = row >= w_.top && row <= w_.bottom && col >= w_.left && col <= w_.right;
        const bool pointer_moved = row != pointer_row || col != pointer_col;
        pointer_row = row;
        pointer_col = col;
        // A click on an arrow or a border is one step; holding the button repeats it.
        const bool step = button_step_due(left || right);
        const bool left_step = left && step, right_step = right && step;

        // The wheel moves the highlight a few lines a notch.
        if (const long notches = k == 0 ? extlib::M_WHEEL(lib) : 0; notches != 0) {
            for (long n = 0; n < std::abs(notches) * kLinesPerNotch; ++n) {
                if (notches < 0 ? !on_up() : !on_down()) break;
            }
            extlib::PUTKEY(lib, notches < 0 ? key::kUp : key::kDown);
            continue;
        }

        // 1. A legend item on row 0.
        if (left && row == 0 && dispatch_hot_spot(tk_, hot_spots(), static_cast<int>(col))) {
            while (extlib::_ISBUTTON(lib, 0)) tk_.runtime.machine().idle_for_mouse();
            continue;
        }
        // 2. A click outside the window.
        if (left && row >= 0 && !in_window) {
            if (setting(slot::kClickOutsideEnds) == 1) return Ending::ClickOutside;
            if (step) squeak();
            continue;
        }
        // 3. Width: Shift with the keypad's side arrows, or the right button on the right border.
        if ((shift && (k == key::kShiftRight || k == key::kShiftLeft)) ||
            (right && col == w_.right && row >= w_.top && row <= w_.bottom)) {
            if (setting(slot::kMayWiden) == 0) {
                wait_right_release();
            } else {
                change_width(k);
            }
            continue;
        }
        // 4. Height: Shift with the keypad's up and down, or the right button on the bottom border.
        if ((shift && (k == key::kShiftUp || k == key::kShiftDown)) ||
            (right && row == w_.bottom && col >= w_.left && col <= w_.right)) {
            if (setting(slot::kMayHeighten) == 0) {
                wait_right_release();
            } else {
                change_height(k);
            }
            continue;
        }
        // 5. Move: Scroll Lock, or the right button inside the window above the status line.
        if (extlib::KBDSTAT(lib, 16) ||
            (right && row >= w_.top && row <= w_.bottom - 2 && col >= w_.left && col <= w_.right - 1)) {
            move();
            // The pointer went along with the window: that is no move of the user's, and
            // the highlight keeps its line.
            pointer_row = extlib::M_ROW(lib);
            pointer_col = extlib::M_COL(lib);
            continue;
        }
        // 6. Esc.
        if (k == key::kEsc) {
            extlib::PUTKEY(lib, key::kEsc);
            return Ending::Esc;
        }
        // 7. Enter, or a click on a line (the line under the pointer is the one chosen).
        int under = line_under(row, col);
        if (k == key::kEnter || (left && under > 0)) {
            if (k != key::kEnter && under != active_) {
                active_ = under;
                on_highlight_moved();
            }
            extlib::PUTKEY(lib, key::kEnter);
            return Ending::Chosen;
        }
        auto act = [&](bool acted, int code) {
            if (acted) extlib::PUTKEY(lib, code);
        };
        if (k == key::kUp || (left_step && at(up_cell(), row, col))) {
            act(on_up(), key::kUp);
        } else if (k == key::kDown || (left_step && at(down_cell(), row, col))) {
            act(on_down(), key::kDown);
        } else if (k == key::kLeft || (left_step && at(left_cell(), row, col))) {
            if (setting(slot::kSideArrows) != 0) act(on_left(), key::kLeft);
        } else if (k == key::kRight || (left_step && at(right_cell(), row, col))) {
            if (setting(slot::kSideArrows) != 0) act(on_right(), key::kRight);
        } else if (k == key::kCtrlHome ||
                   (left_step && row == w_.top && col > w_.left && col < w_.right)) {
            act(on_first(), key::kCtrlHome);
        } else if (k == key::kHome) {
            active_ = 1;
            extlib::PUTKEY(lib, key::kHome);
        } else if (k == key::kEnd) {
            active_ = alen_;
            extlib::PUTKEY(lib, key::kEnd);
        } else if (k == key::kCtrlEnd ||
                   (left_step && row == w_.bottom && col > w_.left && col < w_.right)) {
            act(on_last(), key::kCtrlEnd);
        } else if (k == key::kPgUp || (right_step && at(up_cell(), row, col))) {
            act(on_page_up(), key::kPgUp);
        } else if (k == key::kPgDn || (right_step && at(down_cell(), row, col))) {
            act(on_page_down(), key::kPgDn);
        } else {
            bool on_status = left && row == w_.bottom - 1 && col >= w_.left + 1 &&
                             col <= w_.right - minwidth_ - 1;
            if (on_other(k, on_status)) continue;
            // 22. No key: the highlight follows the pointer over the lines.
            if (k == 0 && under > 0 && pointer_moved) active_ = under;
        }
    }
}

// --- gestures ------------------------------------------------------------------------------------

void ListWindow::move() {
    auto& lib = tk_.lib;
    if (setting(slot::kMayMove) == 0) return;
    extlib::ScopedPointer hidden(lib, false);
    draw_line(active_, false);
    int row = static_cast<int>(extlib::M_ROW(lib)), col = static_cast<int>(extlib::M_COL(lib));
    extlib::M_HMICKEYS(lib);
    MOVEWIN(tk_, w_, row, col, shadow_, background_, color_);
    extlib::M_CSRPUT(lib, row, col);
    draw_line(active_, true);
    shown_ = active_;
}

void ListWindow::change_width(int k) {
    auto& lib = tk_.lib;
    int prow = static_cast<int>(extlib::M_ROW(lib));
    extlib::M_HMICKEYS(lib);
    extlib::ScopedPointer hidden(lib, false);
    draw_line(active_, false);
    resizing_ = true;
    for (;;) {
        bool held = extlib::_ISBUTTON(lib, 1);
        if (!(k == key::kShiftRight || k == key::kShiftLeft || held)) break;
        long dir = 0;
        if (held) {
            dir = extlib::M_MOVEMENT(lib);
            extlib::PRINT(lib, prow, w_.right, "\x1D", extlib::ROLOC(lib, color_));
            extlib::M_CSRPUT(lib, prow, w_.right);
        }
        if (dir == 4 || k == key::kShiftLeft) {
            if (w_.right == w_.left + minwidth_ + 1) {
                squeak();
            } else {
                extlib::M_CSROFF(lib);
                _SHADKILL(tk_, w_.top, w_.left, w_.bottom, w_.right, side::kRight, shadow_, background_);
                --w_.right;
                draw_box();
            }
        } else if (dir == 2 || k == key::kShiftRight) {
            if (w_.right >= setting(slot::kAreaRight) - shadow_.right) {
                squeak();
            } else {
                ++w_.right;
                draw_box();
                widened();
            }
        }
        k = next_key(dir != 0);
    }
    resizing_ = false;
    draw_box();
    draw_line(active_, true);
    shown_ = active_;
}

void ListWindow::change_height(int k) {
    auto& lib = tk_.lib;
    extlib::M_VMICKEYS(lib);
    extlib::ScopedPointer hidden(lib, false);
    int pcol = static_cast<int>(extlib::M_COL(lib));
    draw_line(active_, false);
    resizing_ = true;
    for (;;) {
        bool held = extlib::_ISBUTTON(lib, 1);
        if (!(k == key::kShiftUp || k == key::kShiftDown || held)) break;
        long dir = 0;
        if (held) {
            dir = extlib::M_MOVEMENT(lib);
            extlib::M_CSRPUT(lib, w_.bottom, pcol);
            extlib::PRINT(lib, w_.bottom, pcol, "\x12", extlib::ROLOC(lib, color_));
        }
        if (k == key::kShiftUp || dir == 1) {
            if (w_.bottom - w_.top < 5) {
                squeak();
            } else {
                extlib::M_CSROFF(lib);
                _SHADKILL(tk_, w_.top, w_.left, w_.bottom, w_.right, side::kBottom, shadow_, background_);
                if (active_ == alen_) --active_;
                --w_.bottom;
                --alen_;
                dropped_last_line();
                draw_box();
            }
        } else if (k == key::kShiftDown || dir == 3) {
            if (w_.bottom >= setting(slot::kAreaBottom) - shadow_.bottom || alen_ >= capacity()) {
                squeak();
            } else if (append_line()) {
                ++w_.bottom;
                ++alen_;
                draw_box();
                draw_line(alen_, false);
            } else if (prepend_line()) {
                ++w_.bottom;
                ++alen_;
                ++active_;
                // The lines move down one row; the new first line goes on top.
                extlib::SCROLL(lib, data_row(1), w_.left + 1, data_row(alen_), w_.right - 1, -1, color_);
                draw_line(1, false);
                draw_box();
            } else {
                squeak();
            }
        }
        sync_position();
        k = next_key(dir != 0);
    }
    resizing_ = false;
    draw_box();
    draw_line(active_, true);
    shown_ = active_;
}

// --- ending --------------------------------------------------------------------------------

void ListWindow::finish() {
    auto& lib = tk_.lib;
    {
        extlib::ScopedPointer hidden(lib, false);
        draw_line(active_, false);
    }
    set_setting(tk_, slot::kActiveLine, active_);
    set_setting(tk_, slot::kLastTop, w_.top);
    set_setting(tk_, slot::kLastLeft, w_.left);
    set_setting(tk_, slot::kLastBottom, w_.bottom);
    set_setting(tk_, slot::kLastRight, w_.right);
    set_setting(tk_, slot::kEndedOutside, 0);
    if (w_ != opened_) {
        set_setting(tk_, slot::kMoved, 1);
        caller_ = w_;
    } else {
        set_setting(tk_, slot::kMoved, 0);
    }
    if (setting(slot::kRestoreScreen) == 1) extlib::RESTSCREEN(lib, background_);
}

}  // namespace tessaro::ui
