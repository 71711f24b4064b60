#include <gtest/gtest.h>

#include "pc/keyboard.h"

namespace tessaro::pc {
namespace {

TEST(BiosKeyboard, HoldsFifteenKeysInOrder) {
    BiosKeyboard kb;
    for (std::uint16_t i = 0; i < BiosKeyboard::kCapacity; ++i) EXPECT_TRUE(kb.store_key(0x1E61 + i));
    EXPECT_TRUE(kb.full());
    EXPECT_FALSE(kb.store_key(0x3920));
    EXPECT_EQ(kb.check(), 0x1E61);
    EXPECT_EQ(kb.size(), BiosKeyboard::kCapacity);  // check does not remove
    for (std::uint16_t i = 0; i < BiosKeyboard::kCapacity; ++i) EXPECT_EQ(kb.read(), 0x1E61 + i);
    EXPECT_FALSE(kb.read().has_value());
    EXPECT_FALSE(kb.check().has_value());
}

TEST(BiosKeyboard, DosDirectInputSplitsExtendedKeys) {
    BiosKeyboard kb;
    // 'a', F1 (0x3B00), grey Up (0x48E0), Enter.
    for (std::uint16_t w : {0x1E61, 0x3B00, 0x48E0, 0x1C0D}) kb.store_key(w);
    const int expected[] = {0x61, 0, 0x3B, 0, 0x48, 0x0D};
    for (int e : expected) {
        auto got = kb.dos_direct_input();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, e);
    }
    EXPECT_FALSE(kb.dos_direct_input().has_value());
}

TEST(BiosKeyboard, DosDirectInputKeepsCharacterE0WithoutScan) {
    BiosKeyboard kb;
    kb.store_key(0x00E0);  // Alt+224 typed on the keypad: a real character
    EXPECT_EQ(kb.dos_direct_input(), 0xE0);
    EXPECT_FALSE(kb.dos_direct_input().has_value());
}

TEST(BiosKeyboard, ClearDropsPendingScanCode) {
    BiosKeyboard kb;
    kb.store_key(0x3B00);
    EXPECT_EQ(kb.dos_direct_input(), 0);
    kb.clear();
    EXPECT_FALSE(kb.dos_direct_input().has_value());
}

}  // namespace
}  // namespace tessaro::pc
