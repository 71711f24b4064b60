// What a PC keyboard would have sent for a key a back end saw: a BIOS key word (PC scan code
// set 1 in the high byte, the character in the low byte), shared by every back end.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaro::console {

enum class Key : std::uint8_t {
    Char,  // a printable character (see KeyEvent::ch)
    Enter, Esc, Tab, Backspace,
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    KeypadCenter,  // keypad 5 with Num Lock off
    KeypadEnter, KeypadPlus, KeypadMinus, KeypadStar, KeypadSlash,
    ScrollLock, NumLock, CapsLock,
};

namespace mods {
constexpr std::uint8_t kShift = 1, kCtrl = 2, kAlt = 4;
}

struct KeyEvent {
    Key key = Key::Char;
    char32_t ch = 0;             // for Key::Char: the Unicode character
    std::uint8_t modifiers = 0;  // mods::
    bool operator==(const KeyEvent&) const = default;
};

// The key word for the event; nullopt when a PC keyboard gives no key word for it (a lock key,
// a character CP437 lacks, a combination the BIOS drops). Shift with a cursor or editing key
// gives the keypad digit with that key's scan code ("8" for Shift-Up), as with Num Lock off.
std::optional<std::uint16_t> key_word(const KeyEvent& event);

// A character no key of a PC keyboard types, with or without modifiers: one code page 437
// lacks (the euro sign, CJK, emoji). Back ends refuse it with the sound of a refused key;
// a combination the BIOS drops (Ctrl-1) gives no word either, but silently, as on a PC.
bool untypable(const KeyEvent& event);

// Names of the headless script language: "Enter", "F10", "Shift-Tab", "Ctrl-Left", "Alt-V",
// "ScrollLock", or a single character naming its own key ("Y", "y", "5"). nullopt if unknown.
std::optional<KeyEvent> key_from_name(std::string_view name);

}  // namespace tessaro::console
