// Names compared without regard to case: DOS file names, and the key and command names of the
// headless script language. Each byte goes through tolower, so letters beyond ASCII compare
// as the C library's locale has them.
#pragma once
#include <cctype>
#include <string_view>

namespace tessaro::pc {

inline bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace tessaro::pc
