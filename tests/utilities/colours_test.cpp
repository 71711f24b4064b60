// The colour parameters: codes and colour strings both ways, the chart, storing the typed
// codes, the preview question, and the palette editor with what it keeps in PALETTE.MEM.
#include <gtest/gtest.h>

#include <string>

#include "extlib/library.h"
#include "extlib/mouse_functions.h"
#include "extlib/shared_variables.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/lang/variables.h"
#include "platform/tables/mem_file.h"
#include "utilities/colours.h"
#include "utilities_fixture.h"

namespace tessaro::utilities::testing {
namespace {

TEST(ColourCodes, StoredStringToCode) {
    const struct {
        const char* colour;
        const char* code;
    } cases[] = {
        {"1/7", "701"},     {"6+/1", "114"},     {"7/4", "407"},  {"2+/1", "110"},
        {"0/3", "300"},     {"7+/4", "415"},     {"3+/1", "111"}, {"7+/2", "215"},
        {"6+/1   ", "114"}, {"7/0    ", "007"},  // as the 7-character fields hold them
        {"w/b", "   "},     {"8/1", "   "},      {"", "   "},      {"1-/2", "   "},
    };
    for (const auto& c : cases) EXPECT_EQ(colour_code(c.colour), c.code) << c.colour;
}

TEST(ColourCodes, CodeToStoredString) {
    const struct {
        const char* code;
        const char* colour;
    } cases[] = {
        {"407", "7/4"},  {"114", "6+/1"}, {"009", "1+/0"}, {"107", "7/1"},  {"015", "7+/0"},
        {"120", "   "},  {"016", "   "},  {"1 7", "   "},  {"   ", "   "},  {"", "   "},
        {"907", "7/9"},  // the background is taken as typed
        {"A08", "0+/A"},
    };
    for (const auto& c : cases) EXPECT_EQ(colour_from_code(c.code), c.colour) << c.code;
}

TEST(ColourCodes, OnlyABackgroundOfTheEightIsAccepted) {
    const struct {
        const char* code;
        bool accepted;
    } cases[] = {
        {"000", true},  {"715", true},  {"114", true},  {"120", true},  // 120: stored as blanks
        {"   ", true},  {"", true},     {"915", false}, {"815", false}, {"907", false},
        {"A08", false}, {" 07", false}, {"9  ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(colour_code_accepted(c.code), c.accepted) << c.code;
}

TEST(ColourCodes, EveryChartCodeComesBackAsItself) {
    for (int b = 0; b < 8; ++b) {
        for (int f = 0; f < 16; ++f) {
            char code[4];
            std::snprintf(code, sizeof code, "%d%02d", b, f);
            EXPECT_EQ(colour_code(colour_from_code(code)), code);
        }
    }
}

class ColourScreenTest : public UtilitiesTest {
protected:
    void color() { COLOR(*tk_); }
    // The Enter keys that take every field from the first to the end of the input.
    void through_all_fields() { keys(std::vector<std::string>(8, "Enter")); }
    // The question takes a key only once it is up; `seen` looks at it first.
    void answer(const std::string& key_name, ui::testing::ScriptConsole::Step seen = {}) {
        nothing(3);
        if (seen) step(std::move(seen));
        key(key_name);
    }
};

TEST_F(ColourScreenTest, ChartShowsEveryCombinationInItsColourAndTheFieldsTheirCodes) {
    std::string first, last, fields;
    std::uint8_t cell_000 = 0, cell_715 = 0, cell_309 = 0;
    step([&](pc::Machine&) {
        first = row_text(6, 9, 63);
        last = row_text(13, 9, 63);
        cell_000 = attr(6, 9);
        cell_715 = attr(13, 9 + 4 * 15);
        cell_309 = attr(9, 9 + 4 * 9);
        for (int row = 18; row <= 21; ++row) fields += row_text(row, 34, 3) + row_text(row, 63, 3);
    });
    key("Esc");
    color();
    EXPECT_EQ(first, "000 001 002 003 004 005 006 007 008 009 010 011 012 013 014 015");
    EXPECT_EQ(last, "700 701 702 703 704 705 706 707 708 709 710 711 712 713 714 715");
    EXPECT_EQ(cell_000, 0x00);
    EXPECT_EQ(cell_715, 0x7F);
    EXPECT_EQ(cell_309, 0x39);
    // The defaults of a colour display, row by row: Standard, View, Enhanced, Window, ...
    EXPECT_EQ(fields, "114300701415407111110215");
    EXPECT_EQ(row_text(0, 0, 29), "F1=Help  F3=Palette  ESC=Exit");
    EXPECT_EQ(row_text(2, 32, 16), "Color Parameters");
}

TEST_F(ColourScreenTest, TypedCodesAreStoredAtOnceAndTheColoursBuiltFromThem) {
    type("009");
    through_all_fields();
    bool question = false;
    answer("Y", [&](pc::Machine&) {
        question = row_text(11, 0, 80).find("Are these the colors you wish to use?") !=
                   std::string::npos;
    });
    color();
    EXPECT_TRUE(question);
    EXPECT_EQ(stored("STAND").str().substr(0, 4), "1+/0");
    EXPECT_EQ(stored("ENHAN").str().substr(0, 3), "1/7");
    EXPECT_EQ(vars().get(shared::kScreen), "1+/0   ,1/7    ,N,7/4    ");
    EXPECT_EQ(vars().get(shared::kWindow).substr(0, 4), "7+/4");
    // One Esc for the menu's list, the mouse in use again, the program list untouched.
    EXPECT_EQ(runtime_->keyboard().pending(), 1u);
    EXPECT_EQ(runtime_->keyboard().nextkey(), ui::key::kEsc);
    EXPECT_EQ(lib_->mouse.driver, extlib::MouseDriverState::Present);
    EXPECT_TRUE(program_list_intact());
}

TEST_F(ColourScreenTest, ABackgroundDigitOutsideTheEightIsRefusedWithTheSqueak) {
    // 915 for Standard: Enter squeaks and stays in the field; typed again as 101 it is taken.
    std::string field_after_refusal;
    std::size_t squeak = 0;
    type("915");
    key("Enter");
    step([&](pc::Machine& m) {
        field_after_refusal = row_text(18, 34, 3);
        squeak = m.speaker.log().size();
    });
    keys({"Home", "Ctrl-Y"});
    type("101");
    through_all_fields();
    answer("Y");
    const std::size_t before = machine_->speaker.log().size();
    color();
    EXPECT_EQ(field_after_refusal, "915");
    EXPECT_GE(squeak, before + 2);  // the two tones
    EXPECT_EQ(stored("STAND").str().substr(0, 3), "1/1");
}

TEST_F(ColourScreenTest, PreviewDrawsTheNewColours) {
    keys({"Down", "Down", "Down"});
    type("120");  // Background: no such code, stored as blanks
    keys({"Up", "Up", "Up"});
    type("407");  // Standard
    through_all_fields();
    std::uint8_t background = 0, window = 0, calendar = 0, view = 0, status = 0;
    std::string window_text;
    answer("Esc", [&](pc::Machine&) {  // No
        background = attr(2, 30);
        window = attr(6, 6);
        window_text = row_text(6, 6, 12);
        calendar = attr(6, 54);
        view = attr(18, 54);
        status = attr(24, 20);
    });
    key("Esc");     // and out of the next pass
    color();
    EXPECT_EQ(window_text, "Window Color");
    EXPECT_EQ(window, 0x4F);    // 7+/4
    EXPECT_EQ(calendar, 0x2F);  // 7+/2
    EXPECT_EQ(view, 0x30);      // 0/3
    EXPECT_EQ(status, 0x1B);    // 3+/1
    EXPECT_EQ(background, 0x07);  // blanks are the run time's default colour
    EXPECT_EQ(stored("BGCOLOR").str(), std::string(7, ' '));
}

TEST_F(ColourScreenTest, NoShowsTheChartAgainWithTheCodesJustTyped) {
    type("107");
    through_all_fields();
    answer("N");
    std::string standard;
    step([&](pc::Machine&) { standard = row_text(18, 34, 3); });
    key("Esc");
    color();
    EXPECT_EQ(standard, "107");
    EXPECT_EQ(stored("STAND").str().substr(0, 3), "7/1");
    EXPECT_TRUE(program_list_intact());
}

TEST_F(ColourScreenTest, EscInTheFirstPassChangesNothing) {
    const std::string before = bytes("ZEL02.DBF");
    const std::string screen = vars().get(shared::kScreen);
    type("009");
    key("Esc");
    color();
    EXPECT_EQ(bytes("ZEL02.DBF"), before);
    EXPECT_EQ(vars().get(shared::kScreen), screen);
    EXPECT_EQ(runtime_->keyboard().pending(), 0u);
    EXPECT_TRUE(program_list_intact());
}

TEST_F(ColourScreenTest, TheMouseIsBackInUseWhenALaterPassEndsWithEsc) {
    through_all_fields();
    bool off_during_question = false;
    answer("N", [&](pc::Machine&) {
        off_during_question = lib_->mouse.driver == extlib::MouseDriverState::Absent;
    });
    key("Esc");
    color();
    EXPECT_TRUE(off_during_question);
    EXPECT_EQ(lib_->mouse.driver, extlib::MouseDriverState::Present);
}

TEST_F(ColourScreenTest, ADamagedSettingsTableIsReportedAndTheScreenLeft) {
    record_faults();
    std::filesystem::resize_file(dir_ / "ZEL02.DBF", 20);
    const std::string before = bytes("ZEL02.DBF");
    const std::string screen = vars().get(shared::kScreen);
    color();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].kind, platform::ErrorKind::Corrupt);
    EXPECT_EQ(bytes("ZEL02.DBF"), before);
    EXPECT_EQ(vars().get(shared::kScreen), screen);
    EXPECT_TRUE(program_list_intact());
}

class PaletteEditorTest : public ColourScreenTest {
protected:
    // F3 in the first code field, then the editor's keys, then out of the colour screen.
    void edit(const std::vector<std::string>& editor_keys) {
        key("F3");
        keys(editor_keys);
        key("Esc");
        color();
    }
    std::string status_row() const { return row_text(0, 0, 80); }
    std::uint8_t hardware(int reg) const { return machine_->video.palette_register(reg); }
};

TEST_F(PaletteEditorTest, UpAndDownGoRoundAndChangeTheRegisterAtOnce) {
    std::string after_up, after_down;
    std::uint8_t register_0 = 0xFF;
    key("F3");
    key("Up");
    step([&](pc::Machine&) {
        after_up = status_row();
        register_0 = hardware(0);
    });
    key("Down");
    step([&](pc::Machine&) { after_down = status_row(); });
    keys({"Esc", "Esc"});
    color();
    EXPECT_NE(after_up.find("<\x18 \x19> change Palette   Enter=Select   Current Color #: 63"),
              std::string::npos)
        << after_up;
    EXPECT_EQ(register_0, 63);
    EXPECT_NE(after_down.find("Current Color #: 0"), std::string::npos) << after_down;
    // Esc wrote nothing; the register keeps what it showed last.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "PALETTE.MEM"));
    EXPECT_EQ(hardware(0), 0);
}

TEST_F(PaletteEditorTest, EnterOnEveryRegisterKeepsTheStandardValues) {
    edit(std::vector<std::string>(8, "Enter"));
    platform::Variables saved;
    platform::MemFile::restore((dir_ / "PALETTE.MEM").string(), saved);
    const double want[] = {0, 1, 2, 3, 4, 5, 20, 7};
    EXPECT_EQ(saved.names().size(), 8u);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(saved.get_number("MX_PAL" + std::to_string(r)), want[r]) << r;
    EXPECT_EQ(runtime_->keyboard().key_procedure(ui::key::kF3), "");  // F3 unbound once the input ends
}

TEST_F(PaletteEditorTest, ChangedRegistersAreSavedAndThePointerFollows) {
    std::string pointer_at_2;
    std::vector<std::string> editor{"Enter", "Down", "Down", "Enter"};
    key("F3");
    keys(editor);
    step([&](pc::Machine&) { pointer_at_2 = row_text(7, 75, 4) + "|" + row_text(8, 75, 4); });
    keys({"Up", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter"});
    key("Esc");
    color();
    EXPECT_EQ(pointer_at_2, "    |\x11\xCD\xCD\xCD");
    EXPECT_EQ(row_text(13, 75, 4), "    ");  // erased after the last register
    platform::Variables saved;
    platform::MemFile::restore((dir_ / "PALETTE.MEM").string(), saved);
    EXPECT_EQ(saved.get_number("MX_PAL1"), 3);  // the names on disk
    EXPECT_EQ(saved.get_number("MX_PAL2"), 1);
    EXPECT_EQ(hardware(1), 3);
    EXPECT_EQ(hardware(2), 1);
}

TEST_F(PaletteEditorTest, F3InsideTheEditorDoesNothingAndTheInputGoesOnWhereItWas) {
    std::string status_after_f3;
    key("Down");  // F3 in the second field
    key("F3");
    key("F3");
    step([&](pc::Machine&) { status_after_f3 = status_row(); });
    key("Esc");  // leaves the editor, not the input
    type("009");
    keys(std::vector<std::string>(7, "Enter"));
    answer("Y");
    color();
    EXPECT_NE(status_after_f3.find("Current Color #: 0"), std::string::npos) << status_after_f3;
    EXPECT_EQ(stored("STAND").str().substr(0, 4), "6+/1");
    EXPECT_EQ(stored("ENHAN").str().substr(0, 4), "1+/0");
}

}  // namespace
}  // namespace tessaro::utilities::testing
