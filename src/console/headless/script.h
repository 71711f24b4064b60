// The headless script language: one command a line, read from a file or standard input.
// Parsing is separate from running, so that a script file is checked whole before the run
// starts and a bad line is reported with its number.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keymap.h"

namespace tessaro::console {

struct ScriptCommand {
    enum class Kind {
        Key,      // keys: each pressed at its own wait
        Type,     // text: each character pressed at its own wait
        Tick,     // count ticks, one per wait
        Mouse,    // row, col
        Press,    // button
        Release,  // button
        Click,    // row, col: move and press at one wait, release at the next
        Wheel,    // count notches: negative up, positive down, one per wait
        Screen,   // print the rows as UTF-8
        Attrs,    // row: print its attributes in hex
        Expect,   // row, col, text
        Sounds,   // print and clear the sound log
        Cursor,   // print where the text cursor is and whether it shows
        ExpectCursor,  // row, col (the cursor shows there), or hidden: it does not show
    };
    Kind kind = Kind::Screen;
    std::vector<KeyEvent> keys;  // Key and Type (a typed character as a Key::Char event)
    std::string text;            // Expect: the wanted text as CP437 bytes
    int count = 0;               // Tick
    int row = 0, col = 0;        // Mouse, Click, Attrs, Expect
    int button = 0;              // Press, Release: pc::button mask
    bool hidden = false;         // ExpectCursor: the cursor is wanted off
    int line = 0;                // line number in the script

    // Whether the command gives the system input (and so ends a wait).
    bool input() const;
};

// Parses one line. Blank lines and comments give no command and no error; a bad line gives
// no command and a message in `error`.
std::optional<ScriptCommand> parse_script_line(std::string_view line, int line_number,
                                               std::string& error);

// Where script lines come from.
class ScriptSource {
public:
    virtual ~ScriptSource() = default;
    // The next command; nullopt at the end. A bad line throws ScriptError.
    virtual std::optional<ScriptCommand> next() = 0;
    // Lines taken so far (for resuming after a re-boot).
    virtual int lines_taken() const = 0;
};

struct ScriptError {
    std::string message;  // "script line 4: unknown key name \"Foo\""
};

// A script held whole: every line is parsed up front (the first bad line throws ScriptError).
// The first `skip_lines` lines are taken as already run.
std::unique_ptr<ScriptSource> script_from_text(std::string_view text, int skip_lines = 0);
// A script read line by line from a file descriptor (standard input), without reading ahead,
// so that the position in it survives a re-boot.
std::unique_ptr<ScriptSource> script_from_fd(int fd);

}  // namespace tessaro::console
