#include "platform/io/key_table.h"

#include <gtest/gtest.h>

namespace tessaro::platform {
namespace {

TEST(KeyTable, WordsBecomeRuntimeCodes) {
    struct Case {
        std::uint16_t word;
        int code;
        const char* name;
    };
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
    for (const Case& c : cases) {
        EXPECT_EQ(runtime_key_code(c.word), c.code) << std::hex << c.word;
        EXPECT_EQ(key_code_name(runtime_key_code(c.word)), c.name) << std::hex << c.word;
    }
}

TEST(KeyTable, UnlistedExtendedCodesStay) {
    for (int code : {256 + 0x2F, 256 + 0x4C, 256 + 0xA5, 256 + 0xFF})
        EXPECT_EQ(translate_extended(code), code);
}

}  // namespace
}  // namespace tessaro::platform
