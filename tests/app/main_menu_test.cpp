// Passes of the main menu in process: rebuild requests from the openers, keys that have no
// screen yet, the first-run form for an empty list, the palette file and the exit question.
#include <gtest/gtest.h>

#include <string>

#include "app/main_menu.h"
#include "app/start_up.h"
#include "app_fixture.h"
#include "extlib/shared_variables.h"
#include "platform/io/keyboard.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"
#include "platform/tables/mem_file.h"
#include "platform/tables/work_areas.h"

namespace tessaro::app::testing {
namespace {

const std::string kQuestion = "Are you sure you want to exit?";

class MainMenuTest : public AppTest {
protected:
    void start() {
        keys({"Enter", "Enter"});
        ASSERT_TRUE(menu_prologue(*shell_));
    }
    platform::Variables& vars() { return shell_->rt.variables(); }
    platform::Keyboard& keyboard() { return shell_->rt.keyboard(); }
    void empty_program_list() {
        platform::WorkAreas& t = shell_->rt.tables();
        t.use("ZEL01");
        t.zap();
        t.close();
    }
    void define(const char* name, std::function<void()> body) {
        shell_->rt.procedures().define(name, [body](std::span<const platform::Value>) {
            body();
            return platform::Value(true);
        });
    }
};

TEST_F(MainMenuTest, AnOpenersEscRebuildsWithoutTheExitQuestion) {
    write_topic_manual({"HELP", "MAIN MENU"});  // the menu's topic is not the first record here
    start();
    bool bound_while_browsing = false;
    define("F8_KEY", [&] {
        bound_while_browsing = keyboard().bound(ui::key::kF8);
        vars().set(shared::kReturning, true);
        keyboard().stuff_code(ui::key::kEsc);
    });
    key("F8");
    // Had the exit question come, it would wait for an answer the steps do not give.
    EXPECT_EQ(menu_pass(*shell_), PassEnd::Rebuild);
    EXPECT_TRUE(bound_while_browsing);
    EXPECT_FALSE(vars().get(shared::kReturning));
    EXPECT_FALSE(keyboard().bound(ui::key::kF8));  // bound only while the browser runs
    EXPECT_EQ(help_record(vars().get_number("HELPST")), "MAIN MENU");
    EXPECT_EQ(vars().get(shared::kMouLoop), 1);
    EXPECT_EQ(row_text(8, 16, 19), "Quorvik Version 4.0");
}

TEST_F(MainMenuTest, KeysTheMenuDoesNotUseDoNothingAndEscAsks) {
    start();
    keys({"F3", "F5"});  // keys the menu has nothing for
    nothing(3);
    key("Esc");
    key_when(11, -1, kQuestion, "N");
    EXPECT_EQ(menu_pass(*shell_), PassEnd::Rebuild);
    EXPECT_EQ(keyboard().nextkey(), ui::key::kEsc);  // left for the next pass to discard
    for (int k : {ui::key::kF2, ui::key::kF8, ui::key::kF9, ui::key::kF10})
        EXPECT_FALSE(keyboard().bound(k)) << k;

    nothing(3);
    key("Esc");
    key_when(11, -1, kQuestion, "Y");
    EXPECT_EQ(menu_pass(*shell_), PassEnd::Exit);
}

TEST_F(MainMenuTest, AnEmptyListShowsTheFirstRunFormUntilAnEntryExists) {
    start();
    empty_program_list();
    key_when(11, 12, "No Menu Options installed", "x");
    key_when(11, 8, "Description:", "F");
    type("irst entry");
    keys({"Enter", "Enter", "Enter", "Enter", "Enter"});  // path, program, memory, password
    EXPECT_EQ(menu_pass(*shell_), PassEnd::Rebuild);

    key_when(8, 16, "First entry", "Esc");
    key_when(11, -1, kQuestion, "N");
    EXPECT_EQ(menu_pass(*shell_), PassEnd::Rebuild);
    EXPECT_EQ(row_text(8, 16, 11), "First entry");
}

// Records marked deleted (by another tool) are not entries: Enter must not run one.
TEST_F(MainMenuTest, AListOfDeletedRecordsIsEmpty) {
    start();
    platform::WorkAreas& t = shell_->rt.tables();
    t.use("ZEL01");
    for (t.go_top(); !t.eof(); t.skip(1)) t.delete_record();
    t.close();
    key_when(11, 12, "No Menu Options installed", "x");
    key_when(11, 8, "Description:", "Esc");
    key_when(11, -1, kQuestion, "Y");
    EXPECT_EQ(menu_pass(*shell_), PassEnd::Exit);
    EXPECT_TRUE(console_.children.empty());
}

TEST_F(MainMenuTest, EnterOnTheBlankLineBelowTheLastEntryRunsNothing) {
    start();
    keys({"End", "Enter"});
    EXPECT_EQ(menu_pass(*shell_), PassEnd::Rebuild);
    EXPECT_TRUE(console_.children.empty());
}

// A window that cannot open reads no key; the Enter that ended the title is not a choice.
TEST_F(MainMenuTest, ARefusedWindowRunsNothingAndIsPutBack) {
    start();
    vars().set(shared::kMxTr[1], 30);  // below the last row
    vars().set(shared::kMxBr[1], 38);
    shell_->rt.keyboard().set_lastkey(ui::key::kEnter);
    EXPECT_EQ(menu_pass(*shell_), PassEnd::Rebuild);
    EXPECT_TRUE(console_.children.empty());
    EXPECT_EQ(vars().get(shared::kMxTr[1]), 6);
    EXPECT_EQ(vars().get(shared::kMxBr[1]), 14);
}

TEST_F(MainMenuTest, EscInTheFirstRunFormAsksToExit) {
    start();
    empty_program_list();
    key_when(11, 12, "No Menu Options installed", "x");
    key_when(11, 8, "Description:", "Esc");
    key_when(11, -1, kQuestion, "Y");
    EXPECT_EQ(menu_pass(*shell_), PassEnd::Exit);
}

TEST_F(MainMenuTest, ThePaletteFileIsAppliedOnEveryPass) {
    start();
    platform::Variables saved;
    for (int i = 0; i < 8; ++i) saved.set("MX_PAL" + std::to_string(i), i == 1 ? 9 : i);
    platform::MemFile::save(file("PALETTE.MEM").string(), saved, "MX_PAL*");
    build_menu_screen(*shell_);
    EXPECT_EQ(machine_->video.palette_register(1), 9);
    EXPECT_EQ(machine_->video.palette_register(2), 2);
}

// A value that is no palette value leaves the colour as the adapter shows it; the others in
// the file are applied all the same.
TEST_F(MainMenuTest, PaletteValuesOutOfRangeLeaveTheirColoursAlone) {
    start();
    const std::uint8_t standard = machine_->video.palette_register(1);
    for (const double v : {1e300, -1e300, -2147483649.0, 2147483648.0, 64.0, -1.0, 43.7e3}) {
        SCOPED_TRACE(v);
        platform::Variables saved;
        for (int i = 0; i < 8; ++i) saved.set("MX_PAL" + std::to_string(i), i == 1 ? v : 9.0);
        platform::MemFile::save(file("PALETTE.MEM").string(), saved, "MX_PAL*");
        build_menu_screen(*shell_);
        EXPECT_EQ(machine_->video.palette_register(1), standard);
        EXPECT_EQ(machine_->video.palette_register(2), 9);
    }
    platform::Variables saved;
    for (int i = 0; i < 8; ++i) saved.set("MX_PAL" + std::to_string(i), 43.7);
    platform::MemFile::save(file("PALETTE.MEM").string(), saved, "MX_PAL*");
    build_menu_screen(*shell_);
    EXPECT_EQ(machine_->video.palette_register(1), 43);
}

TEST_F(MainMenuTest, ARefusedWindowGetsItsDefaultPlaceBack) {
    start();
    vars().set(shared::kMxTr[1], 30);  // below a 25-row screen
    vars().set(shared::kMxBr[1], 40);
    nothing(3);
    key("x");  // the "Invalid Key..." flash ends on a key
    EXPECT_EQ(menu_pass(*shell_), PassEnd::Rebuild);
    EXPECT_EQ(vars().get(shared::kMxTr[1]), 6);
    EXPECT_EQ(vars().get(shared::kMxBr[1]), 14);
}

}  // namespace
}  // namespace tessaro::app::testing
