/*
 * Draws text, boxes, fills and scrolls as pairs of character and attribute in the emulated
 * adapter's video memory. Rows and columns become byte addresses in offset(), which relies on
 * geometry_, so the geometry must match the adapter before anything is drawn. Single cells go
 * through put(), runs of cells through fill_cells() and move_cells(). Plain output takes its
 * attribute from current_, a copy of the colour of the current role that set_current() can
 * override. say() and out() can also send text to the printer channel, each under its own setting.
 */
#include "platform/io/screen.h"

#include <algorithm>
#include <cstdlib>

#include "pc/machine.h"
#include "platform/io/field_input_picture.h"
#include "platform/io/printer_channel.h"
#include "platform/lang/settings.h"

namespace tessaro::platform {

namespace {
// Frame characters in the order TL T TR R BR B BL L (code page 437).
constexpr char kSingleFrame[] = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
constexpr char kDoubleFrame[] = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
constexpr char kBlankFrame[] = "        ";
}  // namespace

Screen::Screen(pc::Machine& machine, const Settings* settings, PrinterChannel* printer)
    : machine_(machine), settings_(settings), printer_(printer) {
    const auto& v = machine_.video;
    // The adapter reports counts while the geometry holds last indexes, so 25 rows become max_row
    // 24.
    geometry_.max_row = v.rows() - 1;
    geometry_.max_col = v.columns() - 1;
    geometry_.screen_bytes = v.rows() * v.columns() * 2;
    geometry_.page_offset = v.page_offset();
    geometry_.video_segment = v.segment();
    geometry_.colour = v.colour();
    geometry_.cursor_row = v.cursor_row();
    geometry_.cursor_col = v.cursor_col();
    geometry_.cursor_shape = v.cursor_shape();
    geometry_.cursor_visible = v.cursor_visible();
    refresh_current();
}

void Screen::reload_geometry() {
    auto& g = geometry_;
    // The maxima are clamped first because the byte count and the cursor limits are worked out
    // from them: 24 and 79 give 25 x 80 x 2 = 4000 bytes.
    g.max_row = std::clamp(g.max_row, 0, pc::VideoAdapter::kMaxRows - 1);
    g.max_col = std::clamp(g.max_col, 0, pc::VideoAdapter::kColumns - 1);
    g.screen_bytes = (g.max_row + 1) * (g.max_col + 1) * 2;
    g.cursor_row = std::clamp(g.cursor_row, 0, g.max_row);
    g.cursor_col = std::clamp(g.cursor_col, 0, g.max_col);
}

// --- colours -------------------------------------------------------------------------------

void Screen::refresh_current() { current_ = colours_[current_role_]; }

void Screen::set_colour_string(std::string_view text) {
    colours_ = apply_colour_string(text, colours_);
    // A new colour string also ends the enhanced role, and the refresh drops a colour set through
    // set_current().
    current_role_ = ColourRole::Standard;
    refresh_current();
}

std::string Screen::colour_string() const { return colour_string_text(colours_); }

std::string Screen::setcolor(std::string_view text) {
    std::string old = colour_string();
    set_colour_string(text);
    return old;
}

void Screen::set_standard(std::uint8_t attr) {
    colours_[ColourRole::Standard] = attr;
    // current_ is a copy, so it must be refreshed when the role in use changes its colour. While
    // the enhanced role is in use, only the stored colour changes.
    if (current_role_ == ColourRole::Standard) refresh_current();
}

void Screen::set_enhanced(std::uint8_t attr) {
    colours_[ColourRole::Enhanced] = attr;
    if (current_role_ == ColourRole::Enhanced) refresh_current();
}

void Screen::use_standard() {
    current_role_ = ColourRole::Standard;
    refresh_current();
}

void Screen::use_enhanced() {
    current_role_ = ColourRole::Enhanced;
    refresh_current();
}

// --- cells ---------------------------------------------------------------------------------

bool Screen::on_screen(int row, int col) const {
    return row >= 0 && col >= 0 && row <= geometry_.max_row && col <= geometry_.max_col;
}

// A cell takes two bytes, the character and then its attribute. With 80 columns and page offset 0,
// row 2, column 5 lies at (2 * 80 + 5) * 2 = 330. Range checks are left to the callers.
std::size_t Screen::offset(int row, int col) const {
    return geometry_.page_offset +
           static_cast<std::size_t>(row * (geometry_.max_col + 1) + col) * 2;
}

const std::uint8_t* Screen::cell(int row, int col) const {
    std::size_t off = offset(row, col);
    // Both bytes of the cell must lie in video memory; the page offset can push a valid row past
    // its end.
    if (off + 1 >= pc::VideoAdapter::kMemoryBytes) return nullptr;
    return machine_.video.memory() + off;
}

void Screen::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    // Cells off the screen are dropped silently, which lets box() draw a frame that lies partly
    // outside.
    if (on_screen(row, col)) machine_.video.write_cell(offset(row, col), ch, attr);
}

std::uint8_t Screen::char_at(int row, int col) const {
    if (!on_screen(row, col)) return 0;
    const auto* p = cell(row, col);
    return p ? p[0] : 0;
}

std::uint8_t Screen::attr_at(int row, int col) const {
    if (!on_screen(row, col)) return 0;
    const auto* p = cell(row, col);
    return p ? p[1] : 0;
}

std::string Screen::text_at(int row, int col, int count) const {
    std::string s;
    // Stops at the right edge, so the result can be shorter than count; columns left of 0 come
    // back as zero bytes from char_at().
    for (int c = col; c < col + count && c <= geometry_.max_col; ++c)
        s += static_cast<char>(char_at(row, c));
    return s;
}

// --- output --------------------------------------------------------------------------------

bool Screen::to_printer() const {
    return settings_ && printer_ && settings_->device() == Device::Printer;
}

void Screen::say(int row, int col, std::string_view text) { say(row, col, text, current_); }

void Screen::say(int row, int col, std::string_view text, std::uint8_t attr) {
    // The printer gets the row and column as given; the window origin and the attribute apply to
    // the screen only.
    if (to_printer()) {
        printer_->say(row, col, text);
        return;
    }
    row += geometry_.window_row;
    col += geometry_.window_col;
    // Text that starts off the screen is dropped whole, even if its end would reach the screen,
    // and the cursor stays where it was.
    if (row < 0 || row > geometry_.max_row || col < 0 || col > geometry_.max_col) return;
    int c = col;
    for (char ch : text) {
        if (c > geometry_.max_col) break;
        put(row, c++, static_cast<std::uint8_t>(ch), attr);
    }
    // With max_col 79, five characters at column 78 fill two cells and leave c at 80, so the
    // cursor is held at 79.
    set_cursor(row, std::min(c, geometry_.max_col));
}

void Screen::say(int row, int col, const Value& value, std::string_view picture) {
    ExpressionOptions options;
    if (settings_) options = settings_->expression_options();
    say(row, col, transform(value, parse_picture(picture), options));
}

void Screen::out(std::string_view text) {
    // Console and printer are separate switches, so the text can go to both, to one or to neither.
    // Without settings it goes to the screen only.
    const bool screen = !settings_ || settings_->console();
    const bool printer = settings_ && printer_ && settings_->print();
    if (printer) printer_->write(text);
    if (!screen) return;
    auto& g = geometry_;
    // The loop moves only the cursor held in the geometry; the adapter's cursor follows once,
    // through set_cursor() at the end.
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\r') {
            g.cursor_col = 0;
            continue;
        }
        // A line feed keeps the column. On the last row the screen scrolls up instead, and the
        // cursor row stays the same.
        if (c == '\n') {
            if (g.cursor_row >= g.max_row)
                scroll(0, 0, g.max_row, g.max_col, 1);
            else
                ++g.cursor_row;
            continue;
        }
        if (c == 7) {
            machine_.speaker.bell();
            continue;
        }
        // A backspace moves the cursor without erasing the cell and stops at column 0.
        if (c == 8) {
            if (g.cursor_col > 0) --g.cursor_col;
            continue;
        }
        put(g.cursor_row, g.cursor_col, c, current_);
        // The wrap comes as soon as the last column is filled, not with the next character: one
        // written at row 24, column 79 of a 25 x 80 screen scrolls at once and leaves the cursor
        // at row 24, column 0.
        if (++g.cursor_col > g.max_col) {
            g.cursor_col = 0;
            if (g.cursor_row >= g.max_row)
                scroll(0, 0, g.max_row, g.max_col, 1);
            else
                ++g.cursor_row;
        }
    }
    set_cursor(g.cursor_row, g.cursor_col);
}

// Uses a blank and the standard colour whatever fill_ and current_ hold, unlike clear_region().
void Screen::clear() {
    // The rows follow each other in video memory: one run of cells.
    fill_cells(0, 0, static_cast<std::size_t>(geometry_.max_row + 1) * (geometry_.max_col + 1), ' ',
               standard());
    set_cursor(0, 0);
}

void Screen::fill_cells(int row, int col, std::size_t cells, std::uint8_t ch, std::uint8_t attr) {
    // Only the first cell is checked. The run may continue into the rows below, as clear() needs,
    // so the caller must keep the count within the screen.
    if (cells == 0 || !on_screen(row, col)) return;
    machine_.video.fill(offset(row, col), cells, ch, attr);
}

void Screen::clear_region(int top, int left, int bottom, int right) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, geometry_.max_row);
    right = std::min(right, geometry_.max_col);
    // An inverted region clears nothing, but the cursor still moves to its top left corner if that
    // is on the screen.
    for (int r = top; r <= bottom && left <= right; ++r)
        fill_cells(r, left, static_cast<std::size_t>(right - left + 1), fill_, current_);
    if (top <= geometry_.max_row && left <= geometry_.max_col) set_cursor(top, left);
}

void Screen::move_cells(int to_row, int from_row, int col, std::size_t bytes) {
    // The last cell of each row has the highest address, so testing it covers the whole run: 160
    // bytes from column 0 end at column 79.
    const int last = col + static_cast<int>(bytes / 2) - 1;
    // a page that runs past video memory: nothing to move there
    if (!cell(to_row, last) || !cell(from_row, last)) return;
    machine_.video.move(offset(to_row, col), offset(from_row, col), bytes);
}

void Screen::scroll(int top, int left, int bottom, int right, int lines) {
    if (bottom < top || right < left || top < 0 || left < 0 || bottom > geometry_.max_row ||
        right > geometry_.max_col)
        return;
    const int height = bottom - top + 1;
    auto blank_row = [&](int r) {
        fill_cells(r, left, static_cast<std::size_t>(right - left + 1), fill_, current_);
    };
    // When no row would survive the move, the region is simply blanked, for example 5 lines in a
    // region of 5 rows. This also keeps the row numbers in the loops below inside the region.
    if (lines == 0 || height == 1 || std::abs(lines) >= height) {
        for (int r = top; r <= bottom; ++r) blank_row(r);
        return;
    }
    const std::size_t width_bytes = static_cast<std::size_t>(right - left + 1) * 2;
    if (lines > 0) {
        // Rows are copied from the top down so that each one is read before it is overwritten. For
        // rows 0 to 24 and 1 line, rows 0 to 23 take rows 1 to 24 and row 24 is blanked.
        for (int r = top; r <= bottom - lines; ++r) move_cells(r, r + lines, left, width_bytes);
        for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r);
    } else {
        const int n = -lines;
        // Moving down must start at the bottom for the same reason. For rows 0 to 24 and n = 2,
        // rows 24 to 2 take rows 22 to 0, then rows 0 and 1 are blanked.
        for (int r = bottom; r >= top + n; --r) move_cells(r, r - n, left, width_bytes);
        for (int r = top; r < top + n; ++r) blank_row(r);
    }
}

void Screen::box(int top, int left, int bottom, int right, BoxStyle style) {
    const char* frame = style == BoxStyle::Double ? kDoubleFrame
                        : style == BoxStyle::Blank ? kBlankFrame
                                                   : kSingleFrame;
    // Exactly 8 characters are passed, so the fill that needs a ninth does not run and the inside
    // stays as it is.
    box(top, left, bottom, right, std::string_view(frame, 8), current_);
}

void Screen::box(int top, int left, int bottom, int right, std::string_view frame,
                 std::uint8_t attr) {
    if (bottom < top || right < left) return;
    std::uint8_t f[8];
    for (int i = 0; i < 8; ++i)
        f[i] = i < static_cast<int>(frame.size()) ? static_cast<std::uint8_t>(frame[i])
                                                  : static_cast<std::uint8_t>(kSingleFrame[i]);
    enum { TL, T, TR, R, BR, B, BL, L };
    // A frame one row high or one column wide has no corners and is drawn as a plain line; a
    // single cell counts as a row and takes the T character.
    if (top == bottom) {
        for (int c = left; c <= right; ++c) put(top, c, f[T], attr);
    } else if (left == right) {
        for (int r = top; r <= bottom; ++r) put(r, left, f[L], attr);
    } else {
        put(top, left, f[TL], attr);
        put(top, right, f[TR], attr);
        put(bottom, left, f[BL], attr);
        put(bottom, right, f[BR], attr);
        for (int c = left + 1; c < right; ++c) {
            put(top, c, f[T], attr);
            put(bottom, c, f[B], attr);
        }
        for (int r = top + 1; r < bottom; ++r) {
            put(r, left, f[L], attr);
            put(r, right, f[R], attr);
        }
    }
    if (frame.size() >= 9) {
        const auto fill = static_cast<std::uint8_t>(frame[8]);
        for (int r = top + 1; r < bottom; ++r)
            for (int c = left + 1; c < right; ++c) put(r, c, fill, attr);
    }
    // The cursor goes just inside the top left corner, or stays put when that cell is off the
    // screen.
    if (on_screen(top + 1, left + 1)) set_cursor(top + 1, left + 1);
}

std::string Screen::save(int top, int left, int bottom, int right) const {
    std::string image;
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, geometry_.max_row);
    right = std::min(right, geometry_.max_col);
    // A region with nothing on the screen gives an empty image; a full screen of 25 x 80 gives
    // 4000 bytes.
    if (bottom < top || right < left) return image;
    image.reserve(static_cast<std::size_t>((bottom - top + 1) * (right - left + 1)) * 2);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            image += static_cast<char>(char_at(r, c));
            image += static_cast<char>(attr_at(r, c));
        }
    return image;
}

void Screen::restore(int top, int left, int bottom, int right, std::string_view image) {
    // The clipping matches save(), so bytes and cells line up when region and geometry are the
    // same as at saving. The image does not carry its own size.
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, geometry_.max_row);
    right = std::min(right, geometry_.max_col);
    std::size_t i = 0;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            // Stops at the first cell that lacks either of its two bytes, so an odd last byte is
            // not used.
            if (i + 2 > image.size()) return;
            put(r, c, static_cast<std::uint8_t>(image[i]), static_cast<std::uint8_t>(image[i + 1]));
            i += 2;
        }
}

// --- cursor --------------------------------------------------------------------------------

void Screen::set_cursor(int row, int col) {
    // Positions out of range are pulled to the nearest edge, and the clamped values go to both the
    // geometry and the adapter so that the two agree.
    row = std::clamp(row, 0, geometry_.max_row);
    col = std::clamp(col, 0, geometry_.max_col);
    geometry_.cursor_row = row;
    geometry_.cursor_col = col;
    machine_.video.set_cursor_position(row, col);
}

void Screen::cursor_on() {
    geometry_.cursor_visible = true;
    // Only bit 13 is cleared, so the start and end lines survive: 0x2607 becomes 0x0607.
    set_cursor_shape(static_cast<std::uint16_t>(geometry_.cursor_shape & ~0x2000));
}

void Screen::cursor_off() {
    geometry_.cursor_visible = false;
    // The shape keeps its lines while hidden, which lets cursor_on() bring back the same cursor.
    set_cursor_shape(static_cast<std::uint16_t>(geometry_.cursor_shape | 0x2000));
}

bool Screen::cursor_shown() const { return machine_.video.cursor_visible(); }

void Screen::place_input_cursor(int row, int col) {
    set_cursor(row, col);
    // The test asks the adapter, so a cursor hidden without cursor_off() is noticed as well; one
    // already shown keeps its shape untouched.
    if ((!settings_ || settings_->cursor()) && !cursor_shown()) cursor_on();
}

void Screen::set_cursor_shape(std::uint16_t shape) {
    geometry_.cursor_shape = shape;
    machine_.video.set_cursor_shape(shape);
}

}  // namespace tessaro::platform
