// The extension library: machine-level functions the system's procedures call like built-in
// functions (keyboard, screen, mouse, system information, text files, indicators and clock,
// field editor), and the one `Library` object that holds their state over the run time.
//
// Conventions shared by every library function:
// - Each function is a free C++ function named as the system names it (`BOX`, `M_DATA`),
//   taking the `Library&` first and then its positional arguments.
// - A numeric argument is a `NumArg`. It reads as the argument interface reads it: the
//   "integer" is a signed 16-bit value (a floating value truncated toward zero, then the low
//   16 bits), the "long" a signed 32-bit value; any other type (a logical, a text, nothing)
//   reads as 0. So `TIMEOUT(lib, t, "SCRNSAV()", true)` sets the key code to 0 as it must.
// - Where the count of arguments matters (BOX with 7 or 8 arguments, STANDARD with or without
//   one), the optional arguments are std::optional: "not given" is std::nullopt, and a later
//   argument is only looked at when every earlier one is given (the count semantics).
// - Character arguments are std::string_view over CP437 bytes. Results are C++ values: long
//   for the run time's integer results, bool for logicals, std::string for characters,
//   double for floating results, void for "no value".
// - No function reports an error: each returns its neutral value (-1, false, 0, "").
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/timer.h"
#include "platform/io/key_codes.h"
#include "platform/lang/value.h"

namespace tessaro::pc {
class Machine;
}

namespace tessaro::platform {
class Runtime;
class Screen;
class Keyboard;
class Variables;
class Procedures;
class FieldSource;
}  // namespace tessaro::platform

namespace tessaro::extlib {

// A numeric argument as the library reads it (see the conventions above).
class NumArg {
public:
    NumArg(double v) : value_(v) {}
    NumArg(int v) : value_(v) {}
    NumArg(long v) : value_(static_cast<double>(v)) {}
    NumArg(long long v) : value_(static_cast<double>(v)) {}
    NumArg(unsigned v) : value_(v) {}
    NumArg(unsigned long v) : value_(static_cast<double>(v)) {}
    NumArg(unsigned long long v) : value_(static_cast<double>(v)) {}
    NumArg(bool) : value_(0) {}  // not numeric: reads as 0
    NumArg(const platform::Value& v) : value_(v.is_number() ? v.num() : 0) {}

    // The signed 16-bit integer of the argument.
    std::int16_t integer() const;
    // The signed 32-bit long of the argument.
    std::int32_t long_value() const;
    double number() const { return value_; }

private:
    double value_;
};

// Integer and long of an optional argument: 0 when it is not given.
inline std::int16_t integer_of(const std::optional<NumArg>& a) { return a ? a->integer() : 0; }
inline std::int32_t long_of(const std::optional<NumArg>& a) { return a ? a->long_value() : 0; }

// The display adapter and text geometry every drawing function reads.
struct VideoState {
    int adapter = 3;        // 0 MDA, 1 CGA, 2 EGA, 3 VGA, 4 MCGA, 5 PGA, -1 not recognised
    int colour = 1;         // 1 colour, 0 monochrome, -1 not recognised
    int char_height = 16;
    int mode = 3;
    int page = 0;
    std::uint16_t page_offset = 0;
    std::uint16_t segment = 0xB800;
    int rows = 25;
    int columns = 80;
    int screen_bytes = 4000;
    int bytes_per_row = 160;
    int mouse_cell = 8;
    int max_row() const { return rows - 1; }
    int max_col() const { return columns - 1; }
};

// BOX's settings kept between calls.
struct BoxSettings {
    std::array<std::uint8_t, 8> frame{0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3};
    std::uint8_t shadow_position = 0;
    bool solid_shadow = false;
    std::uint8_t shadow_attribute = 0;
};

enum class MouseDriverState { Unknown, Present, Absent };

struct MouseState {
    MouseDriverState driver = MouseDriverState::Unknown;
    int buttons = 0;
    int cursor_flag = 0;
};

struct InactivityTimer {
    std::uint16_t enabled = 0;
    std::uint32_t timeout = 0;
    std::uint32_t start_tick = 0;
    bool started = false;
    std::string expression;
    std::int16_t key_code = platform::key::kEsc;
};

struct Indicator {
    std::int16_t row = 0, col = 0, length = 0;
    std::uint8_t attribute = 0x07;
    std::string text;
};

struct IndicatorState {
    std::array<Indicator, 4> records;  // insert, caps lock, num lock, scroll lock
    std::uint16_t segment = 0xB800;
    std::uint16_t page_offset = 0;
    bool snow = false;
    bool armed = false;
    pc::TickHandler previous;
};

struct ClockState {
    std::uint16_t segment = 0xB800;
    std::uint32_t offset = 0;  // byte offset of the first cell
    int row = 0;               // the row it was armed on
    std::uint8_t attribute = 0x07;
    int adapter = 3;
    bool armed = false;
    int countdown = 1;
    std::array<char, 2> separators{':', ' '};
    std::array<std::uint8_t, 8> text{' ', ' ', ':', '0', '0', ' ', 'a', 'm'};
    pc::TickHandler previous;
};

struct FieldEditorState {
    int last_key = 0;
};

class KeyboardHook;  // keyboard_driver.h

class Library {
public:
    static constexpr int kToolkitSlots = 31;

    Library(pc::Machine& machine, platform::Screen& screen, platform::Keyboard& keyboard,
            platform::Variables& variables, platform::Procedures& procedures);
    explicit Library(platform::Runtime& runtime);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Start-up: records the tick vector, initialises the video state (with the enhanced-
    // keyboard detection), installs the library's keyboard driver and initialises the mouse.
    void start();
    // Exit: puts back the recorded tick vector, removes the mouse event handler and hides the
    // mouse cursor when a driver is present, switches the mouse cursor flag off, and takes the
    // library's keyboard driver out again.
    void exit();
    bool started() const { return started_; }

    pc::Machine& machine() { return machine_; }
    platform::Screen& screen() { return screen_; }
    platform::Keyboard& keyboard() { return keyboard_; }
    platform::Variables& variables() { return variables_; }
    platform::Procedures& procedures() { return procedures_; }

    // Evaluates an expression text through the run time (macros expanded); the undefined
    // value when it cannot be compiled or evaluated. Names resolve to fields of the current
    // record first when a field source is set (the run time's work areas, when built over a
    // Runtime), then to variables.
    platform::Value evaluate(std::string_view text);
    void set_field_source(const platform::FieldSource* fields) { fields_ = fields; }

    VideoState video;
    BoxSettings box;
    MouseState mouse;
    std::array<std::int32_t, kToolkitSlots + 1> toolkit{};  // slots 1..31
    std::string title;
    std::array<std::uint8_t, 8> frame{0xD5, 0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3};
    InactivityTimer timer;
    bool enhanced_keyboard = false;
    bool snow_avoidance = false;  // the run time's setting; off on every adapter emulated here
    int scroll_lines = 0;         // SCROLL's last line count
    IndicatorState indicators;
    ClockState clock;
    int whole_display = 0;  // screens holding the whole display, status rows and all
    FieldEditorState reads;

    KeyboardHook& keyboard_hook() { return *hook_; }

private:
    pc::Machine& machine_;
    platform::Screen& screen_;
    platform::Keyboard& keyboard_;
    platform::Variables& variables_;
    platform::Procedures& procedures_;
    const platform::FieldSource* fields_ = nullptr;
    std::unique_ptr<KeyboardHook> hook_;
    pc::TickHandler recorded_tick_vector_;
    bool started_ = false;
};

}  // namespace tessaro::extlib
