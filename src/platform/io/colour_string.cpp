#include "platform/io/colour_string.h"

#include <cctype>

namespace tessaro::platform {

namespace {

constexpr std::uint8_t kIntense = 0x08;
constexpr std::uint8_t kBlink = 0x80;

// One half of a pair after the flags are taken out: a colour number 0..15, or a special.
enum class Special { None, Underline, Inverse, Blank };

struct Half {
    int colour = 0;
    Special special = Special::None;
};

std::optional<Half> parse_half(std::string_view text, bool& intense, bool& blink) {
    Half h;
    std::string letters;
    std::string digits;
    for (char c : text) {
        if (c == '+') {
            intense = true;
        } else if (c == '*') {
            blink = true;
        } else if (c == ' ' || c == '\t') {
            continue;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            return std::nullopt;
        }
    }
    if (!digits.empty() && !letters.empty()) return std::nullopt;
    if (!digits.empty()) {
        if (digits.size() > 2) return std::nullopt;
        int n = std::stoi(digits);
        if (n > 15) return std::nullopt;
        h.colour = n;
        return h;
    }
    for (char c : letters) {
        switch (c) {
            case 'n': break;
            case 'b': h.colour |= 1; break;
            case 'g': h.colour |= 2; break;
            case 'r': h.colour |= 4; break;
            case 'w': h.colour |= 7; break;
            case 'u': h.special = Special::Underline; break;
            case 'i': h.special = Special::Inverse; break;
            case 'x': h.special = Special::Blank; break;
            default: return std::nullopt;
        }
    }
    return h;
}

bool only_blanks(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t') return false;
    return true;
}

const char* letters_of(int colour) {
    static const char* const names[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};
    return names[colour & 7];
}

}  // namespace

ColourSet default_colours() { return ColourSet{}; }

std::optional<std::uint8_t> parse_colour_pair(std::string_view pair, std::uint8_t previous) {
    if (only_blanks(pair)) return previous;
    bool intense = false, blink = false;
    std::string_view fg_text = pair, bg_text;
    bool has_background = false;
    if (auto slash = pair.find('/'); slash != std::string_view::npos) {
        fg_text = pair.substr(0, slash);
        bg_text = pair.substr(slash + 1);
        has_background = true;
        if (bg_text.find('/') != std::string_view::npos) return std::nullopt;
    }
    auto fg = parse_half(fg_text, intense, blink);
    auto bg = parse_half(bg_text, intense, blink);
    if (!fg || !bg) return std::nullopt;

    int f = fg->colour;
    int b = has_background ? bg->colour : 0;
    // Inverse, underline and blank name a whole look rather than one colour.
    if (fg->special == Special::Inverse || bg->special == Special::Inverse) {
        f = 0;
        b = 7;
    } else if (fg->special == Special::Underline) {
        f = 1;
    }
    if (bg->special == Special::Underline) b = 1;
    if (fg->special == Special::Blank || bg->special == Special::Blank) {
        if (fg->special == Special::Blank && bg->special == Special::Blank) b = 0;
        f = b & 7;
        intense = false;
    }
    std::uint8_t attr = static_cast<std::uint8_t>((f & 0x0F) | ((b & 0x07) << 4));
    if (b & 0x08) attr |= kBlink;
    if (intense) attr |= kIntense;
    if (blink) attr |= kBlink;
    return attr;
}

ColourSet apply_colour_string(std::string_view text, const ColourSet& current) {
    if (only_blanks(text)) return default_colours();
    ColourSet out = current;
    int role = 0;
    std::size_t start = 0;
    while (role < kColourRoles) {
        std::size_t comma = text.find(',', start);
        std::string_view part = text.substr(start, comma == std::string_view::npos
                                                       ? std::string_view::npos
                                                       : comma - start);
        if (auto a = parse_colour_pair(part, out.attr[role])) out.attr[role] = *a;
        ++role;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string colour_pair_text(std::uint8_t attr) {
    std::string s = letters_of(attr & 7);
    if (attr & kIntense) s += '+';
    if (attr & kBlink) s += '*';
    s += '/';
    s += letters_of((attr >> 4) & 7);
    return s;
}

std::string colour_string_text(const ColourSet& colours) {
    std::string s;
    for (int i = 0; i < kColourRoles; ++i) {
        if (i) s += ',';
        s += colour_pair_text(colours.attr[i]);
    }
    return s;
}

}  // namespace tessaro::platform
