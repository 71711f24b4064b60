// The screen renderer: keeps what the terminal shows (front) and what it should show (back)
// as cells of (CP437 byte, attribute) and writes only the difference, with short cursor moves,
// SGR only where the look changes from the cell written before, and a run of blanks erased by
// one command where the terminal erases in the current background. It draws the emulated PC's
// screen snapshot; the mouse text cursor is applied here, at render time, never in video
// memory. Pure: the bytes go to a string, so any sink (a tty, a test) works.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/terminal/charset.h"
#include "console/terminal/colors.h"
#include "pc/screen_snapshot.h"

namespace tessaro::console::terminal {

// How the terminal shows, hides and shapes its cursor. The defaults are xterm's: DECTCEM,
// and DECSCUSR for a blinking block or underline.
struct CursorControl {
    std::string hide = "\x1b[?25l";  // empty: the cursor cannot be hidden
    std::string show = "\x1b[?25h";
    std::string block = "\x1b[1 q", underline = "\x1b[3 q";  // empty: one shape only
    // What `show` leaves the shape as: -1 as it was; 1 a block, 3 an underline, 0 unknown
    // (the shape is sent again after it).
    int shown_kind = -1;
    bool operator==(const CursorControl&) const = default;
};

// The one-line notice shown on the last row when the terminal cannot hold the screen.
std::string small_terminal_notice(int term_rows, int term_cols, int rows, int columns);

// What rendering has cost since the renderer was made (benchmarks read it).
struct RenderStats {
    std::uint64_t renders = 0;         // render() calls
    std::uint64_t frames = 0;          // calls that wrote anything
    std::uint64_t cells_compared = 0;  // cells looked at to find what changed
    std::uint64_t bytes = 0;           // bytes written
};

class Renderer {
  public:
    void set_color_mode(ColorMode mode);
    ColorMode color_mode() const { return mode_; }
    // The terminal has synchronized output: a frame of more than kSyncBytes is wrapped in it,
    // so the terminal shows it whole; a smaller one arrives in one piece anyway and goes bare.
    static constexpr std::size_t kSyncBytes = 1024;
    // An update of at most this many bytes is drawn without hiding a visible cursor.
    static constexpr std::size_t kSteadyCursorBytes = 128;
    void set_synchronized(bool on) { sync_ = on; }
    // The terminal erases in the current background colour (see above); off, a colour run of
    // blanks is written as blanks (the monochrome screen's, in the default colours, is erased
    // either way).
    void set_background_erase(bool on) { background_erase_ = on; }
    bool background_erase() const { return background_erase_; }
    // Which erases the terminal has: EL (to the line's end) and ECH (so many cells). A run
    // the terminal cannot erase is written as blanks.
    void set_erases(bool line, bool chars) {
        erase_line_ = line;
        erase_chars_ = chars;
    }
    // No colours at all (the terminal has none, or NO_COLOR): a colour screen is drawn with
    // the monochrome attributes alone, inverse where the background is lighter than the text.
    void set_monochrome(bool on);
    bool monochrome() const { return monochrome_; }
    void set_cursor_control(const CursorControl& c);
    // How characters are sent: UTF-8, or what a terminal without it shows.
    void set_charset(Charset c);
    Charset charset() const { return charset_; }
    void set_terminal_size(int rows, int cols);
    int terminal_rows() const { return term_rows_; }
    int terminal_cols() const { return term_cols_; }
    // The terminal's contents are unknown (start, resize, after a child): clear and redraw.
    void invalidate();
    // Appends what brings the terminal from the last frame to `screen`; nothing when nothing
    // visible changed.
    void render(const pc::ScreenSnapshot& screen, std::string& out);
    const RenderStats& stats() const { return stats_; }

  private:
    struct Cell {
        std::uint8_t ch = 0, attr = 0;
        bool operator==(const Cell&) const = default;
    };
    struct Style {
        Rgb fg, bg;
        bool blink = false, bold = false, underline = false, inverse = false;
        bool invisible = false;
        bool operator==(const Style&) const = default;
    };
    void build_styles(const pc::ScreenSnapshot& screen);
    void move_to(std::string& out, int row, int col);
    void apply_style(std::string& out, const Style& s);
    void put_cell(std::string& out, const Cell& c);
    // From `c` of row `r`, where a cell must be drawn: erases the run of blanks there when
    // that is exact and shorter than writing them; the cells it covered, 0 for none.
    int erase_blanks(std::string& out, int r, int c, const Cell* row, const Cell* shown);
    bool blank(const Cell& c) const;

    RenderStats stats_;
    ColorMode mode_ = ColorMode::Ansi16;
    bool sync_ = false;
    bool background_erase_ = true;
    bool erase_line_ = true, erase_chars_ = true;
    bool monochrome_ = false;
    CursorControl cursor_;
    Charset charset_ = Charset::Utf8;
    int line_drawing_ = -1;  // the terminal's G0 set: 1 line drawing, 0 ASCII, -1 unknown
    int term_rows_ = 25, term_cols_ = 80;
    int grid_rows_ = 0, grid_cols_ = 0;
    std::vector<Cell> front_, back_;  // back_: rows not looked at again hold what front_ does
    bool front_valid_ = false;
    int frame_rows_ = 0, frame_cols_ = 0;
    std::uint64_t seen_generation_ = 0;  // of the adapter, at the last frame
    std::vector<bool> update_rows_;
    struct Pointer {  // where the mouse cursor is drawn, and how
        int row = -1, col = -1;
        std::uint16_t screen_mask = 0, cursor_mask = 0;
        bool operator==(const Pointer&) const = default;
    };
    Pointer pointer_;
    bool clear_needed_ = true;

    std::array<Style, 256> styles_{};
    bool styles_valid_ = false;
    bool style_screen_colour_ = true;  // the screen's own (an adapter with colours)
    bool style_colour_ = true;         // drawn in colour
    bool style_blink_ = true;
    std::array<Rgb, 16> style_palette_{};

    // what the terminal is in now
    int cur_row_ = -1, cur_col_ = -1;  // -1: unknown
    bool style_known_ = false;
    Style style_;
    bool cursor_shown_ = true;  // unknown at start: hide it on the first frame
    int cursor_row_ = -1, cursor_col_ = -1;
    int cursor_kind_ = -1;  // shape in force (1 block, 3 underline), -1 unknown
};

}  // namespace tessaro::console::terminal
