// The run time's text editor: a text edited full-screen in a window, with word wrap at a line
// length (for the display only: the text keeps the user's own line ends), a tab width, insert
// and overwrite, scroll-lock mode (Up and Down move the text under a cursor that keeps its
// row), the mouse placing the cursor and its wheel scrolling the text (three rows a notch; the
// cursor stays unless it would leave the window), and a user function the editor consults.
//
// The user function is a procedure called with (mode, line, column, window column): line
// from 1, column the cursor's character position in the line from 0, window column where the
// cursor stands in the window (what a ruler marks). Its numeric result is an action code:
//   mode 3  at start-up, again and again until it returns 0, each other code carried out first;
//   mode 0  when no key is waiting (once each time the editor runs out of keys);
//   mode 1  for a key the editor does not handle itself, the text unchanged so far;
//   mode 2  the same once the text has been changed.
// Codes: 0 the key's own meaning, 14 insert a line, 22 toggle insert mode, 23 save and end,
// 25 delete the line, 27 abandon and end, 32 ignore the key, 34 toggle word wrap, 35 toggle
// scroll lock. Without a user function every key has its own meaning.
//
// Keys the editor handles itself: the arrows, Home and End (of the screen row, then of the
// line), PgUp, PgDn, Ctrl-Left and Ctrl-Right (words), Ctrl-Home and Ctrl-PgUp (top),
// Ctrl-PgDn (end), Enter (split), BkSp and Del (joining lines at their ends), Ctrl-Y (delete
// the line), Ctrl-T and Ctrl-BkSp (delete a word), Tab and the printable characters. Every
// other key goes to the user function; as its own meaning Esc abandons, Ctrl-W (Ctrl-End)
// saves, Ins toggles insert mode and Ctrl-N inserts a line. Keys bound to procedures run as
// in any other wait. The insert mode is the run time's one (Keyboard::insert_mode).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::pc {
class Machine;
}

namespace tessaro::platform {

class Runtime;
class Screen;
class Keyboard;
class Procedures;
class TextBuffer;

namespace edit_action {
constexpr int kDefault = 0;
constexpr int kInsertLine = 14;
constexpr int kToggleInsert = 22;
constexpr int kSave = 23;
constexpr int kDeleteLine = 25;
constexpr int kAbandon = 27;
constexpr int kIgnore = 32;
constexpr int kToggleWrap = 34;
constexpr int kToggleScroll = 35;
}  // namespace edit_action

namespace edit_mode {
constexpr int kIdle = 0, kKeyUnchanged = 1, kKeyChanged = 2, kStartUp = 3;
}

struct TextEditorOptions {
    int top = 0, left = 0, bottom = 24, right = 79;  // the window the text fills
    bool update = true;         // false: the text can be looked at, not changed
    std::string user_function;  // a procedure name; empty for none
    int line_length = 79;       // where word wrap breaks rows (display columns)
    int tab_size = 4;
    std::size_t line = 1;       // the cursor's start: line from 1, column from 0
    std::size_t column = 0;
    int window_row = 0;         // where in the window the cursor starts
    int window_column = 0;
    // A one-line field: Enter saves, the text never gets a second line, no word wrap.
    bool single_line = false;
    // The text's colour; the screen's standard colour when the editor is made, if not given.
    std::optional<std::uint8_t> attribute;
};

enum class EditEnd { Saved, Abandoned };

class TextEditor {
public:
    // On the run time's screen, keyboard and procedures (defined in platform/runtime/).
    TextEditor(Runtime& runtime, TextBuffer& text, TextEditorOptions options);
    TextEditor(Screen& screen, Keyboard& keyboard, const Procedures* procedures, TextBuffer& text,
               TextEditorOptions options);

    // Edits until the user or the user function saves or abandons. Abandoning leaves the edits
    // in the buffer: the caller drops them. Called again, it carries on where it ended, with
    // the cursor, the view and the modes as they were.
    EditEnd run();

    std::size_t line() const { return line_ + 1; }
    std::size_t column() const { return pos_; }
    int window_column() const;
    bool insert_mode() const;
    bool scroll_lock() const { return scroll_lock_; }
    bool word_wrap() const { return wrap_; }
    const TextBuffer& text() const { return text_; }

private:
    struct Layout {
        std::string cells;                // one CP437 byte per character
        std::vector<std::size_t> starts;  // first character of each screen row
        std::size_t rows() const { return starts.size(); }
        std::size_t row_end(std::size_t r) const {
            return r + 1 < starts.size() ? starts[r + 1] : cells.size();
        }
        std::size_t row_of(std::size_t pos) const;
    };
    struct RowPos {
        std::size_t line = 0, row = 0;
        auto operator<=>(const RowPos&) const = default;
    };

    int rows() const { return opt_.bottom - opt_.top + 1; }
    int columns() const { return opt_.right - opt_.left + 1; }
    int wrap_width() const;
    const Layout& layout(std::size_t line) const;
    int column_in_row(const Layout& l, std::size_t row, std::size_t pos) const;
    std::size_t position_at(const Layout& l, std::size_t row, int column) const;
    std::optional<RowPos> next_row(RowPos p) const;
    std::optional<RowPos> previous_row(RowPos p) const;
    RowPos cursor_row() const;
    bool text_below_window() const;

    void start();
    void render();
    void keep_cursor_in_view();
    // Moves the window down (up for a negative count) over the text, as far as it can go;
    // returns the rows it moved.
    int scroll(int rows);
    void place_at_window(int row, int column);
    bool mouse_placed();
    bool wheel_scrolled();
    std::optional<EditEnd> key(int code);
    bool own_key(int code);
    bool edit_key(int code);
    int call_user(int mode);
    std::optional<EditEnd> perform(int action, int code);

    void move_vertically(int rows);
    void page(int direction);
    void word_left();
    void word_right();
    void type(char ch);
    void delete_word_right();
    void delete_word_left();
    void backspace();
    void toggle_insert();
    void forget_goal() { goal_ = -1; }

    Screen& screen_;
    Keyboard& keyboard_;
    const Procedures* procedures_;
    pc::Machine& machine_;
    TextBuffer& text_;
    TextEditorOptions opt_;
    std::uint8_t attr_;

    std::size_t line_ = 0, pos_ = 0;  // the cursor
    int goal_ = -1;                   // the column Up and Down keep to, -1 for none
    RowPos top_;                      // the first row shown
    int left_ = 0;                    // the first display column shown
    bool scroll_lock_ = false;
    bool wrap_ = true;
    bool started_ = false;
    int mouse_buttons_ = 0, mouse_row_ = -1, mouse_col_ = -1;

    // The lines laid out last, until the text or the wrap changes. A layout handed out stays
    // valid while three other lines are asked for (the least recently used goes first).
    struct CachedLayout {
        Layout layout;
        std::size_t line = 0;
        std::uint64_t generation = ~0ULL;
        int width = -1;
        std::uint64_t used = 0;
    };
    mutable std::array<CachedLayout, 4> cache_;
    mutable std::uint64_t cache_clock_ = 0;
};

// The editor on a text string: the edited text after a save, the text as it was given after
// abandoning.
std::string MEMOEDIT(Runtime& runtime, const std::string& text, const TextEditorOptions& options);

}  // namespace tessaro::platform
