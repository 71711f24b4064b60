#include "console/terminal/renderer.h"

#include <algorithm>
#include <string_view>

#include "pc/cp437.h"

namespace tessaro::console::terminal {

namespace {

constexpr std::uint8_t kNoticeAttr = 0x70;

// Bytes of a CSI sequence with one count (the count left out when it is 1).
std::size_t csi_cost(int n) {
    std::size_t digits = 0;
    for (int v = n; v > 0; v /= 10) ++digits;
    return n == 1 ? 3 : 3 + digits;
}

}  // namespace

std::string small_terminal_notice(int term_rows, int term_cols, int rows, int columns) {
    return "Terminal is " + std::to_string(term_cols) + "x" + std::to_string(term_rows) +
           "; Tessaro needs " + std::to_string(columns) + "x" + std::to_string(rows);
}

void Renderer::set_color_mode(ColorMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    styles_valid_ = false;
    front_valid_ = false;
    style_known_ = false;
}

void Renderer::set_monochrome(bool on) {
    if (on == monochrome_) return;
    monochrome_ = on;
    styles_valid_ = false;
    front_valid_ = false;
    style_known_ = false;
}

void Renderer::set_cursor_control(const CursorControl& c) {
    if (c == cursor_) return;
    cursor_ = c;
    invalidate();
}

void Renderer::set_terminal_size(int rows, int cols) {
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    if (rows == term_rows_ && cols == term_cols_) return;
    term_rows_ = rows;
    term_cols_ = cols;
    invalidate();
}

void Renderer::set_charset(Charset c) {
    if (c == charset_) return;
    charset_ = c;
    invalidate();
}

void Renderer::invalidate() {
    front_valid_ = false;
    line_drawing_ = -1;
    clear_needed_ = true;
    cur_row_ = cur_col_ = -1;
    style_known_ = false;
    cursor_shown_ = true;
    cursor_kind_ = -1;
    cursor_row_ = cursor_col_ = -1;
}

void Renderer::build_styles(const pc::ScreenSnapshot& f) {
    const bool colour = f.colour() && !monochrome_;
    if (styles_valid_ && style_screen_colour_ == f.colour() && style_colour_ == colour &&
        style_blink_ == f.blink_enabled && (!f.colour() || style_palette_ == f.palette))
        return;
    if (styles_valid_) front_valid_ = false;  // same cells, new colours: repaint them all
    styles_valid_ = true;
    style_screen_colour_ = f.colour();
    style_colour_ = colour;
    style_palette_ = f.palette;
    style_blink_ = f.blink_enabled;
    // How light a colour looks (ITU-R BT.601 weights, times 1000).
    auto light = [](Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b; };
    for (int a = 0; a < 256; ++a) {
        Style s;
        s.blink = f.blink_enabled && (a & 0x80) != 0;
        const Rgb fg = f.palette[a & 0x0F];
        const Rgb bg = f.palette[f.blink_enabled ? (a >> 4) & 0x07 : (a >> 4) & 0x0F];
        if (colour) {
            s.fg = fg;
            s.bg = bg;
        } else if (f.colour()) {
            // A colour screen without colours: a highlight bar is a light background, text in
            // its own background's colour is hidden, bright text is bold.
            if (fg == bg) {
                s = Style{};
                s.invisible = true;
            } else {
                s.inverse = light(bg) > light(fg);
                s.bold = (a & 0x08) != 0;
            }
        } else {
            int fgi = a & 7, bgi = (a >> 4) & 7;
            s.bold = (a & 0x08) != 0;
            if (fgi == 0 && bgi == 0) {
                s = Style{};
                s.invisible = true;
            } else if (bgi == 7 && fgi == 0) {
                s.inverse = true;
            } else if (fgi == 1 && bgi == 0) {
                s.underline = true;
            }
        }
        styles_[a] = s;
    }
}

void Renderer::move_to(std::string& out, int row, int col) {
    if (row == cur_row_ && col == cur_col_) return;
    if (row == cur_row_ && cur_col_ >= 0 && col > cur_col_) {
        int gap = col - cur_col_;
        // rewriting a few unchanged cells in the same look is shorter than a cursor move
        std::size_t cost = 0;
        bool can_rewrite = gap <= 4 && style_known_;
        for (int c = cur_col_; can_rewrite && c < col; ++c) {
            const Cell& cell = back_[static_cast<std::size_t>(row * grid_cols_ + c)];
            if (!(styles_[cell.attr] == style_)) can_rewrite = false;
            cost += styles_[cell.attr].invisible ? 1 : pc::cp437_utf8(cell.ch).size();
        }
        std::size_t cuf = gap == 1 ? 3 : 3 + std::to_string(gap).size();
        if (can_rewrite && cost <= cuf) {
            for (int c = cur_col_; c < col; ++c)
                put_cell(out, back_[static_cast<std::size_t>(row * grid_cols_ + c)]);
            return;
        }
        out += "\x1b[";
        if (gap > 1) append_number(out, gap);
        out += 'C';
        cur_col_ = col;
        return;
    }
    if (col == 0 && cur_row_ >= 0 && row == cur_row_ + 1) {
        out += "\r\n";
    } else if (row == 0 && col == 0) {
        out += "\x1b[H";
    } else {
        out += "\x1b[";
        append_number(out, row + 1);
        if (col > 0) {
            out += ';';
            append_number(out, col + 1);
        }
        out += 'H';
    }
    cur_row_ = row;
    cur_col_ = col;
}

void Renderer::apply_style(std::string& out, const Style& s) {
    if (style_known_ && s == style_) return;
    // an invisible cell is drawn as a blank in the normal look
    bool mono = !style_colour_;
    out += "\x1b[";
    std::size_t mark = out.size();
    if (mono || !style_known_ || s.invisible != style_.invisible) {
        out += '0';
        if (s.bold) out += ";1";
        if (s.underline) out += ";4";
        if (s.blink) out += ";5";
        if (s.inverse) out += ";7";
        if (!mono) {
            const std::size_t fg_at = out.size();
            append_color(out, mode_, s.fg, false);
            // after the reset the intensity is normal already
            if (mode_ == ColorMode::Ansi8 && out.compare(fg_at, 4, ";22;") == 0)
                out.erase(fg_at, 3);
            append_color(out, mode_, s.bg, true);
        }
    } else {
        if (s.blink != style_.blink) out += s.blink ? ";5" : ";25";
        if (!(s.fg == style_.fg)) append_color(out, mode_, s.fg, false);
        if (!(s.bg == style_.bg)) append_color(out, mode_, s.bg, true);
        if (out.size() > mark && out[mark] == ';') out.erase(mark, 1);
    }
    out += 'm';
    style_ = s;
    style_known_ = true;
}

void Renderer::put_cell(std::string& out, const Cell& c) {
    const Style& s = styles_[c.attr];
    apply_style(out, s);
    if (charset_ == Charset::Narrow) {
        const NarrowGlyph g = s.invisible ? NarrowGlyph{' ', false} : narrow_glyph(c.ch);
        if (static_cast<int>(g.line_drawing) != line_drawing_) {
            out += g.line_drawing ? kLineDrawingOn : kLineDrawingOff;
            line_drawing_ = g.line_drawing ? 1 : 0;
        }
        out += g.ch;
    } else if (s.invisible || c.ch == 0) {
        out += ' ';
    } else {
        out += pc::cp437_utf8(c.ch);
    }
    ++cur_col_;
    if (cur_col_ >= term_cols_) cur_row_ = cur_col_ = -1;  // pending wrap: position unknown
}

bool Renderer::blank(const Cell& c) const {
    return c.ch == ' ' || c.ch == 0 || styles_[c.attr].invisible;
}

int Renderer::erase_blanks(std::string& out, int r, int c, const Cell* row, const Cell* shown) {
    const Cell& first = row[c];
    if (!blank(first)) return 0;
    const Style& s = styles_[first.attr];
    // An erased cell takes the background and nothing else: no underline, no inverse. The
    // monochrome screen's background is the terminal's own, which any terminal erases with.
    if (s.underline || s.inverse) return 0;
    if (style_colour_ && !background_erase_) return 0;
    // The run: blanks of the same look from here; what must be drawn ends at its last cell
    // that differs from what the terminal shows.
    int end = c, last = c;
    while (end < grid_cols_ && blank(row[end]) && styles_[row[end].attr] == s) {
        if (!front_valid_ || !(row[end] == shown[end])) last = end;
        ++end;
    }
    const int n = last - c + 1;
    const bool to_line_end = erase_line_ && end == grid_cols_ && grid_cols_ == term_cols_;
    if (!to_line_end && !erase_chars_) return 0;
    std::size_t erase = to_line_end ? 3 : csi_cost(n);
    if (!to_line_end) {
        // The cursor stays where the erase began: a cell drawn later in the row needs a move
        // that writing the blanks would have made for nothing.
        for (int k = end; k < grid_cols_; ++k) {
            if (!front_valid_ || !(row[k] == shown[k])) {
                erase += csi_cost(n);
                break;
            }
        }
    }
    if (erase >= static_cast<std::size_t>(n)) return 0;
    move_to(out, r, c);
    apply_style(out, s);
    out += to_line_end ? "\x1b[K" : "\x1b[";
    if (!to_line_end) {
        if (n > 1) append_number(out, n);
        out += 'X';
    }
    return to_line_end ? end - c : n;
}

void Renderer::render(const pc::ScreenSnapshot& f, std::string& out) {
    ++stats_.renders;
    build_styles(f);
    bool notice = term_rows_ < f.rows || term_cols_ < f.columns;
    int shown_rows = notice ? std::min(f.rows, term_rows_ - 1) : f.rows;
    int grid_rows = notice ? term_rows_ : f.rows;
    int grid_cols = std::min(f.columns, term_cols_);
    if (grid_rows != grid_rows_ || grid_cols != grid_cols_) {
        grid_rows_ = grid_rows;
        grid_cols_ = grid_cols;
        if (!clear_needed_) invalidate();
    }
    std::size_t n = static_cast<std::size_t>(grid_rows_ * grid_cols_);
    if (front_.size() != n || back_.size() != n) {
        front_.assign(n, Cell{});
        back_.assign(n, Cell{});
        front_valid_ = false;
    }
    // The screen's height and the notice under it decide which rows hold cells.
    if (f.rows != frame_rows_ || f.columns != frame_cols_) {
        frame_rows_ = f.rows;
        frame_cols_ = f.columns;
        front_valid_ = false;
    }

    std::string body;
    // The cursor is hidden while cells are drawn, so that it is not seen jumping over the
    // screen; an update of a few cells (a typed character, the clock) reaches the terminal in
    // one piece and is drawn with the cursor left as it is.
    const bool was_shown = cursor_shown_;
    bool drew_cells = false;
    auto hide_cursor = [&]() {
        if (cursor_shown_ && !cursor_.hide.empty()) cursor_shown_ = false;
    };
    if (clear_needed_) {
        hide_cursor();
        body += "\x1b[0m\x1b[2J";
        style_known_ = false;
        cur_row_ = cur_col_ = -1;
        clear_needed_ = false;
        front_valid_ = false;
    }

    // Which rows to look at: all of them when the terminal's contents are not known or the
    // frame does not say what changed, else the rows changed since the last frame and the
    // rows the mouse cursor leaves and enters.
    const bool all = !front_valid_ || !f.row_generations;
    std::vector<bool>& update = update_rows_;
    update.assign(static_cast<std::size_t>(grid_rows_), all);
    if (!all) {
        for (int r = 0; r < shown_rows; ++r)
            if (f.row_generations[r] > seen_generation_) update[static_cast<std::size_t>(r)] = true;
    }
    Pointer pointer;
    if (f.mouse_shown && f.mouse_row >= 0 && f.mouse_row < shown_rows && f.mouse_col >= 0 &&
        f.mouse_col < grid_cols_)
        pointer = {f.mouse_row, f.mouse_col, f.screen_mask, f.cursor_mask};
    if (!(pointer == pointer_)) {
        for (int r : {pointer_.row, pointer.row})
            if (r >= 0 && r < grid_rows_) update[static_cast<std::size_t>(r)] = true;
        pointer_ = pointer;
    }
    seen_generation_ = f.generation;

    std::string notice_text;
    if (notice) notice_text = small_terminal_notice(term_rows_, term_cols_, f.rows, f.columns);
    for (int r = 0; r < grid_rows_; ++r) {
        if (!update[static_cast<std::size_t>(r)]) continue;
        Cell* row = back_.data() + static_cast<std::size_t>(r * grid_cols_);
        if (notice && r == grid_rows_ - 1) {
            for (int c = 0; c < grid_cols_; ++c) {
                auto ch = static_cast<std::size_t>(c) < notice_text.size()
                              ? static_cast<std::uint8_t>(notice_text[static_cast<std::size_t>(c)])
                              : std::uint8_t{' '};
                row[c] = {ch, kNoticeAttr};
            }
        } else if (r < shown_rows) {
            const std::uint8_t* src = f.cells + static_cast<std::size_t>(r * f.columns) * 2;
            for (int c = 0; c < grid_cols_; ++c) row[c] = {src[c * 2], src[c * 2 + 1]};
        } else {
            for (int c = 0; c < grid_cols_; ++c) row[c] = Cell{' ', 0x07};
        }
        if (r == pointer.row) {
            Cell& cell = row[pointer.col];
            std::uint16_t word = static_cast<std::uint16_t>(cell.attr << 8 | cell.ch);
            word = static_cast<std::uint16_t>((word & pointer.screen_mask) ^ pointer.cursor_mask);
            cell = {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
        }
        stats_.cells_compared += static_cast<std::uint64_t>(grid_cols_);
        Cell* shown = front_.data() + static_cast<std::size_t>(r * grid_cols_);
        for (int c = 0; c < grid_cols_; ++c) {
            if (front_valid_ && row[c] == shown[c]) continue;
            hide_cursor();
            drew_cells = true;
            if (const int erased = erase_blanks(body, r, c, row, shown); erased > 0) {
                c += erased - 1;
                continue;
            }
            move_to(body, r, c);
            put_cell(body, row[c]);
        }
        std::copy(row, row + grid_cols_, shown);
    }
    front_valid_ = true;

    bool want_cursor = f.cursor_visible && f.cursor_row >= 0 && f.cursor_row < shown_rows &&
                       f.cursor_col >= 0 && f.cursor_col < grid_cols_;
    if (want_cursor) {
        // a cursor that starts in the upper half of the cell is a block, else an underline
        int start = (f.cursor_shape >> 8) & 0x1F, end = f.cursor_shape & 0x1F;
        int kind = start * 2 <= end ? 1 : 3;  // blinking block / blinking underline
        bool moved = f.cursor_row != cursor_row_ || f.cursor_col != cursor_col_;
        if (moved || !cursor_shown_ || !body.empty()) {
            move_to(body, f.cursor_row, f.cursor_col);
            cursor_row_ = f.cursor_row;
            cursor_col_ = f.cursor_col;
        }
        // A show that puts the terminal's own shape back comes before the shape.
        if (!cursor_shown_ && cursor_.shown_kind >= 0) {
            body += cursor_.show;
            cursor_shown_ = true;
            cursor_kind_ = cursor_.shown_kind == 0 ? -1 : cursor_.shown_kind;
        }
        const std::string& shape = kind == 1 ? cursor_.block : cursor_.underline;
        if (kind != cursor_kind_ && !shape.empty()) {
            body += shape;
            cursor_kind_ = kind;
        }
        if (!cursor_shown_) {
            body += cursor_.show;
            cursor_shown_ = true;
        }
    } else {
        hide_cursor();
        cursor_row_ = cursor_col_ = -1;
    }
    if (was_shown && !cursor_.hide.empty()) {
        // A cursor hidden for the drawing and shown again at the end may stay shown throughout
        // when the update is small; one that ends hidden is hidden first.
        const bool small = drew_cells && body.size() <= kSteadyCursorBytes;
        const bool shown_again = cursor_shown_;
        if (!shown_again || !small) {
            if (drew_cells || !shown_again) body.insert(0, cursor_.hide);
        } else if (small) {
            // The show at the end is not needed: the cursor was never hidden.
            const std::size_t at = body.rfind(cursor_.show);
            if (at != std::string::npos && at + cursor_.show.size() == body.size()) body.erase(at);
        }
    }
    if (body.empty()) return;
    const std::size_t before = out.size();
    const bool wrap = sync_ && body.size() > kSyncBytes;
    if (wrap) out += "\x1b[?2026h";
    out += body;
    if (wrap) out += "\x1b[?2026l";
    ++stats_.frames;
    stats_.bytes += out.size() - before;
}

}  // namespace tessaro::console::terminal
