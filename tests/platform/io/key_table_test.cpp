/*
 * Pins down how BIOS keystroke words, scan code in the high byte and character in the low byte,
 * turn into the integer key codes used by the run time. One table fixes the numbers and their
 * display names, a second ties the key constants to the words that produce them, and a last check
 * covers extended codes that have no mapping of their own. The tables lean on each other: the
 * second proves a constant equal to what its key gives, while the actual number is fixed by the
 * first.
 */
#include "platform/io/key_table.h"

#include <gtest/gtest.h>

#include "platform/io/key_codes.h"

namespace tessaro::platform {
namespace {

TEST(KeyTable, WordsBecomeRuntimeCodes) {
    struct Case {
        std::uint16_t word;
        int code;
        const char* name;
    };
    // A low byte that is a character normally wins, so 0x4838 gives '8' although its scan code is
    // that of Up. With a low byte of 0, or of 0xE0 beside a scan code, the scan code decides:
    // 0x4800 and 0x48E0 both give 5. Extended keys without a short code get 256 plus the scan
    // code, so 0x2F00 gives 256 + 47 = 303. With scan code 0 the byte stays a character, hence
    // 0x00E0 gives 224.
    const Case cases[] = {
        {0x1C0D, 13, "Enter"},       {0xE00D, 13, "Enter"},      {0x011B, 27, "Esc"},
        {0x0F09, 9, "Tab"},          {0x0F00, 271, "Shift-Tab"}, {0x0E08, 8, "BkSp"},
        {0x4800, 5, "Up"},           {0x48E0, 5, "Up"},          {0x5000, 24, "Down"},
        {0x4BE0, 19, "Left"},        {0x4DE0, 4, "Right"},       {0x47E0, 1, "Home"},
        {0x4FE0, 6, "End"},          {0x49E0, 18, "PgUp"},       {0x51E0, 3, "PgDn"},
        {0x52E0, 22, "Ins"},         {0x5300, 7, "Del"},         {0x73E0, 26, "Ctrl-Left"},
        {0x7400, 2, "Ctrl-Right"},   {0x77E0, 29, "Ctrl-Home"},  {0x7500, 23, "Ctrl-End"},
        {0x84E0, 31, "Ctrl-PgUp"},   {0x7600, 30, "Ctrl-PgDn"},  {0x3B00, 28, "F1"},
        {0x3C00, -1, "F2"},          {0x4400, -9, "F10"},        {0x5400, -10, "Shift-F1"},
        {0x5D00, -19, "Shift-F10"},  {0x5E00, -20, "Ctrl-F1"},   {0x6700, -29, "Ctrl-F10"},
        {0x6800, -30, "Alt-F1"},     {0x7100, -39, "Alt-F10"},   {0x8500, -40, "F11"},
        {0x8600, -41, "F12"},        {0x8700, -42, "Shift-F11"}, {0x8800, -43, "Shift-F12"},
        {0x8900, -44, "Ctrl-F11"},   {0x8A00, -45, "Ctrl-F12"},  {0x8B00, -46, "Alt-F11"},
        {0x8C00, -47, "Alt-F12"},    {0x2F00, 303, "Alt-V"},     {0x1F00, 287, "Alt-S"},
        {0x1E00, 286, "Alt-A"},      {0x7800, 376, "Alt-1"},     {0x8100, 385, "Alt-0"},
        {0x8DE0, 397, "Ctrl-Up"},    {0x1E61, 'a', "'a'"},       {0x1E41, 'A', "'A'"},
        {0x3920, 32, "Space"},       {0x1E01, 1, "Home"},        {0x250B, 11, "Ctrl-K"},
        {0x0082, 130, "CHR(130)"},   {0x00E0, 224, "CHR(224)"},  {0x4838, '8', "'8'"},
        {0x0E7F, 127, "Ctrl-BkSp"},
    };
    // Codes are not unique, and the name is looked up from the code alone. 0x1E01 and 0x47E0 both
    // give 1, so both are named "Home"; a new row must expect the name of the code, not of the
    // physical key.
    for (const Case& c : cases) {
        // The word is streamed in hex so that a failing row can be found in the table.
        EXPECT_EQ(runtime_key_code(c.word), c.code) << std::hex << c.word;
        EXPECT_EQ(key_code_name(runtime_key_code(c.word)), c.name) << std::hex << c.word;
    }
}

// The names the screens bind and test keys by are the codes those keys give (the numbers
// themselves are pinned above).
TEST(KeyTable, NamedCodesAreWhatTheirKeysGive) {
    struct Case {
        std::uint16_t word;
        int code;
    };
    // Several constants share a value, so they cannot be told apart once translated: kShiftUp
    // equals '8', and kCtrlA equals the 1 that Home gives. shift_f, ctrl_f and alt_f are checked
    // at 1 and 10, the ends of runs such as -10 to -19 for Shift. F11 and F12 with a modifier have
    // constants of their own because their codes lie outside those runs, from -42 for Shift-F11 to
    // -47 for Alt-F12.
    const Case cases[] = {
        {0x1C0D, key::kEnter},     {0x011B, key::kEsc},       {0x0F09, key::kTab},
        {0x0F00, key::kShiftTab},  {0x0E08, key::kBkSp},      {0x0E7F, key::kCtrlBkSp},
        {0x1C0A, key::kCtrlEnter}, {0x3920, key::kSpace},     {0x4800, key::kUp},
        {0x5000, key::kDown},      {0x4B00, key::kLeft},      {0x4D00, key::kRight},
        {0x4700, key::kHome},      {0x4F00, key::kEnd},       {0x4900, key::kPgUp},
        {0x5100, key::kPgDn},      {0x5200, key::kIns},       {0x5300, key::kDel},
        {0x7300, key::kCtrlLeft},  {0x7400, key::kCtrlRight}, {0x7700, key::kCtrlHome},
        {0x7500, key::kCtrlEnd},   {0x8400, key::kCtrlPgUp},  {0x7600, key::kCtrlPgDn},
        {0x3B00, key::kF1},        {0x3C00, key::kF2},        {0x3D00, key::kF3},
        {0x3E00, key::kF4},        {0x3F00, key::kF5},        {0x4000, key::kF6},
        {0x4100, key::kF7},        {0x4200, key::kF8},        {0x4300, key::kF9},
        {0x4400, key::kF10},       {0x8500, key::kF11},       {0x8600, key::kF12},
        {0x5400, key::shift_f(1)}, {0x5D00, key::shift_f(10)}, {0x5E00, key::ctrl_f(1)},
        {0x6700, key::ctrl_f(10)}, {0x6800, key::alt_f(1)},   {0x7100, key::alt_f(10)},
        {0x8700, key::kShiftF11},  {0x8800, key::kShiftF12},  {0x8900, key::kCtrlF11},
        {0x8A00, key::kCtrlF12},   {0x8B00, key::kAltF11},    {0x8C00, key::kAltF12},
        {0x1E01, key::kCtrlA},     {0x3002, key::kCtrlB},     {0x2E03, key::kCtrlC},
        {0x2004, key::kCtrlD},     {0x1205, key::kCtrlE},     {0x2106, key::kCtrlF},
        {0x2207, key::kCtrlG},     {0x2308, key::kCtrlH},     {0x1709, key::kCtrlI},
        {0x240A, key::kCtrlJ},     {0x250B, key::kCtrlK},     {0x260C, key::kCtrlL},
        {0x320D, key::kCtrlM},     {0x310E, key::kCtrlN},     {0x180F, key::kCtrlO},
        {0x1910, key::kCtrlP},     {0x1011, key::kCtrlQ},     {0x1312, key::kCtrlR},
        {0x1F13, key::kCtrlS},     {0x1414, key::kCtrlT},     {0x1615, key::kCtrlU},
        {0x2F16, key::kCtrlV},     {0x1117, key::kCtrlW},     {0x2D18, key::kCtrlX},
        {0x1519, key::kCtrlY},     {0x2C1A, key::kCtrlZ},     {0x1000, key::kAltQ},
        {0x1100, key::kAltW},      {0x1200, key::kAltE},      {0x1300, key::kAltR},
        {0x1400, key::kAltT},      {0x1500, key::kAltY},      {0x1600, key::kAltU},
        {0x1700, key::kAltI},      {0x1800, key::kAltO},      {0x1900, key::kAltP},
        {0x1E00, key::kAltA},      {0x1F00, key::kAltS},      {0x2000, key::kAltD},
        {0x2100, key::kAltF},      {0x2200, key::kAltG},      {0x2300, key::kAltH},
        {0x2400, key::kAltJ},      {0x2500, key::kAltK},      {0x2600, key::kAltL},
        {0x2C00, key::kAltZ},      {0x2D00, key::kAltX},      {0x2E00, key::kAltC},
        {0x2F00, key::kAltV},      {0x3000, key::kAltB},      {0x3100, key::kAltN},
        {0x3200, key::kAltM},      {0x4D36, key::kShiftRight}, {0x4B34, key::kShiftLeft},
        {0x4838, key::kShiftUp},   {0x5032, key::kShiftDown},
    };
    for (const Case& c : cases) EXPECT_EQ(runtime_key_code(c.word), c.code) << std::hex << c.word;
}

// The argument is already in the form 256 plus scan code. A code without a special translation
// must come back unchanged, up to the top value 256 + 255 = 511, whereas a listed key such as Up
// ends as a small number.
TEST(KeyTable, UnlistedExtendedCodesStay) {
    for (int code : {256 + 0x2F, 256 + 0x4C, 256 + 0xA5, 256 + 0xFF})
        EXPECT_EQ(translate_extended(code), code);
}

}  // namespace
}  // namespace tessaro::platform
