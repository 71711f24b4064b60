#include "console/keymap.h"

#include <array>
#include <cctype>
#include <string>

#include "pc/case_fold.h"
#include "pc/cp437.h"

// Key words follow the enhanced BIOS (interrupt 16h, function 10h) with Num Lock off. The
// modifiers are weighed as the BIOS keyboard handler weighs them: Alt first, then Ctrl, then
// Shift, so Ctrl-Shift-A is Ctrl-A. The grey cursor and editing keys of an enhanced keyboard
// carry 0xE0 as their character; Shift with one of them gives the keypad digit instead (as the
// keypad keys do with Num Lock off), since that is the key word programs have always seen.

namespace tessaro::console {
namespace {

using pc::iequals;

using Word = std::uint16_t;
constexpr Word kNone = 0xFFFF;  // the BIOS drops this combination

constexpr Word w(int scan, int ch) { return static_cast<Word>((scan << 8) | ch); }

// A printable key of the US layout: scan code, unshifted and shifted character, and the words
// Ctrl and Alt give with it.
struct CharKey {
    std::uint8_t scan;
    char plain, shifted;
    Word ctrl, alt;
};

constexpr std::array<CharKey, 48> kCharKeys = {{
    {0x02, '1', '!', kNone, 0x7800},  {0x03, '2', '@', 0x0300, 0x7900},
    {0x04, '3', '#', kNone, 0x7A00},  {0x05, '4', '$', kNone, 0x7B00},
    {0x06, '5', '%', kNone, 0x7C00},  {0x07, '6', '^', 0x071E, 0x7D00},
    {0x08, '7', '&', kNone, 0x7E00},  {0x09, '8', '*', kNone, 0x7F00},
    {0x0A, '9', '(', kNone, 0x8000},  {0x0B, '0', ')', kNone, 0x8100},
    {0x0C, '-', '_', 0x0C1F, 0x8200}, {0x0D, '=', '+', kNone, 0x8300},
    {0x10, 'q', 'Q', 0x1011, 0x1000}, {0x11, 'w', 'W', 0x1117, 0x1100},
    {0x12, 'e', 'E', 0x1205, 0x1200}, {0x13, 'r', 'R', 0x1312, 0x1300},
    {0x14, 't', 'T', 0x1414, 0x1400}, {0x15, 'y', 'Y', 0x1519, 0x1500},
    {0x16, 'u', 'U', 0x1615, 0x1600}, {0x17, 'i', 'I', 0x1709, 0x1700},
    {0x18, 'o', 'O', 0x180F, 0x1800}, {0x19, 'p', 'P', 0x1910, 0x1900},
    {0x1A, '[', '{', 0x1A1B, 0x1A00}, {0x1B, ']', '}', 0x1B1D, 0x1B00},
    {0x1E, 'a', 'A', 0x1E01, 0x1E00}, {0x1F, 's', 'S', 0x1F13, 0x1F00},
    {0x20, 'd', 'D', 0x2004, 0x2000}, {0x21, 'f', 'F', 0x2106, 0x2100},
    {0x22, 'g', 'G', 0x2207, 0x2200}, {0x23, 'h', 'H', 0x2308, 0x2300},
    {0x24, 'j', 'J', 0x240A, 0x2400}, {0x25, 'k', 'K', 0x250B, 0x2500},
    {0x26, 'l', 'L', 0x260C, 0x2600}, {0x27, ';', ':', kNone, 0x2700},
    {0x28, '\'', '"', kNone, 0x2800}, {0x29, '`', '~', kNone, 0x2900},
    {0x2B, '\\', '|', 0x2B1C, 0x2B00}, {0x2C, 'z', 'Z', 0x2C1A, 0x2C00},
    {0x2D, 'x', 'X', 0x2D18, 0x2D00}, {0x2E, 'c', 'C', 0x2E03, 0x2E00},
    {0x2F, 'v', 'V', 0x2F16, 0x2F00}, {0x30, 'b', 'B', 0x3002, 0x3000},
    {0x31, 'n', 'N', 0x310E, 0x3100}, {0x32, 'm', 'M', 0x320D, 0x3200},
    {0x33, ',', '<', kNone, 0x3300},  {0x34, '.', '>', kNone, 0x3400},
    {0x35, '/', '?', kNone, 0x3500},  {0x39, ' ', ' ', 0x3920, 0x3920},
}};

// Keys other than printable characters: the word plain, with Shift, with Ctrl, with Alt.
struct NamedKey {
    Word plain, shift, ctrl, alt;
};

NamedKey named_key(Key key) {
    switch (key) {
        case Key::Enter: return {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00};
        case Key::Esc: return {0x011B, 0x011B, 0x011B, 0x0100};
        case Key::Tab: return {0x0F09, 0x0F00, 0x9400, 0xA500};
        case Key::Backspace: return {0x0E08, 0x0E08, 0x0E7F, 0x0E00};
        // Grey cursor and editing keys; Shift gives the keypad digit of the same key.
        case Key::Home: return {0x47E0, 0x4737, 0x77E0, 0x9700};
        case Key::Up: return {0x48E0, 0x4838, 0x8DE0, 0x9800};
        case Key::PageUp: return {0x49E0, 0x4939, 0x84E0, 0x9900};
        case Key::Left: return {0x4BE0, 0x4B34, 0x73E0, 0x9B00};
        case Key::Right: return {0x4DE0, 0x4D36, 0x74E0, 0x9D00};
        case Key::End: return {0x4FE0, 0x4F31, 0x75E0, 0x9F00};
        case Key::Down: return {0x50E0, 0x5032, 0x91E0, 0xA000};
        case Key::PageDown: return {0x51E0, 0x5133, 0x76E0, 0xA100};
        case Key::Insert: return {0x52E0, 0x5230, 0x92E0, 0xA200};
        case Key::Delete: return {0x53E0, 0x532E, 0x93E0, 0xA300};
        // Alt with a keypad digit starts an Alt-keypad entry: no word of its own.
        case Key::KeypadCenter: return {0x4C00, 0x4C35, 0x8F00, kNone};
        case Key::KeypadEnter: return {0xE00D, 0xE00D, 0xE00A, 0xA600};
        case Key::KeypadPlus: return {0x4E2B, 0x4E2B, 0x9000, 0x4E00};
        case Key::KeypadMinus: return {0x4A2D, 0x4A2D, 0x8E00, 0x4A00};
        case Key::KeypadStar: return {0x372A, 0x372A, 0x9600, 0x3700};
        case Key::KeypadSlash: return {0xE02F, 0xE02F, 0x9500, 0xA400};
        case Key::F11: return {0x8500, 0x8700, 0x8900, 0x8B00};
        case Key::F12: return {0x8600, 0x8800, 0x8A00, 0x8C00};
        default: break;
    }
    if (key >= Key::F1 && key <= Key::F10) {
        const int n = static_cast<int>(key) - static_cast<int>(Key::F1);
        return {w(0x3B + n, 0), w(0x54 + n, 0), w(0x5E + n, 0), w(0x68 + n, 0)};
    }
    return {kNone, kNone, kNone, kNone};  // lock keys change the shift state only
}

const CharKey* find_char_key(char32_t c, bool& shifted) {
    for (const CharKey& k : kCharKeys) {
        if (static_cast<char32_t>(static_cast<unsigned char>(k.plain)) == c) {
            shifted = false;
            return &k;
        }
        if (static_cast<char32_t>(static_cast<unsigned char>(k.shifted)) == c) {
            shifted = true;
            return &k;
        }
    }
    return nullptr;
}

std::optional<Word> result(Word word) {
    if (word == kNone) return std::nullopt;
    return word;
}

std::optional<Word> char_word(char32_t c, std::uint8_t modifiers) {
    // A raw control character stands for Ctrl with its letter (0x01 is Ctrl-A).
    if (c >= 0x01 && c <= 0x1A) {
        c = U'a' + (c - 1);
        modifiers |= mods::kCtrl;
    }
    bool shifted = false;
    const CharKey* k = find_char_key(c, shifted);
    if (!k) {
        // Not on the US keyboard: typed as an Alt-keypad entry gives it, scan code 0.
        if (modifiers & (mods::kCtrl | mods::kAlt)) return std::nullopt;
        std::uint8_t byte = 0;
        if (!pc::unicode_to_cp437(c, byte)) return std::nullopt;
        return static_cast<Word>(byte);
    }
    if (modifiers & mods::kAlt) return result(k->alt);
    if (modifiers & mods::kCtrl) return result(k->ctrl);
    // Shift with an unshifted character (as the kitty protocol reports it) is the shifted one.
    const bool shift = shifted || (modifiers & mods::kShift);
    return w(k->scan, static_cast<unsigned char>(shift ? k->shifted : k->plain));
}

bool istarts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// One code point of UTF-8 making up the whole text; false otherwise.
bool single_code_point(std::string_view s, char32_t& out) {
    if (s.empty()) return false;
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3
                                    : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || s.size() != len) return false;
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return false;
        c = (c << 6) | (b & 0x3F);
    }
    out = c;
    return true;
}

struct KeyName {
    const char* name;
    Key key;
};

constexpr KeyName kKeyNames[] = {
    {"Enter", Key::Enter},       {"Return", Key::Enter},      {"Esc", Key::Esc},
    {"Escape", Key::Esc},        {"Tab", Key::Tab},           {"BkSp", Key::Backspace},
    {"Backspace", Key::Backspace}, {"Up", Key::Up},           {"Down", Key::Down},
    {"Left", Key::Left},         {"Right", Key::Right},       {"Home", Key::Home},
    {"End", Key::End},           {"PgUp", Key::PageUp},       {"PageUp", Key::PageUp},
    {"PgDn", Key::PageDown},     {"PageDown", Key::PageDown}, {"Ins", Key::Insert},
    {"Insert", Key::Insert},     {"Del", Key::Delete},        {"Delete", Key::Delete},
    {"F1", Key::F1},             {"F2", Key::F2},             {"F3", Key::F3},
    {"F4", Key::F4},             {"F5", Key::F5},             {"F6", Key::F6},
    {"F7", Key::F7},             {"F8", Key::F8},             {"F9", Key::F9},
    {"F10", Key::F10},           {"F11", Key::F11},           {"F12", Key::F12},
    {"Center", Key::KeypadCenter}, {"KP5", Key::KeypadCenter}, {"KPEnter", Key::KeypadEnter},
    {"KP+", Key::KeypadPlus},    {"KP-", Key::KeypadMinus},   {"KP*", Key::KeypadStar},
    {"KP/", Key::KeypadSlash},   {"ScrollLock", Key::ScrollLock},
    {"NumLock", Key::NumLock},   {"CapsLock", Key::CapsLock},
};

}  // namespace

std::optional<std::uint16_t> key_word(const KeyEvent& event) {
    if (event.key == Key::Char) return char_word(event.ch, event.modifiers);
    const NamedKey k = named_key(event.key);
    if (event.modifiers & mods::kAlt) return result(k.alt);
    if (event.modifiers & mods::kCtrl) return result(k.ctrl);
    if (event.modifiers & mods::kShift) return result(k.shift);
    return result(k.plain);
}

bool untypable(const KeyEvent& event) {
    if (event.key != Key::Char || event.ch < 0x20 || event.ch == 0x7F) return false;
    bool shifted = false;
    std::uint8_t byte = 0;
    return !find_char_key(event.ch, shifted) && !pc::unicode_to_cp437(event.ch, byte);
}

std::optional<KeyEvent> key_from_name(std::string_view name) {
    KeyEvent ev;
    // Prefixes, in any order; a lone "-" after them is the minus key itself.
    for (;;) {
        if (name.size() > 6 && istarts_with(name, "Shift-")) {
            ev.modifiers |= mods::kShift;
            name.remove_prefix(6);
        } else if (name.size() > 5 && istarts_with(name, "Ctrl-")) {
            ev.modifiers |= mods::kCtrl;
            name.remove_prefix(5);
        } else if (name.size() > 4 && istarts_with(name, "Alt-")) {
            ev.modifiers |= mods::kAlt;
            name.remove_prefix(4);
        } else {
            break;
        }
    }
    char32_t c = 0;
    if (single_code_point(name, c)) {
        if (c < 0x20 || c == 0x7F) return std::nullopt;
        ev.key = Key::Char;
        ev.ch = c;
        return ev;
    }
    if (iequals(name, "Space")) {
        ev.key = Key::Char;
        ev.ch = U' ';
        return ev;
    }
    for (const KeyName& k : kKeyNames) {
        if (iequals(name, k.name)) {
            ev.key = k.key;
            return ev;
        }
    }
    return std::nullopt;
}

}  // namespace tessaro::console
