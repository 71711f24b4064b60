#include "console/window/scan_keys.h"

#include <string_view>

#include "console/keymap.h"
#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace tessaro::console::window {

namespace {

// The US layout's unshifted characters of the typing keys, from scan code 0x02 on (blank:
// no typing key there).
constexpr std::string_view kTypingRow =
    "  1234567890-=  qwertyuiop[]  asdfghjkl;'` \\zxcvbnm,./   ";

char us_character(std::uint8_t scan_code) {
    if (scan_code == 0x39) return ' ';
    if (scan_code == 0x56) return '\\';  // the extra key beside left Shift
    if (scan_code >= kTypingRow.size()) return 0;
    const char c = kTypingRow[scan_code];
    return c == ' ' ? 0 : c;
}

// The keypad keys with Num Lock off, their digit with it on, and the word with Ctrl.
struct KeypadKey {
    std::uint8_t scan;
    char digit;
    std::uint16_t ctrl;
};
constexpr KeypadKey kKeypad[] = {
    {0x47, '7', 0x7700}, {0x48, '8', 0x8D00}, {0x49, '9', 0x8400}, {0x4B, '4', 0x7300},
    {0x4C, '5', 0x8F00}, {0x4D, '6', 0x7400}, {0x4F, '1', 0x7500}, {0x50, '2', 0x9100},
    {0x51, '3', 0x7600}, {0x52, '0', 0x9200}, {0x53, '.', 0x9300},
};

const KeypadKey* keypad_key(PcKey key) {
    if (key.extended) return nullptr;
    for (const KeypadKey& k : kKeypad)
        if (k.scan == key.scan) return &k;
    return nullptr;
}

// The keys the shared key map names, by scan code.
std::optional<Key> named_key(PcKey key) {
    if (key.extended) {
        switch (key.scan) {
            case 0x47: return Key::Home;
            case 0x48: return Key::Up;
            case 0x49: return Key::PageUp;
            case 0x4B: return Key::Left;
            case 0x4D: return Key::Right;
            case 0x4F: return Key::End;
            case 0x50: return Key::Down;
            case 0x51: return Key::PageDown;
            case 0x52: return Key::Insert;
            case 0x53: return Key::Delete;
            case 0x1C: return Key::KeypadEnter;
            case 0x35: return Key::KeypadSlash;
            default: return std::nullopt;
        }
    }
    switch (key.scan) {
        case 0x01: return Key::Esc;
        case 0x0E: return Key::Backspace;
        case 0x0F: return Key::Tab;
        case 0x1C: return Key::Enter;
        case 0x37: return Key::KeypadStar;
        case 0x4A: return Key::KeypadMinus;
        case 0x4E: return Key::KeypadPlus;
        case 0x57: return Key::F11;
        case 0x58: return Key::F12;
        default: break;
    }
    if (key.scan >= 0x3B && key.scan <= 0x44)
        return static_cast<Key>(static_cast<int>(Key::F1) + (key.scan - 0x3B));
    return std::nullopt;
}

std::uint8_t modifiers_of(std::uint8_t state) {
    std::uint8_t m = 0;
    if (state & (pc::shift::kLeftShift | pc::shift::kRightShift)) m |= mods::kShift;
    if (state & pc::shift::kCtrl) m |= mods::kCtrl;
    if (state & pc::shift::kAlt) m |= mods::kAlt;
    return m;
}

}  // namespace

bool ScanKeyboard::typing_key(PcKey key) { return !key.extended && us_character(key.scan) != 0; }

std::optional<std::uint16_t> ScanKeyboard::typed(std::uint8_t scan_code, char32_t ch) {
    std::uint8_t byte = 0;
    if (ch == 0 || !pc::unicode_to_cp437(ch, byte)) return std::nullopt;
    return static_cast<std::uint16_t>((scan_code << 8) | byte);
}

std::optional<std::uint16_t> ScanKeyboard::press(PcKey key, std::uint8_t& state) {
    using namespace pc::shift;
    switch (key.scan) {
        case scan::kLeftShift:
            if (key.extended) return std::nullopt;  // the fake shifts of the grey keys
            state |= kLeftShift;
            return std::nullopt;
        case scan::kRightShift:
            if (key.extended) return std::nullopt;
            state |= kRightShift;
            return std::nullopt;
        case scan::kCtrl:
            (key.extended ? right_ctrl_ : left_ctrl_) = true;
            state |= kCtrl;
            return std::nullopt;
        case scan::kAlt:
            if (!(state & kAlt)) {
                entering_ = true;
                entry_ = 0;
                entry_digits_ = 0;
            }
            (key.extended ? right_alt_ : left_alt_) = true;
            state |= kAlt;
            return std::nullopt;
        default: break;
    }
    if (!key.extended) {
        switch (key.scan) {
            case scan::kCapsLock: state ^= kCapsLock; return std::nullopt;
            case scan::kNumLock: state ^= kNumLock; return std::nullopt;
            case scan::kScrollLock: state ^= kScrollLock; return std::nullopt;
            case scan::kF12: state ^= kScrollLock; break;  // the stand-in of terminals
            default: break;
        }
    }
    const std::uint8_t m = modifiers_of(state);
    if (const KeypadKey* k = keypad_key(key)) {
        if (m & mods::kAlt) {
            // Alt with a keypad digit: one more digit of the character code.
            if (k->digit < '0' || k->digit > '9' || (m & mods::kCtrl) || !entering_)
                return std::nullopt;
            entry_ = (entry_ * 10 + (k->digit - '0')) % 1000;
            ++entry_digits_;
            return std::nullopt;
        }
        if (m & mods::kCtrl) return k->ctrl;
        const bool digits = ((state & kNumLock) != 0) != ((m & mods::kShift) != 0);
        if (digits) return static_cast<std::uint16_t>((k->scan << 8) | k->digit);
        if (k->scan == 0x4C) return 0x4C00;
        return static_cast<std::uint16_t>(k->scan << 8);
    }
    // Any other key ends an Alt-keypad entry unfinished.
    entering_ = false;
    if (typing_key(key)) {
        char c = us_character(key.scan);
        std::uint8_t km = m;
        // Caps Lock turns the case of letters round, Shift or not.
        if (c >= 'a' && c <= 'z' && (state & kCapsLock) && !(m & (mods::kCtrl | mods::kAlt)))
            km ^= mods::kShift;
        KeyEvent ev{Key::Char, static_cast<char32_t>(c), km};
        std::optional<std::uint16_t> word = key_word(ev);
        // The extra key gives its own scan code.
        if (word && key.scan == 0x56 && (*word >> 8) == 0x2B)
            word = static_cast<std::uint16_t>(0x5600 | (*word & 0xFF));
        return word;
    }
    if (const std::optional<Key> named = named_key(key)) return key_word(KeyEvent{*named, 0, m});
    return std::nullopt;
}

std::optional<std::uint16_t> ScanKeyboard::release(PcKey key, std::uint8_t& state) {
    using namespace pc::shift;
    switch (key.scan) {
        case scan::kLeftShift:
            if (!key.extended) state &= static_cast<std::uint8_t>(~kLeftShift);
            return std::nullopt;
        case scan::kRightShift:
            if (!key.extended) state &= static_cast<std::uint8_t>(~kRightShift);
            return std::nullopt;
        case scan::kCtrl:
            (key.extended ? right_ctrl_ : left_ctrl_) = false;
            if (!left_ctrl_ && !right_ctrl_) state &= static_cast<std::uint8_t>(~kCtrl);
            return std::nullopt;
        case scan::kAlt: {
            (key.extended ? right_alt_ : left_alt_) = false;
            if (left_alt_ || right_alt_) return std::nullopt;
            state &= static_cast<std::uint8_t>(~kAlt);
            const bool entered = entering_ && entry_digits_ > 0;
            entering_ = false;
            const int code = entry_ & 0xFF;
            if (entered && code != 0) return static_cast<std::uint16_t>(code);
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

void ScanKeyboard::release_all(std::uint8_t& state) {
    left_ctrl_ = right_ctrl_ = left_alt_ = right_alt_ = false;
    entering_ = false;
    state &= static_cast<std::uint8_t>(
        ~(pc::shift::kLeftShift | pc::shift::kRightShift | pc::shift::kCtrl | pc::shift::kAlt));
}

}  // namespace tessaro::console::window
