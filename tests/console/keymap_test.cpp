#include "console/keymap.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaro::console {
namespace {

constexpr std::uint8_t S = mods::kShift, C = mods::kCtrl, A = mods::kAlt;

KeyEvent k(Key key, std::uint8_t m = 0) { return {key, 0, m}; }
KeyEvent ch(char32_t c, std::uint8_t m = 0) { return {Key::Char, c, m}; }

std::string hex(std::optional<std::uint16_t> w) {
    if (!w) return "none";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", *w);
    return buf;
}

TEST(KeyWord, EventsGiveTheWordsOfAPcKeyboard) {
    struct Case {
        KeyEvent event;
        std::optional<std::uint16_t> word;
    };
    const Case cases[] = {
        {k(Key::Esc), 0x011B},         {k(Key::Esc, A), 0x0100},
        {k(Key::Enter), 0x1C0D},       {k(Key::Enter, C), 0x1C0A},
        {k(Key::Tab), 0x0F09},         {k(Key::Tab, S), 0x0F00},
        {k(Key::Backspace), 0x0E08},   {k(Key::Backspace, C), 0x0E7F},
        {k(Key::Up), 0x48E0},          {k(Key::Down), 0x50E0},
        {k(Key::Left), 0x4BE0},        {k(Key::Right), 0x4DE0},
        {k(Key::Home), 0x47E0},        {k(Key::End), 0x4FE0},
        {k(Key::PageUp), 0x49E0},      {k(Key::PageDown), 0x51E0},
        {k(Key::Insert), 0x52E0},      {k(Key::Delete), 0x53E0},
        // Shift with a cursor key is the keypad digit, as with Num Lock off.
        {k(Key::Up, S), 0x4838},       {k(Key::Home, S), 0x4737},
        {k(Key::End, S), 0x4F31},      {k(Key::Insert, S), 0x5230},
        {k(Key::Delete, S), 0x532E},   {k(Key::Left, S), 0x4B34},
        {k(Key::Left, C), 0x73E0},     {k(Key::Right, C), 0x74E0},
        {k(Key::End, C), 0x75E0},      {k(Key::PageDown, C), 0x76E0},
        {k(Key::Home, C), 0x77E0},     {k(Key::PageUp, C), 0x84E0},
        {k(Key::Up, A), 0x9800},
        {k(Key::F1), 0x3B00},          {k(Key::F10), 0x4400},
        {k(Key::F1, S), 0x5400},       {k(Key::F10, S), 0x5D00},
        {k(Key::F1, C), 0x5E00},       {k(Key::F10, C), 0x6700},
        {k(Key::F1, A), 0x6800},       {k(Key::F10, A), 0x7100},
        {k(Key::F11), 0x8500},         {k(Key::F12), 0x8600},
        {k(Key::F11, S), 0x8700},      {k(Key::F12, S), 0x8800},
        {k(Key::F11, C), 0x8900},      {k(Key::F12, C), 0x8A00},
        {k(Key::F11, A), 0x8B00},      {k(Key::F12, A), 0x8C00},
        {k(Key::KeypadCenter), 0x4C00}, {k(Key::KeypadCenter, A), std::nullopt},
        {k(Key::KeypadEnter), 0xE00D}, {k(Key::KeypadSlash), 0xE02F},
        {k(Key::KeypadPlus), 0x4E2B},  {k(Key::KeypadMinus), 0x4A2D},
        {k(Key::KeypadStar), 0x372A},
        {k(Key::ScrollLock), std::nullopt}, {k(Key::NumLock), std::nullopt},
        {k(Key::CapsLock), std::nullopt},
        // Printable characters carry their key's scan code.
        {ch(U'a'), 0x1E61},            {ch(U'A'), 0x1E41},
        {ch(U'a', S), 0x1E41},         {ch(U'1'), 0x0231},
        {ch(U'!'), 0x0221},            {ch(U'0'), 0x0B30},
        {ch(U' '), 0x3920},            {ch(U'/'), 0x352F},
        {ch(U'?'), 0x353F},            {ch(U'~'), 0x297E},
        {ch(U'\\'), 0x2B5C},           {ch(U'|'), 0x2B7C},
        {ch(U'"'), 0x2822},            {ch(U'm'), 0x326D},
        // Alt gives the scan code alone; Ctrl the control character.
        {ch(U'v', A), 0x2F00},         {ch(U'V', A), 0x2F00},
        {ch(U's', A), 0x1F00},         {ch(U'1', A), 0x7800},
        {ch(U'a', C), 0x1E01},         {ch(U'Z', C), 0x2C1A},
        {ch(U'a', C | S), 0x1E01},     {ch(U'a', C | A), 0x1E00},
        {ch(U'[', C), 0x1A1B},         {ch(U'2', C), 0x0300},
        {ch(U'1', C), std::nullopt},   {ch(0x01), 0x1E01},
        // Not on a US keyboard: scan 0 and the CP437 byte.
        {ch(U'é'), 0x0082},            {ch(U'£'), 0x009C},
        {ch(U'═'), 0x00CD},            {ch(U'⌂'), 0x007F},
        {ch(U'é', A), std::nullopt},   {ch(U'€'), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(key_word(c.event)), hex(c.word))
            << "key " << int(c.event.key) << " ch " << unsigned(c.event.ch) << " mods "
            << int(c.event.modifiers);
    }
}

TEST(KeyFromName, NamesOfTheScriptLanguage) {
    struct Case {
        const char* name;
        std::optional<KeyEvent> event;
    };
    const Case cases[] = {
        {"Enter", k(Key::Enter)},          {"esc", k(Key::Esc)},
        {"BkSp", k(Key::Backspace)},       {"PgDn", k(Key::PageDown)},
        {"F10", k(Key::F10)},              {"F12", k(Key::F12)},
        {"Shift-Tab", k(Key::Tab, S)},     {"Ctrl-Left", k(Key::Left, C)},
        {"Alt-F4", k(Key::F4, A)},         {"Ctrl-Shift-F1", k(Key::F1, C | S)},
        {"Alt-V", ch(U'V', A)},            {"Y", ch(U'Y')},
        {"y", ch(U'y')},                   {"5", ch(U'5')},
        {"-", ch(U'-')},                   {"Ctrl--", ch(U'-', C)},
        {"é", ch(U'é')},                   {"Space", ch(U' ')},
        {"ScrollLock", k(Key::ScrollLock)}, {"CapsLock", k(Key::CapsLock)},
        {"F13", std::nullopt},             {"Shift-", std::nullopt},
        {"", std::nullopt},                {"Hyper-A", std::nullopt},
        {"ab", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(key_from_name(c.name), c.event) << c.name;
}

TEST(KeyFromName, NamedKeysGiveTheirWords) {
    struct Case {
        const char* name;
        std::uint16_t word;
    };
    const Case cases[] = {
        {"Alt-V", 0x2F00}, {"Alt-S", 0x1F00}, {"Shift-Up", 0x4838}, {"Ctrl-PgUp", 0x84E0},
        {"Shift-F10", 0x5D00}, {"Y", 0x1559}, {"Ctrl-C", 0x2E03},
    };
    for (const Case& c : cases) {
        auto ev = key_from_name(c.name);
        ASSERT_TRUE(ev) << c.name;
        EXPECT_EQ(hex(key_word(*ev)), hex(c.word)) << c.name;
    }
}

}  // namespace
}  // namespace tessaro::console
