// Text as the tables and the screens hold it: fields and names blank-padded to a width, read
// back without the blanks, and compared in upper case, where only the ASCII letters have a
// case (code page 437 letters beyond them, and UTF-8 bytes, are kept as they are).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaro::platform {

// Without the blanks at either end (tabs and other characters are kept).
inline std::string trim_blanks(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

// Made `width` long: blanks added at the end, or what is beyond `width` cut.
inline std::string padded(std::string s, std::size_t width) {
    s.resize(width, ' ');
    return s;
}

// The ASCII letters a to z in upper case; every other byte as it is.
inline std::string upper_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

}  // namespace tessaro::platform
