#include "extlib/string_helpers.h"

#include <algorithm>

namespace tessaro::extlib {

namespace {
std::string_view up_to_nul(std::string_view s) {
    auto n = s.find('\0');
    return n == std::string_view::npos ? s : s.substr(0, n);
}
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

std::string TABEXPAND(Library&, std::string_view text, std::optional<NumArg> tab_size) {
    int size = 8;
    if (tab_size) {
        size = std::min<int>(tab_size->integer(), 100);
        if (size <= 0) size = 1;
    }
    std::string out;
    for (char c : up_to_nul(text)) {
        if (c == '\t') {
            std::size_t n = static_cast<std::size_t>(size) - out.size() % static_cast<std::size_t>(size);
            out.append(n, ' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string ALLTRIM(Library&, std::string_view text) {
    auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string UNTRIM(Library&, std::string_view text, NumArg length, std::optional<std::string_view> pad) {
    std::int32_t n = std::max<std::int32_t>(length.long_value(), 0);
    char p = (pad && !pad->empty()) ? (*pad)[0] : ' ';
    std::string out(text.substr(0, static_cast<std::size_t>(n)));
    out.resize(static_cast<std::size_t>(n), p);
    return out;
}

std::string RIGHT(Library&, std::string_view text, NumArg count) {
    std::uint16_t n = static_cast<std::uint16_t>(count.integer());
    if (n >= text.size()) return std::string(text);
    return std::string(text.substr(text.size() - n));
}

long ATLAST(Library&, std::string_view character, std::string_view text) {
    if (character.empty() || text.empty()) return 0;
    auto at = text.rfind(character[0]);
    return at == std::string_view::npos ? 0 : static_cast<long>(at + 1);
}

std::string STRCENTER(Library& lib, std::string_view text, std::optional<NumArg> width,
                      std::optional<std::string_view> fill) {
    int w = width ? width->integer() : 0;
    if (w == 0) w = lib.video.columns;
    if (w < 0) return {};
    char f = (width && fill && !fill->empty()) ? (*fill)[0] : ' ';
    std::size_t uw = static_cast<std::size_t>(w);
    if (text.size() > uw) return std::string(text.substr((text.size() - uw) / 2, uw));
    std::string out(uw, f);
    std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>((uw - text.size()) / 2));
    return out;
}

long AMAXSTRLEN(Library&, const platform::Value& array) {
    if (!array.is_array()) return 0;
    std::size_t best = 0;
    for (const auto& v : *array.arr()) best = std::max(best, up_to_nul(v.str()).size());
    return static_cast<long>(best);
}

long ATEST(Library&, std::string_view letter, const platform::Value& array, std::optional<NumArg> start) {
    if (letter.empty() || !array.is_array() || array.arr()->empty()) return 0;
    const char want = upper(letter[0]);
    const auto& items = *array.arr();
    long from = start ? start->integer() : 1;
    if (from < 1) from = 1;
    for (std::size_t i = static_cast<std::size_t>(from - 1); i < items.size(); ++i) {
        const std::string& s = items[i].str();
        auto nb = s.find_first_not_of(' ');
        if (nb != std::string::npos && upper(s[nb]) == want) return static_cast<long>(i + 1);
    }
    return 0;
}

}  // namespace tessaro::extlib
