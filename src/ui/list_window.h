// The one core of the three list windows (table browser, pick list, text viewer): frame,
// heading or separator, status line with its control strip, mouse line regions, the polling
// main loop with the mouse conventions, the move, width and height gestures with shadow
// repair, the row-0 hot spots, and the ending with the toolkit settings it writes. Each
// window supplies where its lines come from and what its keys do differently.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/hot_spots.h"
#include "ui/toolkit.h"

namespace tessaro::ui {

class ListWindow {
public:
    enum class Ending { Esc, Chosen, ClickOutside };

    virtual ~ListWindow() = default;
    ListWindow(const ListWindow&) = delete;
    ListWindow& operator=(const ListWindow&) = delete;

protected:
    // `heading`: the table browser's layout (heading line under the top border, data lines to
    // bottom - 2); otherwise lines from top + 1 to bottom - 3 and a separator above the status.
    ListWindow(Toolkit& tk, Rect& caller, bool heading);

    // --- set-up, in the order the windows start ------------------------------------------------
    // _COLOR, _PBACK and _PHIGH: standard, enhanced and reversed standard without an
    // attribute (or -1); else the attribute and its reverse.
    void set_colours(std::optional<int> attribute);
    // The control strip: two blanks and a bar, then the arrow pairs asked for.
    void build_control(bool vertical, bool horizontal);
    // The browser's and the viewer's smallest window: 11 columns inside (the sides move out a
    // column each) and its borders 5 rows apart (the bottom moves down, then the top up, in turn).
    void grow_to_smallest();
    // The window lies inside the toolkit's area (slots 8 to 11).
    bool inside_area() const;
    // Line count, remembered coordinates, background image, left-button release, then the
    // window cleared and its frame, heading or separator and status drawn.
    void open();
    // The polling main loop until Esc, a choice or a click outside.
    Ending run();
    // The common ending: the chosen line no longer marked; settings 2, 24 to 27, 4, 28 and
    // the caller's coordinates when moved; the whole screen back when slot 22 says so.
    void finish();

    // --- what each window supplies ---------------------------------------------------------
    // The full text of line i (1.._alen); shown from offset_ for width() characters.
    virtual std::string line_text(int i) const = 0;
    // The most lines the window may show (its line buffer).
    virtual int capacity() const = 0;
    // The status text shown normally.
    virtual std::string normal_status() const = 0;
    // The status line for a text (browser and viewer: text, title part, control strip).
    virtual std::string status_line(std::string_view text) const;
    // The row-0 spots this window serves.
    virtual std::vector<HotSpot> hot_spots() const = 0;
    // What the frame redraw draws besides frame and shadow (heading or separator, status).
    virtual void draw_decorations();
    // What a full redraw of the lines draws besides them (the normal status line here).
    virtual void on_redraw() { show_status(normal_status()); }

    // Key actions; each returns true when it acted (its key then becomes the last key).
    virtual bool on_up() = 0;
    virtual bool on_down() = 0;
    virtual bool on_left() = 0;
    virtual bool on_right() = 0;
    virtual bool on_first() = 0;      // Ctrl+Home, top border
    virtual bool on_last() = 0;       // Ctrl+End, bottom border
    virtual bool on_page_up() = 0;    // PgUp, right button on the up arrow
    virtual bool on_page_down() = 0;  // PgDn, right button on the down arrow
    // Keys and clicks of the window's own (search, goto, first letter); true when handled.
    // `on_status` is a left click on the status text left of the control strip.
    virtual bool on_other(int key, bool on_status) = 0;
    // The highlight moved to another line (record pointer, file position, status).
    virtual void on_highlight_moved() {}

    // Height changes and one-line scrolls: bring one more line in after the last (false when
    // there is none) or before the first; the last or the first line went away.
    virtual bool append_line() = 0;
    virtual bool prepend_line() = 0;
    virtual void dropped_last_line() {}
    virtual void dropped_first_line() {}
    // A one-line scroll found no line before the first or after the last (default: squeak).
    virtual void at_first_line() { squeak(); }
    virtual void at_last_line() { squeak(); }
    // After the height loop and each step of it: back to the highlighted line's position.
    virtual void sync_position() {}
    // The window grew one column wider (frame, decorations and status already redrawn).
    virtual void widened() { draw_lines(false); }

    // --- helpers for the windows -------------------------------------------------------------
    // Up and Down as every list window does them: the highlight moves within the lines; on the
    // first or last line the lines scroll by one, or the window says it is at the end.
    bool line_up();
    bool line_down();
    int width() const { return w_.right - w_.left - 1; }
    int data_row(int i) const { return w_.top + i + (heading_ ? 1 : 0); }
    void draw_line(int i, bool highlighted);
    // All lines, the highlight unless a resize is going on.
    void draw_lines(bool with_highlight);
    void draw_all() { redraw_ = true; }
    // Frame and shadow, heading or separator, status line (DBFDISPBOX and its kin).
    void draw_box();
    // A status text in _PHIGH, the mouse pointer hidden meanwhile.
    void show_status(std::string_view text);
    void squeak();
    // The line under the mouse pointer, 0 for none.
    int line_under(long row, long col) const;
    // A field of `length` blanks typed into at (row, col) with READS; the key that ended it.
    int read_field(int row, int col, std::string& field);
    // A prompt in the status line: `label` in _PHIGH, then a field as wide as the rest of the
    // line left of the control strip. The text typed without its outer blanks; nothing when
    // Esc ended it or it was left blank.
    std::optional<std::string> status_prompt(std::string_view label);
    long setting(int slot) const;

    Toolkit& tk_;
    Rect& caller_;
    Rect w_;
    Rect opened_{};
    bool heading_;
    int alen_ = 0;
    int active_ = 1;
    int offset_ = 1;  // first character position shown (1-based)
    int color_ = 0x07, pback_ = 0x70, phigh_ = 0x70;
    std::string control_;
    int minwidth_ = 0;
    bool vertical_arrows_ = true, side_arrows_ = true;
    ShadowExtent shadow_{};
    std::string background_;
    bool resizing_ = false;

private:
    struct Cell {
        int row = -1, col = -1;
    };
    Cell up_cell() const;
    Cell down_cell() const;
    Cell left_cell() const;
    Cell right_cell() const;
    void move();
    void change_width(int key);
    void change_height(int key);
    void wait_right_release();
    // A plain key poll that gives the time slice back when nothing is happening.
    int next_key(bool mouse_moved);

    // Whether a held button's step on an arrow or border is due now: at the press, then
    // after a delay several times a second, as the keyboard's typematic repeats a key.
    bool button_step_due(bool held);

    bool redraw_ = true;
    int shown_ = 0;  // the line drawn highlighted, 0 for none
    bool button_held_ = false;
    std::int64_t next_step_ = 0;  // PC clock, microseconds
};

// Strings the windows share.
std::string pad_or_cut(std::string_view text, int length);

}  // namespace tessaro::ui
