/*
 * Turns BIOS key words into the run time's key codes, and key codes into readable names.
 * runtime_key_code() splits a word into character and scan code, then either returns the character
 * or hands 256 plus the scan code to translate_extended(), which tries the table, then the
 * function-key ranges, and otherwise keeps the code. key_code_name() works from the finished codes
 * and leaves those from 256 to 511 to extended_name(). The tables are constant, so no call order
 * matters, but a key given a different code in translation needs its naming checked as well.
 */
#include "platform/io/key_table.h"

#include <array>
#include <cstdio>
#include <utility>

#include "platform/io/key_codes.h"

namespace tessaro::platform {
namespace {

// Lifts extended codes above the characters 0 to 255, so that a scan code cannot be mistaken for a
// character: scan 0x2F becomes 303, not 47, which is '/'.
constexpr int kExtended = 256;

// Scan code of an extended key -> the run time's code for it.
constexpr std::pair<int, int> kTranslations[] = {
    {0x48, key::kUp},       {0x50, key::kDown},     {0x4B, key::kLeft},    {0x4D, key::kRight},
    {0x47, key::kHome},     {0x4F, key::kEnd},      {0x49, key::kPgUp},    {0x51, key::kPgDn},
    {0x52, key::kIns},      {0x53, key::kDel},      {0x73, key::kCtrlLeft}, {0x74, key::kCtrlRight},
    {0x77, key::kCtrlHome}, {0x75, key::kCtrlEnd},  {0x84, key::kCtrlPgUp}, {0x76, key::kCtrlPgDn},
    {0x3B, key::kF1},       {0x85, key::kF11},      {0x86, key::kF12},     {0x87, key::kShiftF11},
    {0x88, key::kShiftF12}, {0x89, key::kCtrlF11},  {0x8A, key::kCtrlF12}, {0x8B, key::kAltF11},
    {0x8C, key::kAltF12},
};

// fmt must hold exactly one conversion, and that for an int; a result beyond 31 characters would
// be cut.
std::string format(const char* fmt, int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Names of extended keys the table leaves as 256 + scan code.
std::string extended_name(int scan) {
    // Scan codes run without gaps along a letter row, so the row's letters and its first scan code
    // are enough: 0x2F is 3 past 0x2C, which picks 'V'.
    static constexpr const char* kLetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static constexpr int kRowStarts[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
        const std::string_view row = kLetterRows[r];
        if (scan >= kRowStarts[r] && scan < kRowStarts[r] + static_cast<int>(row.size()))
            return std::string("Alt-") + row[scan - kRowStarts[r]];
    }
    // The digit row ends in 0, hence the remainder: 0x78 gives Alt-1, and 0x81 gives 10 % 10,
    // Alt-0.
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

// The table is searched first, then the runs of consecutive scan codes are computed. F1 needs a
// table entry because its code, 28, does not continue the series of F2 to F10.
int translate_extended(int code) {
    const int scan = code - kExtended;
    for (const auto& [s, c] : kTranslations)
        if (s == scan) return c;
    if (scan >= 0x3C && scan <= 0x44) return key::kF2 - (scan - 0x3C);  // F2-F10
    // The helpers count function keys from 1, hence the + 1 in these three ranges: 0x54 is
    // shift_f(1), or -10, and 0x5D is shift_f(10), or -19.
    if (scan >= 0x54 && scan <= 0x5D) return key::shift_f(scan - 0x54 + 1);
    if (scan >= 0x5E && scan <= 0x67) return key::ctrl_f(scan - 0x5E + 1);
    if (scan >= 0x68 && scan <= 0x71) return key::alt_f(scan - 0x68 + 1);
    return code;
}

// 0x1E61 gives 97, the character 'a'; 0x4800 and 0x48E0 both give 5, Up. The result is never 0:
// even word 0 becomes 256, so a key word cannot produce the code that the type-ahead buffer treats
// as the null keystroke.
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
        {0, "none"},
        {key::kHome, "Home"},           {key::kCtrlRight, "Ctrl-Right"},
        {key::kPgDn, "PgDn"},           {key::kRight, "Right"},
        {key::kUp, "Up"},               {key::kEnd, "End"},
        {key::kDel, "Del"},             {key::kBkSp, "BkSp"},
        {key::kTab, "Tab"},             {key::kCtrlEnter, "Ctrl-Enter"},
        {key::kEnter, "Enter"},         {key::kPgUp, "PgUp"},
        {key::kLeft, "Left"},           {key::kIns, "Ins"},
        {key::kCtrlEnd, "Ctrl-End"},    {key::kDown, "Down"},
        {key::kCtrlLeft, "Ctrl-Left"},  {key::kEsc, "Esc"},
        {key::kF1, "F1"},               {key::kCtrlHome, "Ctrl-Home"},
        {key::kCtrlPgDn, "Ctrl-PgDn"},  {key::kCtrlPgUp, "Ctrl-PgUp"},
        {key::kSpace, "Space"},         {key::kCtrlBkSp, "Ctrl-BkSp"},
        {key::kF11, "F11"},             {key::kF12, "F12"},
        {key::kShiftF11, "Shift-F11"},  {key::kShiftF12, "Shift-F12"},
        {key::kCtrlF11, "Ctrl-F11"},    {key::kCtrlF12, "Ctrl-F12"},
        {key::kAltF11, "Alt-F11"},      {key::kAltF12, "Alt-F12"},
    };
    // Exact names must be tried before the ranges. Code 13 reads as Enter rather than Ctrl-M, and
    // 27 to 31 have to be caught here because the letter formula below would run past 'Z'.
    for (const Named& n : kNames)
        if (n.code == code) return n.name;
    if (code > 0 && code < 32) return std::string("Ctrl-") + static_cast<char>('A' + code - 1);
    if (code > 32 && code < 127) return std::string("'") + static_cast<char>(code) + "'";
    if (code >= 128 && code < 256) return format("CHR(%d)", code);
    // These codes fall as the key number rises, so F10 (-9) is the lower bound and F2 (-1) the
    // upper.
    if (code >= key::kF10 && code <= key::kF2) return format("F%d", key::kF2 - code + 2);
    // From -10 to -39 the tens digit holds the modifier and the units digit the key: -25 gives n =
    // 25, so kMods[1] and 5 + 1, Ctrl-F6. F11 and F12 do not fit this pattern and are named in
    // kNames.
    if (code >= key::alt_f(10) && code <= key::shift_f(1)) {
        static constexpr const char* kMods[] = {"Shift-", "Ctrl-", "Alt-"};
        const int n = -code;
        return std::string(kMods[n / 10 - 1]) + format("F%d", n % 10 + 1);
    }
    if (code >= kExtended && code < kExtended + 256) return extended_name(code - kExtended);
    // Codes outside the known ranges, such as -48 or 512, show as plain numbers.
    return format("%d", code);
}

}  // namespace tessaro::platform
