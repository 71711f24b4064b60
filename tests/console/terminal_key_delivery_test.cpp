#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "console/terminal/key_delivery.h"
#include "pc/keyboard.h"

namespace tessaro::console::terminal {
namespace {

namespace sh = pc::shift;

struct Delivered {
    std::uint16_t word;
    std::uint8_t shift_state;  // as a program reading the key would see it
};

struct Fixture {
    pc::BiosKeyboard keyboard;
    std::vector<Delivered> got;
    int refused = 0;
    KeyDelivery keys{keyboard, [this](std::uint16_t w) { got.push_back({w, keyboard.shift_state()}); },
                     [this] { ++refused; }};
};

KeyInput legacy(Key k, std::uint8_t m = 0) {
    KeyInput in;
    in.key = {k, 0, m};
    return in;
}

KeyInput kitty(Key k, std::uint8_t bits, KeyInput::Action a = KeyInput::Action::Press) {
    KeyInput in;
    in.key = {k, 0, 0};
    if (bits & kitty_mods::kShift) in.key.modifiers |= mods::kShift;
    if (bits & kitty_mods::kCtrl) in.key.modifiers |= mods::kCtrl;
    in.from_kitty = true;
    in.kitty = bits;
    in.action = a;
    return in;
}

KeyInput kitty_modifier(ModifierKey m, std::uint8_t bits, KeyInput::Action a) {
    KeyInput in;
    in.modifier_key = m;
    in.from_kitty = true;
    in.kitty = bits;
    in.action = a;
    return in;
}

TEST(KeyDelivery, ShiftWithACursorKeyIsHeldBrieflyWithoutKitty) {
    Fixture f;
    f.keys.deliver(legacy(Key::Up, mods::kShift), 1'000'000);
    ASSERT_EQ(f.got.size(), 1u);
    EXPECT_EQ(f.got[0].word, 0x4838);  // the keypad 8 word
    EXPECT_TRUE(f.got[0].shift_state & sh::kLeftShift);
    EXPECT_EQ(f.keys.deadline(), 1'000'000 + KeyDelivery::kHoldMicros) << "the wait ends then";
    EXPECT_FALSE(f.keys.tick(1'000'000 + KeyDelivery::kHoldMicros / 2));
    EXPECT_TRUE(f.keyboard.shift_state() & sh::kLeftShift) << "still held a moment after";
    EXPECT_TRUE(f.keys.tick(1'000'000 + KeyDelivery::kHoldMicros)) << "a change to show";
    EXPECT_FALSE(f.keyboard.shift_state() & sh::kLeftShift);
    EXPECT_EQ(f.keys.deadline(), std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(f.keyboard.shift_state() & sh::kNumLock) << "locks are left alone";

    // the next unshifted key lets go at once; Ctrl and Alt work the same way
    f.keys.deliver(legacy(Key::Left, mods::kCtrl | mods::kAlt), 2'000'000);
    EXPECT_EQ(f.got.back().shift_state & (sh::kCtrl | sh::kAlt), sh::kCtrl | sh::kAlt);
    f.keys.deliver(legacy(Key::Down), 2'010'000);
    EXPECT_EQ(f.got.back().shift_state & (sh::kCtrl | sh::kAlt | sh::kLeftShift), 0);
}

TEST(KeyDelivery, F12TogglesScrollLockAndIsStillAKey) {
    Fixture f;
    f.keys.deliver(legacy(Key::F12), 0);
    EXPECT_TRUE(f.keyboard.shift_state() & sh::kScrollLock);
    f.keys.deliver(legacy(Key::F12), 0);
    EXPECT_FALSE(f.keyboard.shift_state() & sh::kScrollLock);
    ASSERT_EQ(f.got.size(), 2u);
    EXPECT_EQ(f.got[0].word, 0x8600);
}

// A character with no code page 437 form is refused (the machine beeps); one a PC types goes
// on as its word, and a combination the BIOS drops is dropped without a sound.
TEST(KeyDelivery, CharactersNoPcKeyTypesAreRefused) {
    struct Case {
        const char* what;
        KeyEvent key;
        bool pasted;
        std::vector<std::uint16_t> words;
        int refused;
    };
    const Case cases[] = {
        {"the euro sign", {Key::Char, U'\u20AC', 0}, false, {}, 1},
        {"a CJK character, pasted", {Key::Char, U'\u6F22', 0}, true, {}, 1},
        {"an emoji with Alt", {Key::Char, U'\U0001F600', mods::kAlt}, false, {}, 1},
        {"e acute, which CP437 has", {Key::Char, U'\u00E9', 0}, false, {0x0082}, 0},
        {"a", {Key::Char, U'a', 0}, true, {0x1E61}, 0},
        {"Ctrl-1, which the BIOS drops", {Key::Char, U'1', mods::kCtrl}, false, {}, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        KeyInput in;
        in.key = c.key;
        in.pasted = c.pasted;
        f.keys.deliver(in, 0);
        std::vector<std::uint16_t> words;
        for (const Delivered& d : f.got) words.push_back(d.word);
        EXPECT_EQ(words, c.words) << c.what;
        EXPECT_EQ(f.refused, c.refused) << c.what;
    }
}

TEST(KeyDelivery, KittyReportsRealModifiersAndLocks) {
    Fixture f;
    using Act = KeyInput::Action;
    f.keys.deliver(kitty_modifier(ModifierKey::RightShift, kitty_mods::kShift, Act::Press), 0);
    EXPECT_EQ(f.keyboard.shift_state() & (sh::kLeftShift | sh::kRightShift), sh::kRightShift);
    EXPECT_TRUE(f.got.empty()) << "a modifier alone is no key word";
    f.keys.tick(10'000'000);
    EXPECT_TRUE(f.keyboard.shift_state() & sh::kRightShift) << "held until released";

    f.keys.deliver(kitty(Key::Up, kitty_mods::kShift | kitty_mods::kCapsLock), 0);
    ASSERT_EQ(f.got.size(), 1u);
    EXPECT_EQ(f.got[0].word, 0x4838);
    EXPECT_EQ(f.got[0].shift_state & (sh::kRightShift | sh::kCapsLock | sh::kNumLock),
              sh::kRightShift | sh::kCapsLock);

    f.keys.deliver(kitty(Key::Up, kitty_mods::kShift, Act::Release), 0);
    EXPECT_EQ(f.got.size(), 1u) << "releases give no key";
    f.keys.deliver(kitty_modifier(ModifierKey::RightShift, 0, Act::Release), 0);
    EXPECT_FALSE(f.keyboard.shift_state() & sh::kRightShift);

    f.keys.deliver(kitty(Key::ScrollLock, kitty_mods::kNumLock), 0);
    EXPECT_EQ(f.keyboard.shift_state() & (sh::kScrollLock | sh::kNumLock | sh::kCapsLock),
              sh::kScrollLock | sh::kNumLock);
    f.keys.release_all();
    EXPECT_EQ(f.keyboard.shift_state() & (sh::kLeftShift | sh::kRightShift | sh::kCtrl | sh::kAlt),
              0);
}

}  // namespace
}  // namespace tessaro::console::terminal
