#include "extlib/field_editor.h"

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "platform/io/key_codes.h"

namespace tessaro::extlib {
namespace {

using testing::LibraryTest;
namespace word = testing::word;

class FieldEditor : public LibraryTest {
protected:
    void type(std::string_view s) {
        for (char c : s) machine.press_key(word::ch(c));
    }
    // Runs READS with keys already pressed; returns the key that ended it.
    long edit(std::string& field, std::optional<std::string_view> valid = std::nullopt) {
        return READS(lib, 5, 10, field, 0x70, valid);
    }
    int cursor() const { return machine.video.cursor_col() - 10; }
};

TEST_F(FieldEditor, EndGoesAfterTheTextThenToTheLastPosition) {
    // Ctrl-End ends editing with the cursor where it stood; a bound key records the cursor.
    std::vector<int> seen;
    procedures.define("PEEK", [&](std::span<const platform::Value>) {
        seen.push_back(cursor());
        return platform::Value();
    });
    keyboard.set_key(platform::key::kF2, "PEEK");
    std::string field(10, ' ');
    type("abc");
    machine.press_key(0x3C00);  // F2: 3
    machine.press_key(word::kHome);
    machine.press_key(0x3C00);  // 0
    machine.press_key(word::kEnd);
    machine.press_key(0x3C00);  // 3
    machine.press_key(word::kEnd);
    machine.press_key(0x3C00);  // 9
    machine.press_key(word::kEnter);
    EXPECT_EQ(edit(field), platform::key::kEnter);
    EXPECT_EQ(seen, (std::vector<int>{3, 0, 3, 9}));
    EXPECT_EQ(field, "abc       ");
}

TEST_F(FieldEditor, EscRestoresTheTextAndEnterKeepsTheChanges) {
    std::string field = "hello     ";
    type("XY");
    machine.press_key(word::kEsc);
    EXPECT_EQ(edit(field), platform::key::kEsc);
    EXPECT_EQ(field, "hello     ");
    type("XY");
    machine.press_key(word::kEnter);
    EXPECT_EQ(edit(field), platform::key::kEnter);
    EXPECT_EQ(field, "XYllo     ");
}

TEST_F(FieldEditor, OneCharacterFieldAndEmptyField) {
    std::string one = "q";
    type("zw");
    machine.press_key(word::kEnter);
    EXPECT_EQ(edit(one), platform::key::kEnter);
    EXPECT_EQ(one, "w");
    std::string empty;
    EXPECT_EQ(edit(empty), platform::key::kEnter);  // returns the previous call's key at once
}

TEST_F(FieldEditor, WordRules) {
    using namespace field_edit;
    const std::string t = "one two three   ";
    EXPECT_EQ(word_right(t, 0), 4u);
    EXPECT_EQ(word_right(t, 5), 8u);
    EXPECT_EQ(word_right(t, 9), 15u);  // the last position at the latest
    EXPECT_EQ(word_left(t, 8), 4u);
    EXPECT_EQ(word_left(t, 6), 4u);
    EXPECT_EQ(word_left(t, 2), 0u);
    EXPECT_EQ(end_position(t, 0), 13u);
    EXPECT_EQ(end_position(t, 13), 15u);
    EXPECT_EQ(end_position("abc", 0), 2u);
    EXPECT_EQ(end_position("   ", 1), 0u);
    std::string d = "one two three";
    delete_word_right(d, 4);
    EXPECT_EQ(d, "one three    ");
    d = "one two";
    delete_word_right(d, 4);
    EXPECT_EQ(d, "one    ");
}

TEST_F(FieldEditor, WordMovesCtrlTAndEditingKeys) {
    std::string field = "one two three";
    machine.press_key(word::kCtrlRight);  // to "two"
    machine.keyboard.set_shift_state(pc::shift::kCtrl);
    machine.press_key(word::kCtrlT);
    machine.press_key(word::kEnter);
    EXPECT_EQ(edit(field), platform::key::kEnter);
    machine.keyboard.set_shift_state(0);
    EXPECT_EQ(field, "one three    ");

    field = "abcdef";
    machine.press_key(word::kRight);
    machine.press_key(word::kDel);        // "acdef "
    machine.press_key(word::kRight);
    machine.press_key(word::kBackspace);  // "adef  "
    machine.press_key(word::kIns);
    type("XY");                            // "aXYdef"? insert at 1
    machine.press_key(word::kEnter);
    EXPECT_EQ(edit(field), platform::key::kEnter);
    EXPECT_EQ(field, "aXYdef");
    EXPECT_FALSE(keyboard.insert_mode());  // editing ends in overwrite mode
    EXPECT_EQ(machine.keyboard.shift_state() & pc::shift::kInsert, 0);
}

TEST_F(FieldEditor, InsertModeMakesTheCursorTaller) {
    std::uint16_t before = machine.video.cursor_shape();
    std::uint16_t during = 0;
    procedures.define("PEEK", [&](std::span<const platform::Value>) {
        during = machine.video.cursor_shape();
        return platform::Value();
    });
    keyboard.set_key(platform::key::kF2, "PEEK");
    std::string field = "abc";
    machine.press_key(word::kIns);
    machine.press_key(0x3C00);
    machine.press_key(word::kEnter);
    edit(field);
    EXPECT_EQ(during >> 8, (before >> 8) - 2);
    EXPECT_EQ(machine.video.cursor_shape(), before);
}

TEST_F(FieldEditor, ValidationMustHoldBeforeAnExitKeyEnds) {
    variables.set("OK", platform::Value(false));
    procedures.define("FLIP", [&](std::span<const platform::Value>) {
        variables.set("OK", platform::Value(true));
        return platform::Value();
    });
    keyboard.set_key(platform::key::kF2, "FLIP");
    std::string field = "ab";
    machine.press_key(word::kEnter);  // refused: OK is false, the key is ignored
    type("z");
    machine.press_key(0x3C00);        // F2 makes OK true
    machine.press_key(word::kEnter);
    EXPECT_EQ(edit(field, std::string_view("OK")), platform::key::kEnter);
    EXPECT_EQ(field, "zb");
}

}  // namespace
}  // namespace tessaro::extlib
