#include "platform/io/key_table.h"

#include <array>
#include <cstdio>
#include <utility>

namespace tessaro::platform {
namespace {

constexpr int kExtended = 256;

// Scan code of an extended key -> the run time's code for it.
constexpr std::pair<int, int> kTranslations[] = {
    {0x48, 5},   {0x50, 24},  {0x4B, 19},  {0x4D, 4},   {0x47, 1},   {0x4F, 6},
    {0x49, 18},  {0x51, 3},   {0x52, 22},  {0x53, 7},   {0x73, 26},  {0x74, 2},
    {0x77, 29},  {0x75, 23},  {0x84, 31},  {0x76, 30},  {0x3B, 28},
    {0x85, -40}, {0x86, -41}, {0x87, -42}, {0x88, -43}, {0x89, -44}, {0x8A, -45},
    {0x8B, -46}, {0x8C, -47},
};

std::string format(const char* fmt, int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Names of extended keys the table leaves as 256 + scan code.
std::string extended_name(int scan) {
    static constexpr const char* kLetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static constexpr int kRowStarts[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
        const std::string_view row = kLetterRows[r];
        if (scan >= kRowStarts[r] && scan < kRowStarts[r] + static_cast<int>(row.size()))
            return std::string("Alt-") + row[scan - kRowStarts[r]];
    }
    if (scan >= 0x78 && scan <= 0x81) return format("Alt-%d", (scan - 0x78 + 1) % 10);
    struct Named {
        int scan;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {0x01, "Alt-Esc"},     {0x0E, "Alt-BkSp"},    {0x0F, "Shift-Tab"},
        {0x1A, "Alt-["},       {0x1B, "Alt-]"},       {0x1C, "Alt-Enter"},
        {0x27, "Alt-;"},       {0x28, "Alt-'"},       {0x29, "Alt-`"},
        {0x2B, "Alt-\\"},      {0x33, "Alt-,"},       {0x34, "Alt-."},
        {0x35, "Alt-/"},       {0x37, "Alt-KP*"},     {0x4A, "Alt-KP-"},
        {0x4C, "Center"},      {0x4E, "Alt-KP+"},     {0x82, "Alt--"},
        {0x83, "Alt-="},       {0x8D, "Ctrl-Up"},     {0x8E, "Ctrl-KP-"},
        {0x8F, "Ctrl-Center"}, {0x90, "Ctrl-KP+"},    {0x91, "Ctrl-Down"},
        {0x92, "Ctrl-Ins"},    {0x93, "Ctrl-Del"},    {0x94, "Ctrl-Tab"},
        {0x95, "Ctrl-KP/"},    {0x96, "Ctrl-KP*"},    {0x97, "Alt-Home"},
        {0x98, "Alt-Up"},      {0x99, "Alt-PgUp"},    {0x9B, "Alt-Left"},
        {0x9D, "Alt-Right"},   {0x9F, "Alt-End"},     {0xA0, "Alt-Down"},
        {0xA1, "Alt-PgDn"},    {0xA2, "Alt-Ins"},     {0xA3, "Alt-Del"},
        {0xA4, "Alt-KP/"},     {0xA5, "Alt-Tab"},     {0xA6, "Alt-KPEnter"},
    };
    for (const Named& n : kNames)
        if (n.scan == scan) return n.name;
    return format("Ext-%02X", scan);
}

}  // namespace

int translate_extended(int code) {
    const int scan = code - kExtended;
    for (const auto& [s, c] : kTranslations)
        if (s == scan) return c;
    if (scan >= 0x3C && scan <= 0x44) return -(scan - 0x3C + 1);   // F2-F10
    if (scan >= 0x54 && scan <= 0x5D) return -(scan - 0x54 + 10);  // Shift-F1..F10
    if (scan >= 0x5E && scan <= 0x67) return -(scan - 0x5E + 20);  // Ctrl-F1..F10
    if (scan >= 0x68 && scan <= 0x71) return -(scan - 0x68 + 30);  // Alt-F1..F10
    return code;
}

int runtime_key_code(std::uint16_t word) {
    const int ch = word & 0xFF;
    const int scan = word >> 8;
    // Scan code 0 with 0xE0 is the character 224 typed on the keypad with Alt, not a grey key.
    if (ch == 0 || (ch == 0xE0 && scan != 0)) return translate_extended(kExtended + scan);
    return ch;
}

std::string key_code_name(int code) {
    struct Named {
        int code;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {0, "none"},        {1, "Home"},        {2, "Ctrl-Right"}, {3, "PgDn"},
        {4, "Right"},       {5, "Up"},          {6, "End"},        {7, "Del"},
        {8, "BkSp"},        {9, "Tab"},         {10, "Ctrl-Enter"}, {13, "Enter"},
        {18, "PgUp"},       {19, "Left"},       {22, "Ins"},       {23, "Ctrl-End"},
        {24, "Down"},       {26, "Ctrl-Left"},  {27, "Esc"},       {28, "F1"},
        {29, "Ctrl-Home"},  {30, "Ctrl-PgDn"},  {31, "Ctrl-PgUp"}, {32, "Space"},
        {127, "Ctrl-BkSp"}, {-40, "F11"},       {-41, "F12"},      {-42, "Shift-F11"},
        {-43, "Shift-F12"}, {-44, "Ctrl-F11"},  {-45, "Ctrl-F12"}, {-46, "Alt-F11"},
        {-47, "Alt-F12"},
    };
    for (const Named& n : kNames)
        if (n.code == code) return n.name;
    if (code > 0 && code < 32) return std::string("Ctrl-") + static_cast<char>('A' + code - 1);
    if (code > 32 && code < 127) return std::string("'") + static_cast<char>(code) + "'";
    if (code >= 128 && code < 256) return format("CHR(%d)", code);
    if (code >= -9 && code <= -1) return format("F%d", -code + 1);
    if (code >= -39 && code <= -10) {
        static constexpr const char* kMods[] = {"Shift-", "Ctrl-", "Alt-"};
        const int n = -code;
        return std::string(kMods[n / 10 - 1]) + format("F%d", n % 10 + 1);
    }
    if (code >= kExtended && code < kExtended + 256) return extended_name(code - kExtended);
    return format("%d", code);
}

}  // namespace tessaro::platform
