/*
 * Splits and converts the text that built-in commands take in and show. Arguments are cut in one
 * pass from left to right into words and switches, and host names are checked as UTF-8 as a whole
 * before being turned into code page 437. The functions keep no state and return new strings, so
 * the views passed in need to live only for the call.
 */
#include "platform/commands/command_text.h"

#include <cctype>
#include <cstdint>

#include "pc/cp437.h"

namespace tessaro::platform {
namespace commands_detail {

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

std::string upper(std::string_view s) {
    std::string out(s);
    // toupper is undefined for negative values, which a plain char above 0x7F can have, hence the
    // unsigned char.
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

Arguments split_arguments(std::string_view text) {
    Arguments a;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '/') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '/') ++j;
            // A switch ends at a blank or the next slash, so "/S/F" gives "S" and "F"; a slash
            // alone gives an empty switch.
            a.switches.push_back(upper(text.substr(i + 1, j - i - 1)));
            i = j;
        } else if (c == '"') {
            const std::size_t close = text.find('"', i + 1);
            // Without a closing quote the word runs to the end of the text; "" gives an empty
            // word, so callers can't count on a first character.
            const std::size_t end = close == std::string_view::npos ? text.size() : close;
            a.words.emplace_back(text.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? end : close + 1;
        } else {
            std::size_t j = i;
            while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '/') ++j;
            a.words.emplace_back(text.substr(i, j - i));
            i = j;
        }
    }
    return a;
}

namespace {

// The character of the UTF-8 sequence at `i` and its length; 0 when none is there.
std::size_t utf8_at(std::string_view s, std::size_t i, char32_t& c) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Lead bytes 0x80 to 0xC1 and those above 0xF4 start no valid sequence and get length 0.
    const std::size_t n = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3
                          : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    c = n == 1 ? b : b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        const auto cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xC0) != 0x80) return 0;
        c = (c << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are not UTF-8.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

namespace {

bool valid_utf8(std::string_view s) {
    char32_t c = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_at(s, i, c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace

std::string shown_name(std::string_view raw) {
    std::string out;
    if (!valid_utf8(raw)) {
        // One bad byte sends the whole name down this path; control characters become '?' so that
        // they can't move the cursor.
        for (char ch : raw) out += static_cast<unsigned char>(ch) < 0x20 ? '?' : ch;
        return out;
    }
    char32_t c = 0;
    for (std::size_t i = 0; i < raw.size();) {
        // The check above guarantees a length of at least 1 here, so the loop moves on.
        i += utf8_at(raw, i, c);
        std::uint8_t byte = '?';
        if (c >= 0x20 && c < 0x80)
            byte = static_cast<std::uint8_t>(c);
        else if (c >= 0x80 && !pc::unicode_to_cp437(c, byte))
            byte = '?';
        out += static_cast<char>(byte);
    }
    return out;
}

std::string grouped(unsigned long long n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: 1234567 gets one with six
        // left and one with three left, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace commands_detail

}  // namespace tessaro::platform
