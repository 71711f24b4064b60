// The run time's screen output: text at a row and column (optionally through a picture),
// clearing, scrolling, boxes, saving and restoring regions, the cursor, and the colours in
// force. Every cell goes straight into the emulated adapter's video memory, so what the
// extension library writes and what the run time writes are one screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/io/colour_string.h"
#include "platform/lang/value.h"

namespace tessaro::pc {
class Machine;
}

namespace tessaro::platform {

class Settings;
class PrinterChannel;

// The run time's own copy of the screen geometry. The extension library's video state
// initialisation writes it after every mode or font change and then calls
// Screen::reload_geometry(); everything the run time draws uses it.
struct ScreenGeometry {
    int max_row = 24;                    // last row (rows - 1)
    int max_col = 79;                    // last column (columns - 1)
    int screen_bytes = 4000;             // rows x columns x 2
    std::uint16_t page_offset = 0;       // byte offset of the visible page in video memory
    std::uint16_t video_segment = 0xB800;
    bool colour = true;                  // colour adapter (0xB800) rather than monochrome
    int window_row = 0, window_col = 0;  // origin that say() rows and columns are relative to
    int cursor_row = 0, cursor_col = 0;  // where the next output goes (ROW(), COL())
    std::uint16_t cursor_shape = 0x0607; // start line << 8 | end line; bit 13 hides it
    bool cursor_visible = true;
};

enum class BoxStyle { Single, Double, Blank };

class Screen {
public:
    // `settings` and `printer` may be null (tests): output then always goes to the screen.
    explicit Screen(pc::Machine& machine, const Settings* settings = nullptr,
                    PrinterChannel* printer = nullptr);

    // --- geometry --------------------------------------------------------------------------
    ScreenGeometry& geometry() { return geometry_; }
    const ScreenGeometry& geometry() const { return geometry_; }
    // Takes rows, columns and bytes per row from the geometry after the library rewrote it
    // (keeps the cursor on the screen and max values consistent).
    void reload_geometry();
    int rows() const { return geometry_.max_row + 1; }
    int columns() const { return geometry_.max_col + 1; }

    // --- colours ---------------------------------------------------------------------------
    // SET COLOR TO text; SETCOLOR(text) returns the previous string.
    void set_colour_string(std::string_view text);
    std::string colour_string() const;  // SETCOLOR()
    std::string setcolor(std::string_view text);  // returns the old string, then sets text
    bool iscolor() const { return geometry_.colour; }  // ISCOLOR()
    const ColourSet& colours() const { return colours_; }
    void set_colours(const ColourSet& c) { colours_ = c; refresh_current(); }

    std::uint8_t standard() const { return colours_[ColourRole::Standard]; }
    std::uint8_t enhanced() const { return colours_[ColourRole::Enhanced]; }
    void set_standard(std::uint8_t attr);
    void set_enhanced(std::uint8_t attr);
    // Which of the two is current (the one plain output uses).
    ColourRole current_role() const { return current_role_; }
    void use_standard();
    void use_enhanced();
    // The attribute plain output uses now. set_current overrides it until the next
    // use_standard/use_enhanced/colour change (SCROLL sets it for the length of one call).
    std::uint8_t current() const { return current_; }
    void set_current(std::uint8_t attr) { current_ = attr; }

    // The character cleared and scrolled-in cells take (a blank unless SCROLL changes it).
    std::uint8_t fill() const { return fill_; }
    void set_fill(std::uint8_t ch) { fill_ = ch; }

    // --- output ----------------------------------------------------------------------------
    // @ row, col SAY text in the current colour; the cursor ends after the text. Text that
    // runs past the right edge is cut. With the device set to the printer the text goes to the
    // printer channel at that row and column instead.
    void say(int row, int col, std::string_view text);
    void say(int row, int col, std::string_view text, std::uint8_t attr);
    // @ row, col SAY value PICTURE picture (the value formatted as the picture shows it).
    void say(int row, int col, const Value& value, std::string_view picture);
    // Output at the cursor (?? text), the cursor moves on; wraps to the next row and scrolls
    // the screen up at the bottom.
    void out(std::string_view text);
    // A cell written directly, no cursor move, no device routing.
    void put(int row, int col, std::uint8_t ch, std::uint8_t attr);
    std::uint8_t char_at(int row, int col) const;
    std::uint8_t attr_at(int row, int col) const;
    // The text of one row, cut to [col, col + count) (tests and screen dumps).
    std::string text_at(int row, int col, int count) const;

    // CLEAR / CLS: the whole screen blank in the standard colour, cursor home.
    void clear();
    // @ top, left CLEAR TO bottom, right (@ row, col CLEAR is the rectangle from there to the
    // last row and column): the fill character in the current colour; the cursor goes to
    // top, left.
    void clear_region(int top, int left, int bottom, int right);
    // Moves the region's contents up (lines > 0) or down (lines < 0) one row at a time, each
    // time filling the uncovered row with the fill character in the current colour; lines 0
    // (or a region of one row) fills the whole region. A region that is inverted or reaches
    // past the screen is left unchanged.
    void scroll(int top, int left, int bottom, int right, int lines);
    // @ top, left TO bottom, right [DOUBLE]: a frame in the current colour (Blank: blanks),
    // the inside left as it is.
    void box(int top, int left, int bottom, int right, BoxStyle style);
    // A frame from 8 characters (corners and sides: TL T TR R BR B BL L) with an optional
    // ninth as the fill of the inside; fewer than 8 leaves the missing ones as single lines.
    void box(int top, int left, int bottom, int right, std::string_view frame, std::uint8_t attr);

    // SAVE SCREEN / RESTORE SCREEN and regions: cells row by row, character then attribute.
    std::string save(int top, int left, int bottom, int right) const;
    std::string save() const { return save(0, 0, geometry_.max_row, geometry_.max_col); }
    // Restores the image into the region; a short image fills as many cells as it holds.
    void restore(int top, int left, int bottom, int right, std::string_view image);
    void restore(std::string_view image) { restore(0, 0, geometry_.max_row, geometry_.max_col, image); }

    // --- cursor ----------------------------------------------------------------------------
    void set_cursor(int row, int col);  // also the hardware cursor
    int row() const { return geometry_.cursor_row; }  // ROW()
    int col() const { return geometry_.cursor_col; }  // COL()
    // SET CURSOR ON/OFF: the visible flag and the hidden-cursor bit of the adapter's shape.
    void cursor_on();
    void cursor_off();
    // Where the next character typed into a field goes: the cursor placed there and, while
    // SET CURSOR is on, shown, whatever hid it since (a list window or a procedure run from a
    // key during the input).
    void place_input_cursor(int row, int col);
    // Whether the adapter shows the cursor now, however it was switched (the library's
    // CSRON and CSROFF write the adapter's shape themselves).
    bool cursor_shown() const;
    void set_cursor_shape(std::uint16_t shape);

    pc::Machine& machine() { return machine_; }

private:
    std::size_t offset(int row, int col) const;  // byte offset of a cell in video memory
    const std::uint8_t* cell(int row, int col) const;
    bool on_screen(int row, int col) const;
    // `cells` cells from (row, col) on, in the order of video memory, set at once.
    void fill_cells(int row, int col, std::size_t cells, std::uint8_t ch, std::uint8_t attr);
    void move_cells(int to_row, int from_row, int col, std::size_t bytes);
    bool to_printer() const;
    void refresh_current();

    pc::Machine& machine_;
    const Settings* settings_;
    PrinterChannel* printer_;
    ScreenGeometry geometry_;
    ColourSet colours_;
    ColourRole current_role_ = ColourRole::Standard;
    std::uint8_t current_ = 0x07;
    std::uint8_t fill_ = ' ';
};

}  // namespace tessaro::platform
