/*
 * Holds the field lists of the system's three tables with some default values, and takes finished
 * files apart again so that a test can check them. read_dbf goes from a table's header through its
 * field descriptors to its records, and mem_names steps from one variable to the next. Both
 * compare the lengths they read with the bytes they were given, and report a bad file through
 * their result. The two-byte numbers are read low byte first by get16.
 */
#include "e2e/data_file_bytes.h"

#include <cstring>

namespace tessaro::e2e {

namespace {

std::size_t get16(const std::string& s, std::size_t at) {
    // The casts to unsigned char keep a byte such as E1h from turning negative where char is
    // signed: E1 00 gives 225.
    return static_cast<unsigned char>(s[at]) | (static_cast<std::size_t>(static_cast<unsigned char>(s[at + 1])) << 8);
}

}  // namespace

std::vector<FieldDesc> program_list_fields() {
    return {{"NAME", 'C', 50}, {"PATH", 'C', 40}, {"PROGRAM", 'C', 20}, {"MEMORY", 'N', 4},
            {"PASSWORD", 'C', 15}};
}

std::vector<FieldDesc> settings_fields() {
    return {{"STAND", 'C', 7},   {"ENHAN", 'C', 7}, {"ACTIV", 'C', 7},   {"VIEWSCR", 'C', 7},
            {"WIND", 'C', 7},    {"STAT", 'C', 7},  {"BGCOLOR", 'C', 7}, {"CALEN", 'C', 7},
            {"MODE", 'N', 1},    {"SAVER", 'N', 1}, {"BGROUND", 'N', 3}, {"COMPANY", 'C', 40}};
}

std::vector<FieldDesc> phone_fields() { return {{"NAME", 'C', 30}, {"PHONE", 'C', 14}, {"COMMENTS", 'C', 30}}; }

std::vector<std::string> default_settings_record() {
    return {"6+/1", "1/7", "7/4", "0/3", "7+/4", "3+/1", "2+/1", "7+/2", "1", "5", "176",
            "          Your Company Main Menu"};
}

TableRecords read_dbf(const std::string& b) {
    TableRecords t;
    if (b.size() < 33 || b[0] != 0x03) return t;
    const std::size_t header_len = get16(b, 8), record_len = get16(b, 10);
    std::uint32_t count = 0;
    for (int i = 0; i < 4; ++i) count |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[4 + i])) << (8 * i);
    // A record is at least its deletion mark and one byte of data, hence the 2.
    if (header_len < 33 || header_len > b.size() || record_len < 2) return t;
    std::vector<std::size_t> lengths;
    for (std::size_t at = 32; at + 32 <= header_len && b[at] != '\x0D'; at += 32) {
        t.field_names.emplace_back(b.c_str() + at);
        lengths.push_back(static_cast<unsigned char>(b[at + 16]));
    }
    if (header_len + static_cast<std::size_t>(count) * record_len > b.size()) return t;
    for (std::uint32_t r = 0; r < count; ++r) {
        // The 1 steps over the deletion mark, which is not looked at, so deleted records are
        // returned like the others.
        std::size_t at = header_len + r * record_len + 1;
        std::vector<std::string> rec;
        for (std::size_t len : lengths) {
            rec.push_back(b.substr(at, len));
            at += len;
        }
        t.records.push_back(std::move(rec));
    }
    // Set last, so a table refused on the way here stays invalid.
    t.valid = true;
    return t;
}

std::optional<std::vector<std::string>> mem_names(const std::string& b) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < b.size() && b[at] != '\x1A') {
        if (b.size() - at < 32) return std::nullopt;
        names.emplace_back(b.c_str() + at, strnlen(b.c_str() + at, 11));
        // The type letter is saved with its high bit set: CEh masked is 'N'.
        const char type = static_cast<char>(b[at + 11] & 0x7F);
        std::size_t len = 0;
        switch (type) {
            case 'C': len = get16(b, at + 16); break;
            case 'N':
            case 'D': len = 8; break;
            case 'L': len = 1; break;
            default: return std::nullopt;
        }
        // A text of two characters saved with its zero has length 3, so the next variable starts
        // 35 bytes on.
        at += 32 + len;
        if (at > b.size()) return std::nullopt;
    }
    if (at >= b.size()) return std::nullopt;  // no end mark
    return names;
}

std::vector<std::pair<std::string, double>> default_geometry() {
    const double slots[7][4] = {{6, 15, 14, 62}, {7, 3, 12, 35}, {7, 5, 12, 77}, {6, 12, 15, 61},
                                {3, 5, 12, 72},  {4, 4, 21, 77}, {2, 3, 20, 76}};
    std::vector<std::pair<std::string, double>> out;
    const char* names[4] = {"MX_TR", "MX_TC", "MX_BR", "MX_BC"};
    // Window by window: MX_TR1, MX_TC1, MX_BR1, MX_BC1, then MX_TR2.
    for (int n = 0; n < 7; ++n)
        for (int k = 0; k < 4; ++k) out.emplace_back(names[k] + std::to_string(n + 1), slots[n][k]);
    return out;
}

}  // namespace tessaro::e2e
