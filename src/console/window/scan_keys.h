// The PC keyboard as its BIOS sees it: keys by their scan codes (set 1, with the E0 prefix of
// the grey keys) going down and coming up, turned into the shift-state byte and the key words
// of the type-ahead buffer. Shift, Ctrl and Alt count while they are held, the lock keys
// toggle, the keypad follows Num Lock (Shift turns it round), Alt with keypad digits enters a
// character code that is stored when Alt is let go, and F12 also toggles Scroll Lock. A pure
// core: the window feeds it from the host's keys, the tests feed it directly.
#pragma once
#include <cstdint>
#include <optional>

namespace tessaro::console::window {

struct PcKey {
    std::uint8_t scan = 0;  // set 1 make code without the release bit
    bool extended = false;  // sent after E0: the grey keys, right Ctrl and Alt, keypad / Enter
    bool operator==(const PcKey&) const = default;
};

namespace scan {
constexpr std::uint8_t kLeftShift = 0x2A, kRightShift = 0x36, kCtrl = 0x1D, kAlt = 0x38;
constexpr std::uint8_t kCapsLock = 0x3A, kNumLock = 0x45, kScrollLock = 0x46, kF12 = 0x58;
}  // namespace scan

class ScanKeyboard {
public:
    // A key went down (or repeats). `state` is the BIOS shift-state byte, changed in place.
    // The key word the BIOS would store, if the key gives one.
    std::optional<std::uint16_t> press(PcKey key, std::uint8_t& state);
    // A key came up: a modifier is let go; Alt let go ends an Alt-keypad entry and gives the
    // character it entered (scan code 0).
    std::optional<std::uint16_t> release(PcKey key, std::uint8_t& state);
    // Every modifier let go, an entry forgotten (the window lost the keyboard).
    void release_all(std::uint8_t& state);

    // Keys that type a character of the host's layout when neither Ctrl nor Alt is held:
    // their character comes from the host, their scan code from here.
    static bool typing_key(PcKey key);
    // The key word of a character typed on a typing key (scan 0: typed some other way, as an
    // input method gives it); none for a character code page 437 lacks.
    static std::optional<std::uint16_t> typed(std::uint8_t scan_code, char32_t ch);

private:
    bool left_ctrl_ = false, right_ctrl_ = false, left_alt_ = false, right_alt_ = false;
    bool entering_ = false;  // Alt is held and keypad digits are being typed
    int entry_ = 0;
    int entry_digits_ = 0;
};

}  // namespace tessaro::console::window
