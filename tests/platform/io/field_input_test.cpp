#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/io/field_input.h"
#include "platform/io/key_codes.h"
#include "platform/lang/error_handler.h"
#include "platform/tables/work_areas.h"
#include "screen_test_support.h"
#include "support/temp_dir.h"

namespace tessaro::platform {
namespace {

using namespace testing::words;

// Keys written as text: characters stand for themselves, {Name} for a named key.
std::vector<std::uint16_t> keys(std::string_view script) {
    static const std::map<std::string, std::uint16_t> named = {
        {"Enter", kEnter}, {"Esc", kEsc},     {"Up", kUp},       {"Down", kDown},
        {"Left", kLeft},   {"Right", kRight}, {"Home", kHome},   {"End", kEnd},
        {"PgUp", kPgUp},   {"PgDn", kPgDn},   {"Ins", kIns},     {"Del", kDel},
        {"BkSp", kBkSp},   {"CtrlW", kCtrlW}, {"F1", kF1},       {"F3", kF3},
        {"CtrlY", kCtrlY}, {"CtrlU", kCtrlU}, {"CtrlT", kCtrlT},
    };
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '{') {
            auto end = script.find('}', i);
            out.push_back(named.at(std::string(script.substr(i + 1, end - i - 1))));
            i = end;
        } else {
            out.push_back(static_cast<std::uint16_t>(0x1E00 | static_cast<unsigned char>(script[i])));
        }
    }
    return out;
}

class FieldInputTest : public ::testing::Test {
protected:
    FieldInputTest() {
        pc.settings.set_bell(false);
        pc.settings.set_confirm(true);
    }
    FieldInput input() {
        return FieldInput(*pc.screen, *pc.keyboard, pc.settings, pc.variables, &pc.procedures,
                          &control);
    }
    void press(std::string_view script) {
        for (auto w : keys(script)) pc.press(w);
    }
    testing::Pc pc;
    InputControl control;
};

struct EditCase {
    const char* name;
    Value start;
    const char* picture;
    bool confirm;
    const char* keys;
    Value expected;
    int lastkey;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class FieldEditing : public FieldInputTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(FieldEditing, StoresWhatWasTyped) {
    const auto& c = GetParam();
    pc.settings.set_confirm(c.confirm);
    pc.variables.set("V", c.start);
    auto in = input();
    in.get(5, 10, bind_variable(pc.variables, "V"), c.picture);
    press(c.keys);
    EXPECT_EQ(in.read(), c.lastkey);
    EXPECT_EQ(pc.keyboard->lastkey(), c.lastkey);
    const Value got = pc.variables.get("V");
    if (c.expected.is_number()) {
        EXPECT_DOUBLE_EQ(got.num(), c.expected.num());
    } else {
        EXPECT_EQ(got, c.expected) << '"' << got.str() << '"';
    }
    EXPECT_EQ(pc.machine->keyboard.size(), 0u) << "keys left over";
}

const Value kBlank5("     ");
const Value kAbcde("abcde");

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldEditing,
    ::testing::Values(
        EditCase{"TypingFromTheStart", kBlank5, "", true, "ab{Enter}", Value("ab   "), key::kEnter},
        EditCase{"Overtyping", kAbcde, "", true, "{Right}{Right}X{Enter}", Value("abXde"), key::kEnter},
        EditCase{"InsertShiftsRight", kAbcde, "", true, "{Right}{Ins}X{Ins}{Enter}", Value("aXbcd"), key::kEnter},
        EditCase{"BackspaceDeletesLeft", Value("ab   "), "", true, "{End}{BkSp}{Enter}", Value("a    "), key::kEnter},
        EditCase{"DelClosesTheGap", kAbcde, "", true, "{Del}{Enter}", Value("bcde "), key::kEnter},
        EditCase{"CtrlYClearsToTheEnd", kAbcde, "", true, "{Right}{CtrlY}{Enter}", Value("a    "), key::kEnter},
        EditCase{"CtrlTDeletesAWord", Value("ab cd"), "", true, "{CtrlT}{Enter}", Value("cd   "), key::kEnter},
        EditCase{"CtrlUUndoes", kAbcde, "", true, "XY{CtrlU}{Enter}", kAbcde, key::kEnter},
        EditCase{"EscAbandonsTheField", kAbcde, "", true, "XY{Esc}", kAbcde, key::kEsc},
        EditCase{"UpperCaseFunction", kBlank5, "@!", true, "ab{Enter}", Value("AB   "), key::kEnter},
        EditCase{"UpperCasePerCharacter", Value("   "), "!!!", true, "abcd{Enter}", Value("ABC"), key::kEnter},
        EditCase{"TypedFullLeavesWithoutConfirm", Value("   "), "!!!", false, "abc", Value("ABC"), 'c'},
        EditCase{"DigitsOnly", Value("   "), "999", true, "1a2{Enter}", Value("12 "), key::kEnter},
        EditCase{"LiteralsAreSteppedOver", Value(std::string(14, ' ')), "X(XXX)XXX-XXXX", true,
                 "15551234567{Enter}", Value("1(555)123-4567"), key::kEnter},
        EditCase{"YesNoRefusesOthers", Value("N"), "Y", true, "x{Enter}", Value("N"), key::kEnter},
        EditCase{"YesNoTakesY", Value("N"), "Y", true, "y{Enter}", Value("Y"), key::kEnter},
        EditCase{"NumberReplacedByFirstDigit", Value(256.0), "9999", true, "12{Enter}", Value(12.0), key::kEnter},
        EditCase{"NumberTypedOverAShorterOne", Value(5.0), "999", true, "25{Enter}", Value(25.0), key::kEnter},
        EditCase{"NumberTypedOverWithoutPicture", Value(5.0), "", true, "25{Enter}", Value(25.0), key::kEnter},
        EditCase{"NumberFirstDigitAfterMovingBack", Value(5.0), "999", true, "{Right}{Left}25{Enter}",
                 Value(25.0), key::kEnter},
        EditCase{"NumberFirstDigitInInsertMode", Value(5.0), "999", true, "{Ins}25{Ins}{Enter}", Value(25.0),
                 key::kEnter},
        EditCase{"NumberFirstDigitAfterBackspaceAtStart", Value(5.0), "999", true, "{BkSp}25{Enter}",
                 Value(25.0), key::kEnter},
        EditCase{"NumberEditedThenTypedAtStartKeepsTheEdit", Value(123.0), "999", true,
                 "{Right}{Del}{Home}4{Enter}", Value(43.0), key::kEnter},
        EditCase{"NumberDigitInsideKeepsTheRest", Value(5.0), "999", true, "{Right}1{Enter}", Value(15.0), key::kEnter},
        EditCase{"ReplaceFunctionTakesTheFirstCharacter", Value("C:\\OLD\\*.*"), "@K", true,
                 "*.txt{Enter}", Value("*.txt     "), key::kEnter},
        EditCase{"ReplaceFunctionAfterBackspaceAtStart", Value("abc  "), "@K", true, "{BkSp}x{Enter}",
                 Value("x    "), key::kEnter},
        EditCase{"ReplaceFunctionEditedAfterEnd", Value("abc  "), "@K", true, "{End}d{Enter}",
                 Value("abcd "), key::kEnter},
        EditCase{"ScrollingFieldHoldsTheWholeText", Value(std::string(20, ' ')), "@S5", true,
                 "abcdefghij{Enter}", Value("abcdefghij          "), key::kEnter},
        EditCase{"NumberKeptWithEnter", Value(256.0), "9999", true, "{Enter}", Value(256.0), key::kEnter},
        EditCase{"NumberWithDecimals", Value(0.0), "999999999.99999", true, "12.5{Enter}",
                 Value(12.5), key::kEnter},
        EditCase{"NegativeNumber", Value(0.0), "9999", true, "-5{Enter}", Value(-5.0), key::kEnter},
        EditCase{"NumberWithoutPicture", Value(7.0), "", true, "42{Enter}", Value(42.0), key::kEnter},
        EditCase{"DateTyped", Value(date_from_ymd(1989, 12, 19)), "", true, "010190{Enter}",
                 Value(date_from_ymd(1990, 1, 1)), key::kEnter},
        EditCase{"ImpossibleDateHoldsTheField", Value(date_from_ymd(1989, 12, 19)), "", true,
                 "023089{Enter}{CtrlU}{Enter}", Value(date_from_ymd(1989, 12, 19)), key::kEnter},
        EditCase{"TwoDigitYearsFrom1950To2049", Value(date_from_ymd(1989, 12, 19)), "", true,
                 "010103{Enter}", Value(date_from_ymd(2003, 1, 1)), key::kEnter},
        EditCase{"DateBeforeTheWindowKeptWhenPassedThrough", Value(date_from_ymd(1930, 5, 1)), "",
                 true, "{Enter}", Value(date_from_ymd(1930, 5, 1)), key::kEnter},
        EditCase{"DateBlankedIsEmpty", Value(date_from_ymd(1989, 12, 19)), "", true,
                 "{CtrlY}{Enter}", Value(Date{}), key::kEnter},
        EditCase{"Logical", Value(false), "", true, "y{Enter}", Value(true), key::kEnter}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldInputTest, AScrollingFieldKeepsTheCursorInSight) {
    // 23 characters of text in a field of 30 that shows 10 columns.
    pc.variables.set("V", Value("C:\\A LONG DIRECTORY\\*.*       "));
    auto in = input();
    in.get(5, 10, bind_variable(pc.variables, "V"), "@S10");
    EXPECT_EQ(pc.screen->text_at(5, 10, 12), "C:\\A LONG   ");
    struct Seen {
        std::string shown;
        int col;
    };
    std::vector<Seen> seen;
    pc.procedures.define("PEEK", [&](std::span<const Value>) {
        seen.push_back({pc.screen->text_at(5, 10, 10), pc.machine->video.cursor_col()});
        return Value();
    });
    pc.keyboard->set_key(key::kF3, "PEEK");
    press("{End}{F3}{Left}{Left}{F3}{Home}{F3}{End}{BkSp}{BkSp}{BkSp}{F3}{Enter}");
    in.read();
    const std::vector<std::pair<std::string, int>> wanted = {
        {"CTORY\\*.* ", 19},  // after the text: its end in sight, the cursor in the last column
        {"CTORY\\*.* ", 17},  // moving back inside the columns shown scrolls nothing
        {"C:\\A LONG ", 10},   // back at the start
        {"CTORY\\    ", 16},  // the last three characters taken away
    };
    ASSERT_EQ(seen.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(seen[i].shown, wanted[i].first) << i;
        EXPECT_EQ(seen[i].col, wanted[i].second) << i;
    }
    EXPECT_EQ(pc.variables.get_string("V"), "C:\\A LONG DIRECTORY\\          ");
    EXPECT_EQ(pc.screen->text_at(5, 10, 12), "C:\\A LONG   ");  // shown from its start once left
}

TEST_F(FieldInputTest, FieldsAreReadAsAGroup) {
    pc.variables.set("A", Value("a"));
    pc.variables.set("B", Value("b"));
    pc.variables.set("C", Value("c"));
    auto in = input();
    in.get(1, 0, bind_variable(pc.variables, "A"));
    in.get(2, 0, bind_variable(pc.variables, "B"));
    in.get(3, 0, bind_variable(pc.variables, "C"));
    // Enter to B, Down to C, Up back to B, type there, PgDn ends the group.
    press("{Enter}{Down}{Up}x{PgDn}");
    EXPECT_EQ(in.read(), key::kPgDn);
    EXPECT_EQ(pc.variables.get_string("B"), "x");
    EXPECT_EQ(pc.variables.get_string("C"), "c");
    EXPECT_EQ(in.size(), 0u);  // READ clears its fields
}

TEST_F(FieldInputTest, OnlyEnterLeavesTheLastFieldAndUpStaysOnTheFirst) {
    pc.variables.set("A", Value("a"));
    pc.variables.set("B", Value("b"));
    auto in = input();
    in.get(1, 0, bind_variable(pc.variables, "A"));
    in.get(2, 0, bind_variable(pc.variables, "B"));
    press("{Up}x{Down}{Down}y{Up}{Up}z{Enter}{Enter}");
    EXPECT_EQ(in.read(), key::kEnter);
    EXPECT_EQ(pc.variables.get_string("A"), "z");
    EXPECT_EQ(pc.variables.get_string("B"), "y");
    EXPECT_EQ(pc.machine->keyboard.size(), 0u);
}

TEST_F(FieldInputTest, EscKeepsFieldsAlreadyLeftAndDropsTheCurrentOne) {
    pc.variables.set("A", Value("a"));
    pc.variables.set("B", Value("b"));
    auto in = input();
    in.get(1, 0, bind_variable(pc.variables, "A"));
    in.get(2, 0, bind_variable(pc.variables, "B"));
    press("x{Enter}y{Esc}");
    EXPECT_EQ(in.read(), key::kEsc);
    EXPECT_EQ(pc.variables.get_string("A"), "x");
    EXPECT_EQ(pc.variables.get_string("B"), "b");
}

TEST_F(FieldInputTest, CtrlWAndPgUpEndTheGroupToo) {
    for (auto end : {"{CtrlW}", "{PgUp}"}) {
        pc.variables.set("A", Value("a"));
        auto in = input();
        in.get(1, 0, bind_variable(pc.variables, "A"));
        in.get(2, 0, bind_variable(pc.variables, "A"));
        press(std::string("q") + end);
        in.read();
        EXPECT_EQ(pc.variables.get_string("A"), "q") << end;
        EXPECT_EQ(pc.machine->keyboard.size(), 0u);
    }
}

TEST_F(FieldInputTest, ValidationMustHoldBeforeTheFieldIsLeft) {
    pc.variables.set("XSAVER", Value(0.0));
    auto in = input();
    in.get(11, 66, bind_variable(pc.variables, "XSAVER"), "999", "xsaver>0");
    press("{Enter}{Enter}5{Enter}");
    EXPECT_EQ(in.read(), key::kEnter);
    EXPECT_DOUBLE_EQ(pc.variables.get_number("XSAVER"), 5.0);
    EXPECT_EQ(pc.machine->keyboard.size(), 0u);
    EXPECT_EQ(pc.screen->text_at(11, 66, 3), "  5");
}

TEST_F(FieldInputTest, BoundKeysRunInsideTheInputAndTheInputGoesOn) {
    int calls = 0;
    pc.procedures.define("PAL_SET", [&](std::span<const Value>) {
        ++calls;
        pc.screen->say(5, 10, "XXXX");  // drawn over the field; the field is shown again
        return Value();
    });
    pc.keyboard->set_key(key::kF3, "PAL_SET");
    pc.variables.set("V", Value("    "));
    auto in = input();
    in.get(5, 10, bind_variable(pc.variables, "V"));
    press("a{F3}b{Enter}");
    EXPECT_EQ(in.read(), key::kEnter);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pc.variables.get_string("V"), "ab  ");
    EXPECT_EQ(pc.screen->text_at(5, 10, 4), "ab  ");
}

TEST_F(FieldInputTest, ABoundProcedureCanEndTheInput) {
    pc.procedures.define("STOP", [&](std::span<const Value>) {
        control.end_input();
        return Value();
    });
    pc.keyboard->set_key(key::kF3, "STOP");
    pc.variables.set("A", Value("  "));
    pc.variables.set("B", Value("b"));
    auto in = input();
    in.get(1, 0, bind_variable(pc.variables, "A"));
    in.get(2, 0, bind_variable(pc.variables, "B"));
    press("z{F3}");
    EXPECT_EQ(in.read(), key::kF3);
    EXPECT_EQ(pc.keyboard->lastkey(), key::kF3);
    EXPECT_EQ(pc.variables.get_string("A"), "z ");
    EXPECT_EQ(pc.variables.get_string("B"), "b");
}

TEST_F(FieldInputTest, InsKeepsTheBiosInsertBitInStep) {
    pc.variables.set("V", Value("ab"));
    auto in = input();
    in.get(0, 0, bind_variable(pc.variables, "V"));
    press("{Ins}{Enter}");
    in.read();
    EXPECT_TRUE(pc.keyboard->insert_mode());
    EXPECT_TRUE(pc.machine->keyboard.shift_state() & pc::shift::kInsert);
    auto again = input();
    again.get(0, 0, bind_variable(pc.variables, "V"));
    press("x{Ins}{Enter}");  // still in insert mode from before: x goes in front
    again.read();
    EXPECT_EQ(pc.variables.get_string("V"), "xa");
    EXPECT_FALSE(pc.keyboard->insert_mode());
    EXPECT_FALSE(pc.machine->keyboard.shift_state() & pc::shift::kInsert);
}

TEST_F(FieldInputTest, LabelsTakeTheStandardColourAndFieldsTheEnhanced) {
    pc.screen->set_colour_string("w/b,gr+/r");
    pc.variables.set("V", Value("abc"));
    auto in = input();
    in.say_get(11, 8, "Name: ", bind_variable(pc.variables, "V"));
    EXPECT_EQ(pc.screen->text_at(11, 8, 9), "Name:  ab");
    EXPECT_EQ(pc.screen->attr_at(11, 8), 0x17);
    EXPECT_EQ(pc.screen->attr_at(11, 15), 0x4E);
    EXPECT_EQ(in.field(0).col, 15);
}

TEST_F(FieldInputTest, PasswordsAreNeverLegible) {
    pc.variables.set("P", Value(std::string(15, ' ')));
    auto in = input();
    in.get_password(10, 43, bind_variable(pc.variables, "P"), "@!");
    std::string seen;
    pc.procedures.define("PEEK", [&](std::span<const Value>) {
        seen = pc.screen->text_at(10, 43, 15);
        return Value();
    });
    pc.keyboard->set_key(key::kF3, "PEEK");
    press("secret{F3}{Enter}");
    in.read();
    EXPECT_EQ(seen, "******         ");
    EXPECT_EQ(pc.screen->text_at(10, 43, 15), "******         ");
    EXPECT_EQ(pc.variables.get_string("P"), "SECRET         ");
}

TEST_F(FieldInputTest, ARecordFieldIsWrittenWhenTheFieldIsLeft) {
    const test_support::TempDir dir("tessaro-field");
    testing::Pc rig({{'C', dir.string()}});
    rig.machine->dos.set_current_drive('C');
    rig.settings.set_confirm(true);
    ErrorHandler errors;
    WorkAreas tables(rig.machine->dos, errors);
    tables.set_context(&rig.variables, &rig.procedures);
    tables.create("T.DBF", {FieldDef{"NAME", 'C', 10, 0, 0}, FieldDef{"MEM", 'N', 4, 0, 0}});
    tables.use("T");
    tables.append_blank();
    tables.replace("MEM", Value(256.0));

    std::string written;
    rig.procedures.define("PEEK", [&](std::span<const Value>) {
        written = tables.field("NAME")->str();
        return Value();
    });
    rig.keyboard->set_key(key::kF3, "PEEK");
    InputControl ctl;
    FieldInput in(*rig.screen, *rig.keyboard, rig.settings, rig.variables, &rig.procedures, &ctl);
    in.get(1, 0, bind_record_field(tables, "NAME"));
    in.get(2, 0, bind_record_field(tables, "MEM"), "9999");
    EXPECT_EQ(rig.screen->text_at(2, 0, 4), " 256");
    for (auto w : keys("Bob{Enter}{F3}12{Esc}")) rig.press(w);
    EXPECT_EQ(in.read(), key::kEsc);
    EXPECT_EQ(written, "Bob       ");
    tables.close_all();
    tables.use("T");
    EXPECT_EQ(tables.field("NAME")->str(), "Bob       ");
    EXPECT_DOUBLE_EQ(tables.field("MEM")->num(), 256.0);
}

TEST_F(FieldInputTest, AFieldItsCallerRefusesIsNotLeftNorWritten) {
    // The caller takes no "9" in the first place: Enter, Down and PgDn all stay in the field
    // and the variable keeps its value until the field holds what the caller takes.
    std::vector<std::string> offered, stored;
    pc.variables.set("A", Value("1 "));
    auto in = input();
    Field& f = in.get(1, 0, bind_variable(pc.variables, "A"));
    f.accept = [&](const Value& v) {
        offered.push_back(v.str());
        stored.push_back(pc.variables.get_string("A"));
        return v.str()[0] != '9';
    };
    press("9{Enter}{Down}{PgDn}{Home}2{Enter}");
    EXPECT_EQ(in.read(), key::kEnter);
    EXPECT_EQ(offered, std::vector<std::string>({"9 ", "9 ", "9 ", "2 "}));
    EXPECT_EQ(stored, std::vector<std::string>({"1 ", "1 ", "1 ", "1 "}));
    EXPECT_EQ(pc.variables.get_string("A"), "2 ");
}

TEST_F(FieldInputTest, ABoundProcedureSeesTheTypedFieldAfterCommittingIt) {
    // PEEK reads the variable before and after asking for the field, then sets a value of
    // its own and ends the input: the typing already stored must not overwrite it.
    std::string before, after;
    pc.procedures.define("PEEK", [&](std::span<const Value>) {
        before = pc.variables.get_string("A");
        control.commit_field();
        after = pc.variables.get_string("A");
        pc.variables.set("A", Value("own "));
        control.end_input();
        return Value();
    });
    pc.keyboard->set_key(key::kF3, "PEEK");
    pc.variables.set("A", Value("    "));
    auto in = input();
    in.get(1, 0, bind_variable(pc.variables, "A"));
    press("Team{F3}");
    EXPECT_EQ(in.read(), key::kF3);
    EXPECT_EQ(before, "    ");
    EXPECT_EQ(after, "Team");
    EXPECT_EQ(pc.variables.get_string("A"), "own ");
}

TEST_F(FieldInputTest, CommittingWithoutAnInputOrTypingChangesNothing) {
    control.commit_field();  // no input runs
    pc.procedures.define("PEEK", [&](std::span<const Value>) {
        pc.variables.set("A", Value("own "));
        control.commit_field();  // nothing typed: the procedure's value stands
        return Value();
    });
    pc.keyboard->set_key(key::kF3, "PEEK");
    pc.variables.set("A", Value("    "));
    auto in = input();
    in.get(1, 0, bind_variable(pc.variables, "A"));
    press("{F3}{Esc}");
    in.read();
    EXPECT_EQ(pc.variables.get_string("A"), "own ");
}

TEST_F(FieldInputTest, RowZeroHoldsTheRunTimesNotesOnlyWithTheScoreboardOn) {
    for (bool scoreboard : {false, true}) {
        pc.screen->say(0, 0, std::string(80, '-'));
        pc.settings.set_scoreboard(scoreboard);
        pc.variables.set("D", Value(date_from_ymd(1989, 12, 19)));
        std::string row0;
        pc.procedures.define("PEEK", [&](std::span<const Value>) {
            row0 = pc.screen->text_at(0, 0, 80);
            return Value();
        });
        pc.keyboard->set_key(key::kF3, "PEEK");
        auto in = input();
        in.get(5, 0, bind_variable(pc.variables, "D"));
        press("{Ins}023089{Enter}{F3}{Esc}");
        in.read();
        if (scoreboard) {
            EXPECT_EQ(row0.substr(60, 3), "Ins");
            EXPECT_EQ(row0.substr(66, 12), "Invalid date");
        } else {
            EXPECT_EQ(row0, std::string(80, '-'));
            EXPECT_EQ(pc.screen->text_at(0, 0, 80), std::string(80, '-'));
        }
        pc.keyboard->set_insert_mode(false);
    }
}

}  // namespace
}  // namespace tessaro::platform
