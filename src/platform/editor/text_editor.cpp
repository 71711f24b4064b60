/*
 * Runs an editing session over a text buffer in a window of the screen, with optional wrapping of
 * long lines into rows. The cursor is kept as a line and a character position, and the window as
 * its top row and leftmost column; rows and columns are worked out from these through a small
 * cache of line layouts. The run loop looks at the mouse first, then the keyboard, and redraws
 * after whatever it handled. A key goes first to the editor's own movement and editing commands,
 * and one they refuse is offered to the user function, whose answer is carried out as an action.
 * Handlers change the cursor and text without scrolling to the cursor, because the redraw brings
 * it back into view before drawing.
 */
#include "platform/editor/text_editor.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "platform/editor/text_buffer.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"

namespace tessaro::platform {

namespace {

// Display columns a character takes at `column` of its row.
int width_at(char c, int column, int tab) { return c == '\t' ? tab - column % tab : 1; }

// Words are separated by spaces and tabs alone; punctuation belongs to the word it touches.
bool blank(char c) { return c == ' ' || c == '\t'; }

// Rows one notch of the mouse wheel scrolls.
constexpr int kWheelRows = 3;

}  // namespace

// The row is the last one starting at or before `pos`. With starts {0, 6}, position 5 is in row 0
// and position 6 in row 1. The first start is 0, so the subtraction cannot go below zero.
std::size_t TextEditor::Layout::row_of(std::size_t pos) const {
    auto it = std::upper_bound(starts.begin(), starts.end(), pos);
    return static_cast<std::size_t>(it - starts.begin()) - 1;
}

// The attribute is taken from opt_ and not from `options`, which has been moved from by then; opt_
// must therefore stay declared before attr_.
TextEditor::TextEditor(Screen& screen, Keyboard& keyboard, const Procedures* procedures,
                       TextBuffer& text, TextEditorOptions options)
    : screen_(screen),
      keyboard_(keyboard),
      procedures_(procedures),
      machine_(screen.machine()),
      text_(text),
      opt_(std::move(options)),
      attr_(opt_.attribute ? *opt_.attribute : screen.standard()) {
    // An inverted window collapses to one row or column, so the loops and divisions below can
    // count on at least one of each.
    if (opt_.bottom < opt_.top) opt_.bottom = opt_.top;
    if (opt_.right < opt_.left) opt_.right = opt_.left;
    // A tab size of zero would divide by zero in width_at().
    if (opt_.tab_size < 1) opt_.tab_size = 1;
    if (opt_.line_length < 1) opt_.line_length = 1;
    if (opt_.single_line) wrap_ = false;
}

bool TextEditor::insert_mode() const { return keyboard_.insert_mode(); }

// Zero stands for no wrapping: layout() then leaves the whole line as one row.
int TextEditor::wrap_width() const { return wrap_ ? opt_.line_length : 0; }

// --- layout -------------------------------------------------------------------------------------

const TextEditor::Layout& TextEditor::layout(std::size_t line) const {
    // A cached layout is good while line, text generation and wrap width all match. Each edit
    // raises the generation, so edits need not clear the cache; old entries simply stop matching.
    // The reference returned points into a cache slot that a later call may refill for another
    // line, so use it before asking for many other lines.
    const int width = wrap_width();
    const std::uint64_t generation = text_.generation();
    CachedLayout* oldest = &cache_[0];
    for (CachedLayout& c : cache_) {
        if (c.line == line && c.generation == generation && c.width == width) {
            c.used = ++cache_clock_;
            return c.layout;
        }
        // The slot with the smallest clock value is the one unused for longest, and it is the one
        // refilled on a miss.
        if (c.used < oldest->used) oldest = &c;
    }
    CachedLayout& c = *oldest;
    c.line = line;
    c.generation = generation;
    c.width = width;
    c.used = ++cache_clock_;
    Layout& l = c.layout;
    text_.cells(line, l.cells);
    // Even an empty line has one row, starting at 0, which gives the cursor a place to stand.
    l.starts.assign(1, 0);
    if (width <= 0) return l;
    // Rows break after the last blank that fits; a word longer than the row is cut. A blank
    // just past the width hangs at the end of its row rather than starting the next one.
    const std::string& cells = l.cells;
    const std::size_t n = cells.size();
    std::size_t s = 0;
    for (;;) {
        int w = 0;
        // Measures how much fits from `s` on. `w` starts at 0 for each row, so tab stops count
        // from the start of the row, not of the line. Only a space is remembered as a place to
        // break.
        std::size_t i = s, after_blank = std::string::npos;
        while (i < n) {
            const int cw = width_at(cells[i], w, opt_.tab_size);
            if (w + cw > width) break;
            w += cw;
            ++i;
            if (cells[i - 1] == ' ') after_blank = i;
        }
        if (i >= n) break;
        // The next start must lie beyond `s` or the loop would not end. With width 10, "hello
        // world" stops at the 'd' and breaks after the space, giving starts {0, 6}. With width 5
        // the space itself does not fit and hangs, again giving 6. A tab of 8 in a row of 5 does
        // not fit even alone, so it is taken anyway through s + 1.
        std::size_t e;
        if (cells[i] == ' ')
            e = i + 1;
        else if (after_blank != std::string::npos)
            e = after_blank;
        else
            e = i > s ? i : s + 1;
        // A row ending with the text is followed by an empty one for the cursor to stand in.
        l.starts.push_back(e);
        if (e >= n) break;
        s = e;
    }
    return l;
}

// Adds up widths from the row's start, since a tab's width depends on the column it begins at:
// with tabs of 8, position 2 in "a\tb" is column 1 + 7 = 8.
int TextEditor::column_in_row(const Layout& l, std::size_t row, std::size_t pos) const {
    int w = 0;
    const std::size_t end = std::min(pos, l.cells.size());
    for (std::size_t i = l.starts[row]; i < end; ++i) w += width_at(l.cells[i], w, opt_.tab_size);
    return w;
}

// The reverse of column_in_row(). A column inside a tab gives the tab itself, and one past the
// text gives the last place the row allows. With starts {0, 6}, column 40 of row 0 gives position
// 5, because 6 would already show the cursor on row 1.
std::size_t TextEditor::position_at(const Layout& l, std::size_t row, int column) const {
    const std::size_t s = l.starts[row], e = l.row_end(row);
    // The cursor can stand after the last character only on a line's last row; on the other
    // rows that place is the start of the next one.
    const std::size_t last = row + 1 == l.rows() ? e : std::max(s, e - 1);
    int w = 0;
    for (std::size_t i = s; i < e; ++i) {
        const int cw = width_at(l.cells[i], w, opt_.tab_size);
        if (column < w + cw) return std::min(i, last);
        w += cw;
    }
    return last;
}

// Steps through the display rows of the whole text, from a line's last row to the next line's
// first; nothing is returned at the end of the text.
std::optional<TextEditor::RowPos> TextEditor::next_row(RowPos p) const {
    if (p.row + 1 < layout(p.line).rows()) return RowPos{p.line, p.row + 1};
    if (p.line + 1 < text_.line_count()) return RowPos{p.line + 1, 0};
    return std::nullopt;
}

std::optional<TextEditor::RowPos> TextEditor::previous_row(RowPos p) const {
    if (p.row > 0) return RowPos{p.line, p.row - 1};
    if (p.line == 0) return std::nullopt;
    return RowPos{p.line - 1, layout(p.line - 1).rows() - 1};
}

TextEditor::RowPos TextEditor::cursor_row() const {
    return RowPos{line_, layout(line_).row_of(pos_)};
}

int TextEditor::window_column() const {
    const Layout& l = layout(line_);
    return column_in_row(l, l.row_of(pos_), pos_) - left_;
}

// Takes as many steps down as the window has rows. If all succeed, there is a row just under the
// window's last one.
bool TextEditor::text_below_window() const {
    RowPos p = top_;
    for (int i = 0; i < rows(); ++i) {
        auto n = next_row(p);
        if (!n) return false;
        p = *n;
    }
    return true;
}

// --- view ---------------------------------------------------------------------------------------

void TextEditor::keep_cursor_in_view() {
    // Edits and wrap changes do not adjust top_, so it may name a line that is gone or a row its
    // line no longer has. Both are clamped before the layout is used.
    if (top_.line >= text_.line_count()) top_ = RowPos{text_.line_count() - 1, 0};
    top_.row = std::min(top_.row, layout(top_.line).rows() - 1);
    const RowPos c = cursor_row();
    if (c < top_) {
        top_ = c;
    } else {
        // Looks for the cursor among the rows the window shows, walking row by row because lines
        // take differing numbers of rows.
        RowPos p = top_;
        bool seen = p == c;
        for (int i = 1; i < rows() && !seen; ++i) {
            auto n = next_row(p);
            if (!n) break;
            p = *n;
            seen = p == c;
        }
        // The cursor is below the window, so the top is set rows() - 1 rows above it, which puts
        // the cursor on the bottom row, or higher if the text begins sooner.
        if (!seen) {
            top_ = c;
            for (int i = 1; i < rows(); ++i) {
                auto b = previous_row(top_);
                if (!b) break;
                top_ = *b;
            }
        }
    }
    const Layout& l = layout(line_);
    const int col = column_in_row(l, c.row, pos_);
    // Sideways scrolling goes a quarter window further than needed, so that typing on does not
    // shift the view at each character. With 80 columns and left_ 0, reaching column 80 sets left_
    // to 20 and the cursor shows at column 60.
    const int step = std::max(1, columns() / 4);
    if (col < left_) left_ = std::max(0, col - step);
    if (col >= left_ + columns()) left_ = col - columns() + step;
    // The comparison is strict because the cursor can stand at column line_length itself, on a
    // hanging blank or after a full last row, and so needs one column more than the text.
    if (wrap_ && opt_.line_length < columns()) left_ = 0;
}

// Moves the window alone and returns how many rows it really moved, as a positive number in both
// directions. Going down stops once the text's last row is in the window.
int TextEditor::scroll(int rows_to_scroll) {
    int done = 0;
    for (; done < std::abs(rows_to_scroll); ++done) {
        if (rows_to_scroll < 0) {
            auto t = previous_row(top_);
            if (!t) break;
            top_ = *t;
        } else {
            if (!text_below_window()) break;
            top_ = *next_row(top_);
        }
    }
    return done;
}

// The view is settled first, since what follows assumes that the cursor's row is among those
// drawn.
void TextEditor::render() {
    keep_cursor_in_view();
    const int width = columns();
    const RowPos cursor = cursor_row();
    int cursor_screen_row = 0;
    std::optional<RowPos> p = top_;
    for (int r = 0; r < rows(); ++r) {
        const int row = opt_.top + r;
        int drawn = 0;
        if (p) {
            if (*p == cursor) cursor_screen_row = r;
            const Layout& l = layout(p->line);
            const std::size_t s = l.starts[p->row], e = l.row_end(p->row);
            int w = 0;
            // `w` counts columns from the row's start, including those scrolled off to the left,
            // so tabs keep their width. With left_ 3, a leading tab of 8 draws its last five
            // columns as spaces.
            for (std::size_t i = s; i < e && w < left_ + width; ++i) {
                const char c = l.cells[i];
                const int cw = width_at(c, w, opt_.tab_size);
                for (int k = 0; k < cw; ++k, ++w) {
                    if (w < left_ || w >= left_ + width) continue;
                    screen_.put(row, opt_.left + (w - left_),
                                static_cast<std::uint8_t>(c == '\t' ? ' ' : c), attr_);
                    ++drawn;
                }
            }
            p = next_row(*p);
        }
        // Filling up with spaces wipes what was there before, both after short rows and on rows
        // below the end of the text.
        for (int col = drawn; col < width; ++col) screen_.put(row, opt_.left + col, ' ', attr_);
    }
    screen_.place_input_cursor(opt_.top + cursor_screen_row, opt_.left + window_column());
}

// A place below the last row of the text falls on that last row, and position_at() limits the
// column likewise.
void TextEditor::place_at_window(int row, int column) {
    RowPos p = top_;
    for (int i = 0; i < row; ++i) {
        auto n = next_row(p);
        if (!n) break;
        p = *n;
    }
    line_ = p.line;
    pos_ = position_at(layout(p.line), p.row, column + left_);
    forget_goal();
}

// --- the edit loop ------------------------------------------------------------------------------

void TextEditor::start() {
    started_ = true;
    // The line option counts from 1, with 0 also meaning the first line, while the column option
    // is used as a position from 0. Both are clamped to the text.
    line_ = std::min(opt_.line > 0 ? opt_.line - 1 : 0, text_.line_count() - 1);
    pos_ = std::min(opt_.column, text_.length(line_));
    const RowPos c = cursor_row();
    top_ = c;
    // Puts the cursor on the window row asked for by moving the top up that many rows, or fewer
    // when the text begins sooner.
    for (int i = 0; i < opt_.window_row && i < rows() - 1; ++i) {
        auto b = previous_row(top_);
        if (!b) break;
        top_ = *b;
    }
    const Layout& l = layout(line_);
    // Chooses left_ so that the cursor appears at the window column asked for: at column 100 with
    // window column 10, left_ becomes 90.
    left_ = std::max(
        0, column_in_row(l, c.row, pos_) - std::clamp(opt_.window_column, 0, columns() - 1));
}

EditEnd TextEditor::run() {
    // The cursor shows where the next character goes while the text is edited; afterwards the
    // screen shows it or not as before.
    ScopedCursorShown cursor_back(screen_);
    auto& mouse = machine_.mouse;
    // Records the mouse as it is now, so that a button already held on entry does not count as a
    // press.
    mouse_buttons_ = mouse.buttons();
    mouse_row_ = mouse.row();
    mouse_col_ = mouse.col();
    // A later run() on the same editor skips this and goes on from the position it had.
    if (!started_) {
        start();
        render();
        // The user function is asked again after each action it returns, so it can set up several
        // things in turn; the default action ends the loop. Without a user function the first call
        // already gives the default.
        for (;;) {
            const int action = call_user(edit_mode::kStartUp);
            if (action == edit_action::kDefault) break;
            if (auto end = perform(action, 0)) return *end;
            render();
        }
    }
    render();
    bool idle_told = false;
    for (;;) {
        if (mouse_placed() || wheel_scrolled()) {
            idle_told = false;
            render();
            continue;
        }
        const std::optional<int> code = keyboard_.read_raw();
        if (!code) {
            // The idle call is made once for each quiet spell; a key or a mouse action allows it
            // again. Until then the loop just lets the machine idle.
            if (!idle_told) {
                idle_told = true;
                const int action = call_user(edit_mode::kIdle);
                if (action != edit_action::kDefault)
                    if (auto end = perform(action, 0)) return *end;
                render();
                continue;
            }
            machine_.idle();
            continue;
        }
        if (*code == 0) continue;  // the null keystroke
        idle_told = false;
        // A key with a binding runs that instead, so it reaches neither the editing commands nor
        // the user function and is not recorded as the last key here.
        if (keyboard_.bound(*code)) {
            keyboard_.run_bound(*code);
            render();
            continue;
        }
        // Recorded before the key is handled, so it is already set when the user function runs.
        keyboard_.set_lastkey(*code);
        if (auto end = key(*code)) return *end;
        render();
    }
}

bool TextEditor::mouse_placed() {
    auto& mouse = machine_.mouse;
    if (!mouse.installed()) return false;
    const int buttons = mouse.buttons(), row = mouse.row(), col = mouse.col();
    const bool held_before = (mouse_buttons_ & pc::button::kLeft) != 0;
    const bool moved = row != mouse_row_ || col != mouse_col_;
    // The state is stored before any early return, so that the next poll compares with this one.
    mouse_buttons_ = buttons;
    mouse_row_ = row;
    mouse_col_ = col;
    // A press puts the cursor there; dragging with the button held carries it along.
    if (!(buttons & pc::button::kLeft) || (held_before && !moved)) return false;
    if (row < opt_.top || row > opt_.bottom || col < opt_.left || col > opt_.right) return false;
    place_at_window(row - opt_.top, col - opt_.left);
    return true;
}

bool TextEditor::wheel_scrolled() {
    auto& mouse = machine_.mouse;
    if (!mouse.installed()) return false;
    const int notches = mouse.read_wheel();
    if (notches == 0) return false;
    scroll(notches * kWheelRows);
    // The cursor stays where it is while it is in the window, else it comes to its edge.
    const RowPos c = cursor_row();
    RowPos last = top_;
    for (int i = 1; i < rows(); ++i) {
        auto n = next_row(last);
        if (!n) break;
        last = *n;
    }
    // If the cursor is outside the window it has to be moved here, or the next redraw would scroll
    // straight back to it. It goes to the nearest edge row, at the remembered column.
    if (c >= top_ && c <= last) return true;
    if (goal_ < 0) goal_ = column_in_row(layout(line_), c.row, pos_);
    const RowPos to = c < top_ ? top_ : last;
    line_ = to.line;
    pos_ = position_at(layout(to.line), to.row, goal_);
    return true;
}

// Passes mode, line, column and window column in that order. With no user function, or an answer
// that is not a number, the key keeps its default meaning.
int TextEditor::call_user(int mode) {
    if (opt_.user_function.empty() || !procedures_) return edit_action::kDefault;
    const std::array<Value, 4> args = {Value(mode), Value(static_cast<double>(line())),
                                       Value(static_cast<double>(column())),
                                       Value(window_column())};
    const Value r = procedures_->call(opt_.user_function, args);
    return r.is_number() ? static_cast<int>(r.num()) : edit_action::kDefault;
}

// The user function sees just the keys own_key() refuses. Enter saves a single-line text, which
// has no second line to split into.
std::optional<EditEnd> TextEditor::key(int code) {
    if (own_key(code)) return std::nullopt;
    if (code == key::kEnter && opt_.single_line) return EditEnd::Saved;
    const int mode = text_.changed() ? edit_mode::kKeyChanged : edit_mode::kKeyUnchanged;
    return perform(call_user(mode), code);
}

// Returns a value when the session is to end and nothing when it goes on. Callers that have no key
// pass code 0, which matches none of the default keys.
std::optional<EditEnd> TextEditor::perform(int action, int code) {
    if (action == edit_action::kDefault) {
        // A key's own meaning; the codes the actions share with their keys.
        switch (code) {
            case key::kEsc: action = edit_action::kAbandon; break;
            case key::kCtrlW: action = edit_action::kSave; break;
            case key::kIns: action = edit_action::kToggleInsert; break;
            case key::kCtrlN: action = edit_action::kInsertLine; break;
            default: return std::nullopt;
        }
    }
    switch (action) {
        case edit_action::kSave: return EditEnd::Saved;
        case edit_action::kAbandon: return EditEnd::Abandoned;
        case edit_action::kToggleInsert: toggle_insert(); break;
        case edit_action::kToggleWrap:
            if (!opt_.single_line) wrap_ = !wrap_;
            break;
        case edit_action::kToggleScroll: scroll_lock_ = !scroll_lock_; break;
        case edit_action::kInsertLine:
            if (opt_.update && !opt_.single_line) {
                // The new line takes the current index, so line_ already names it and the old line
                // moves down.
                text_.insert_line(line_);
                pos_ = 0;
                forget_goal();
            }
            break;
        case edit_action::kDeleteLine:
            if (opt_.update) {
                text_.erase_line(line_);
                // Deleting the last line leaves line_ one past the end, so it is clamped before
                // the new line's length is asked for.
                line_ = std::min(line_, text_.line_count() - 1);
                pos_ = std::min(pos_, text_.length(line_));
                forget_goal();
            }
            break;
        default: break;  // 32 and anything unknown: the key is dropped
    }
    return std::nullopt;
}

void TextEditor::toggle_insert() {
    const bool on = !keyboard_.insert_mode();
    keyboard_.set_insert_mode(on);
    // The shift state's insert bit is changed along with the keyboard's mode, so that the two
    // agree.
    auto s = machine_.keyboard.shift_state();
    machine_.keyboard.set_shift_state(on ? static_cast<std::uint8_t>(s | pc::shift::kInsert)
                                         : static_cast<std::uint8_t>(s & ~pc::shift::kInsert));
}

// Returns true when the key was used up. False hands it on to the user function, as with the up
// and down keys in a single-line text.
bool TextEditor::own_key(int code) {
    const std::size_t len = text_.length(line_);
    switch (code) {
        case key::kLeft:
            if (pos_ > 0) {
                --pos_;
            } else if (line_ > 0 && !opt_.single_line) {
                --line_;
                pos_ = text_.length(line_);
            }
            forget_goal();
            return true;
        case key::kRight:
            if (pos_ < len) {
                ++pos_;
            } else if (line_ + 1 < text_.line_count()) {
                ++line_;
                pos_ = 0;
            }
            forget_goal();
            return true;
        case key::kUp:
        case key::kDown:
            if (opt_.single_line) return false;
            move_vertically(code == key::kUp ? -1 : 1);
            return true;
        case key::kPgUp:
        case key::kPgDn:
            if (opt_.single_line) return false;
            page(code == key::kPgUp ? -1 : 1);
            return true;
        // The first press goes to the start of the display row and a second to the start of the
        // line: with starts {0, 6}, position 9 goes to 6, then to 0.
        case key::kHome: {
            const Layout& l = layout(line_);
            const std::size_t row_start = l.starts[l.row_of(pos_)];
            pos_ = pos_ == row_start ? 0 : row_start;
            forget_goal();
            return true;
        }
        case key::kEnd: {
            const Layout& l = layout(line_);
            const std::size_t row = l.row_of(pos_);
            // On a row that is not the line's last, the place after its last character belongs to
            // the next row, so End stops one short. With starts {0, 6} and length 11, position 2
            // goes to 5, then to 11.
            const std::size_t row_end = row + 1 == l.rows() ? len : l.row_end(row) - 1;
            pos_ = pos_ == row_end ? len : row_end;
            forget_goal();
            return true;
        }
        case key::kCtrlLeft: word_left(); return true;
        case key::kCtrlRight: word_right(); return true;
        case key::kCtrlHome:
        case key::kCtrlPgUp:
            line_ = 0;
            pos_ = 0;
            forget_goal();
            return true;
        case key::kCtrlPgDn:
            line_ = text_.line_count() - 1;
            pos_ = text_.length(line_);
            forget_goal();
            return true;
        default: break;
    }
    return opt_.update && edit_key(code);
}

bool TextEditor::edit_key(int code) {
    forget_goal();
    switch (code) {
        case key::kEnter:
            if (opt_.single_line) return false;
            text_.split(line_, pos_);
            ++line_;
            pos_ = 0;
            return true;
        case key::kBkSp: backspace(); return true;
        case key::kDel:
            if (pos_ < text_.length(line_))
                text_.erase(line_, pos_, 1);
            else if (line_ + 1 < text_.line_count())
                text_.join(line_);
            return true;
        case key::kCtrlY:
            // The delete action by itself keeps the column where it can; this key also returns to
            // the start of the line.
            perform(edit_action::kDeleteLine, 0);
            pos_ = 0;
            return true;
        case key::kCtrlT: delete_word_right(); return true;
        case key::kCtrlBkSp: delete_word_left(); return true;
        case key::kTab:
            if (opt_.single_line) return false;
            type('\t');
            return true;
        default: break;
    }
    // Whatever the switch did not claim in this range is typed as one CP437 character. Other codes
    // are refused and go on to the user function.
    if (code >= 32 && code <= 255) {
        type(static_cast<char>(code));
        return true;
    }
    return false;
}

void TextEditor::type(char ch) {
    const std::string_view one(&ch, 1);
    // At the end of the line there is nothing to replace, so the character is inserted in either
    // mode.
    if (keyboard_.insert_mode() || pos_ >= text_.length(line_))
        text_.insert(line_, pos_, one);
    else
        text_.overwrite(line_, pos_, one);
    ++pos_;
}

void TextEditor::move_vertically(int rows_to_move) {
    const RowPos c = cursor_row();
    // The column aimed for is taken on the first vertical move and kept until another action
    // forgets it. From column 30 through a line of 5 characters, the cursor comes back to column
    // 30 on the next long line.
    if (goal_ < 0) goal_ = column_in_row(layout(line_), c.row, pos_);
    std::optional<RowPos> target = rows_to_move < 0 ? previous_row(c) : next_row(c);
    if (!target) return;
    // In scroll lock the text moves under the cursor, which keeps its row while the window
    // can scroll.
    if (scroll_lock_) scroll(rows_to_move);
    line_ = target->line;
    pos_ = position_at(layout(line_), target->row, goal_);
}

void TextEditor::page(int direction) {
    RowPos c = cursor_row();
    if (goal_ < 0) goal_ = column_in_row(layout(line_), c.row, pos_);
    // Counts the rows the cursor really moved, so near either end of the text the window is not
    // asked to scroll further than that.
    int moved = 0;
    for (int i = 0; i < rows(); ++i) {
        auto n = direction < 0 ? previous_row(c) : next_row(c);
        if (!n) break;
        c = *n;
        ++moved;
    }
    scroll(direction < 0 ? -moved : moved);
    line_ = c.line;
    pos_ = position_at(layout(line_), c.row, goal_);
}

// Skips the rest of the word and then the blanks after it: in "one  two", position 1 goes to 5.
// From the end of a line it goes to the next line's first character that is not blank.
void TextEditor::word_right() {
    forget_goal();
    const std::string cells = text_.cells(line_);
    if (pos_ >= cells.size()) {
        if (line_ + 1 >= text_.line_count()) return;
        ++line_;
        pos_ = 0;
        const std::string next = text_.cells(line_);
        while (pos_ < next.size() && blank(next[pos_])) ++pos_;
        return;
    }
    while (pos_ < cells.size() && !blank(cells[pos_])) ++pos_;
    while (pos_ < cells.size() && blank(cells[pos_])) ++pos_;
}

// Skips blanks first and then the word before them, so position 5 in "one  two" goes to 0. At the
// start of a line the search carries on from the end of the line above.
void TextEditor::word_left() {
    forget_goal();
    if (pos_ == 0) {
        if (line_ == 0 || opt_.single_line) return;
        --line_;
        pos_ = text_.length(line_);
    }
    const std::string cells = text_.cells(line_);
    while (pos_ > 0 && blank(cells[pos_ - 1])) --pos_;
    while (pos_ > 0 && !blank(cells[pos_ - 1])) --pos_;
}

// Deletes up to where word_right() would stop within the line: "one  two" at position 0 loses five
// characters and leaves "two". At the end of the line it joins the next one instead.
void TextEditor::delete_word_right() {
    const std::string cells = text_.cells(line_);
    if (pos_ >= cells.size()) {
        if (line_ + 1 < text_.line_count()) text_.join(line_);
        return;
    }
    std::size_t e = pos_;
    while (e < cells.size() && !blank(cells[e])) ++e;
    while (e < cells.size() && blank(cells[e])) ++e;
    text_.erase(line_, pos_, e - pos_);
}

void TextEditor::delete_word_left() {
    if (pos_ == 0) {
        backspace();
        return;
    }
    const std::string cells = text_.cells(line_);
    std::size_t from = pos_;
    while (from > 0 && blank(cells[from - 1])) --from;
    while (from > 0 && !blank(cells[from - 1])) --from;
    // The count needs the old pos_, so the cursor moves to the start of the gap after the erase.
    text_.erase(line_, from, pos_ - from);
    pos_ = from;
}

void TextEditor::backspace() {
    if (pos_ > 0) {
        text_.erase(line_, --pos_, 1);
    } else if (line_ > 0) {
        // The length is read before the join, because afterwards it includes the joined text.
        // Joining "de" onto "abc" puts the cursor at 3, between the two.
        const std::size_t joint = text_.length(line_ - 1);
        text_.join(line_ - 1);
        --line_;
        pos_ = joint;
    }
}

}  // namespace tessaro::platform
