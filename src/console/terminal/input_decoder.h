// Turns the bytes a terminal sends into keys, mouse actions, focus changes and replies to our
// queries. Pure: bytes in, events out, no tty needed. Knows the xterm, VT220, rxvt, Linux
// console, PuTTY and tmux encodings, bracketed paste, SGR and X10 mouse reports and the kitty
// keyboard protocol. A lone Esc cannot be told from the start of a sequence until no more
// bytes come: the caller says so with timeout() once the input has been quiet for a moment.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/keymap.h"

namespace tessaro::console::terminal {

// Modifier keys the kitty protocol reports on their own.
enum class ModifierKey : std::uint8_t {
    None,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    RightAlt,
};

// Bits of the kitty modifier field (value - 1).
namespace kitty_mods {
constexpr std::uint8_t kShift = 1, kAlt = 2, kCtrl = 4, kSuper = 8, kCapsLock = 64, kNumLock = 128;
}

struct KeyInput {
    enum class Action : std::uint8_t { Press, Repeat, Release };
    KeyEvent key;
    Action action = Action::Press;
    ModifierKey modifier_key = ModifierKey::None;  // set: a modifier key alone, `key` unused
    bool from_kitty = false;                       // `kitty` holds the real modifier and lock state
    std::uint8_t kitty = 0;                        // kitty_mods bits
    bool pasted = false;                           // typed by a bracketed paste
    bool operator==(const KeyInput&) const = default;
};

struct MouseInput {
    enum class Kind : std::uint8_t { Press, Release, Motion, WheelUp, WheelDown };
    Kind kind = Kind::Motion;
    int button = 0;        // pc::button mask of the button pressed or released; 0: unknown (all)
    int row = 0, col = 0;  // 0-based cell
    std::uint8_t modifiers = 0;  // mods::
    bool operator==(const MouseInput&) const = default;
};

struct FocusInput {
    bool gained = false;
    bool operator==(const FocusInput&) const = default;
};

struct ReplyInput {
    enum class Kind : std::uint8_t {
        ModeReport,        // DECRPM: a = mode, b = state (0 unknown, 1 set, 2 reset, 3/4 fixed)
        DeviceAttributes,  // DA1: the answer that follows every query we send
        KittyFlags,        // a = flags in force
        TrueColor,         // the terminal says it takes 24-bit colour
        WindowSize,        // a = rows, b = columns
    };
    Kind kind = Kind::DeviceAttributes;
    int a = 0, b = 0;
    bool operator==(const ReplyInput&) const = default;
};

using InputEvent = std::variant<KeyInput, MouseInput, FocusInput, ReplyInput>;

class InputDecoder {
  public:
    // Decodes what it can; an incomplete sequence at the end waits for more bytes.
    void feed(std::string_view bytes, std::vector<InputEvent>& out);
    // No more bytes came: whatever is waiting is taken as it stands (a lone ESC is Esc).
    void timeout(std::vector<InputEvent>& out);
    // Bytes are waiting for the rest of a sequence (the caller arms the Esc timeout).
    bool pending() const { return !buffer_.empty() && !in_paste_; }
    // Bytes held back for the rest of a sequence (bounded whatever arrives).
    std::size_t buffered() const { return buffer_.size(); }
    // Forgets a half-read sequence and any paste in progress (after a child program ran).
    void reset();
    // While our queries are unanswered, ESC P / ESC ] / ESC _ / ESC ^ / ESC X open a reply
    // string; otherwise they are Alt with a letter.
    void set_expect_replies(bool on) { expect_replies_ = on; }
    // The kitty protocol is in force: every key report carries the real modifier and lock
    // state, including those in the legacy cursor and function key forms.
    void set_kitty(bool on) { kitty_ = on; }

  private:
    enum class Step { Done, NeedMore, Invalid };
    Step decode_one(std::string_view in, std::size_t& used, std::vector<InputEvent>& out,
                    bool final);
    Step decode_escape(std::string_view in, std::size_t& used, std::vector<InputEvent>& out,
                       bool final);
    Step decode_csi(std::string_view in, std::size_t& used, std::vector<InputEvent>& out);
    Step decode_ss3(std::string_view in, std::size_t& used, std::vector<InputEvent>& out);
    Step decode_string(std::string_view in, std::size_t& used, std::vector<InputEvent>& out);
    Step decode_text(std::string_view in, std::size_t& used, std::vector<InputEvent>& out,
                     bool final);
    void decode_paste(std::vector<InputEvent>& out);
    void run(std::vector<InputEvent>& out, bool final);

    std::string buffer_;
    bool expect_replies_ = false;
    bool kitty_ = false;
    bool in_paste_ = false;
    bool paste_cr_ = false;  // the last pasted byte was CR (so a following LF is the same line end)
};

}  // namespace tessaro::console::terminal
