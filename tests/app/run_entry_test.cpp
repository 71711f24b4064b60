// Running a menu entry: where PATH sends it, the password prompt, the swap call and the way
// back to the menu's own directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/run_entry.h"
#include "app_fixture.h"
#include "common/data_files.h"
#include "extlib/shared_variables.h"
#include "extlib/status_line.h"
#include "extlib/system_functions.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/variables.h"
#include "platform/tables/password_hash.h"
#include "platform/tables/work_areas.h"

namespace tessaro::app::testing {
namespace {

// Where each kind of PATH is split: a DOS path gives a two-character drive, blank when there is
// none, plus a blank-padded directory, while a path starting with a slash gives an empty drive and
// host set.
TEST(EntryPlace, DriveAndDirectoryFromPath) {
    struct Case {
        const char* path;
        const char* drive;
        const char* directory;  // without its blank padding
        bool host;
    };
    const Case cases[] = {
        {"C:\\DOS", "C:", "\\DOS", false},
        {"  \\UTIL", "  ", "\\UTIL", false},  // no drive: the directory on the current one
        {"D:", "D:", "", false},
        {"", "  ", "", false},
        {"/home/me/bin", "", "/home/me/bin", true},  // a host directory, taken whole
        {"/srv/old tools", "", "/srv/old tools", true},
    };
    for (const Case& c : cases) {
        const EntryPlace p = entry_place(c.path);
        EXPECT_EQ(p.drive, c.drive) << c.path;
        EXPECT_EQ(p.host, c.host) << c.path;
        // The padding is cut off a copy, so the table can hold bare names while the width check
        // below still sees the field as returned.
        std::string dir = p.directory;
        while (!dir.empty() && dir.back() == ' ') dir.pop_back();
        EXPECT_EQ(dir, c.directory) << c.path;
        if (!c.host) {
            // 36 is what remains of the 38 characters that count once the two of the drive are
            // taken off. A host directory has no fixed width, so it is exempt.
            EXPECT_EQ(p.directory.size(), 36u) << c.path;
        }
    }
}

TEST(EntryPlace, OnlyTheFirstThirtyEightCharactersCount) {
    // The drive and backslash are 3 characters and the 35 A's make 38, so X and Y are the 39th and
    // 40th and must be dropped. The directory left is the backslash plus 35 A's, 36 in all.
    const std::string path = "C:\\" + std::string(35, 'A') + "XY";  // 40 characters
    EXPECT_EQ(entry_place(path).directory, "\\" + std::string(35, 'A'));
}

class RunEntryTest : public AppTest {
protected:
    RunEntryTest() {
        common::CREAT_IT(shell_->rt);
        std::filesystem::create_directory(dir_ / "WORK");
        // Both directories are kept in DOS form, because that is what CURDIR is compared with; the
        // child's directory is compared as a host path instead.
        work_dos_ = machine_->dos.to_dos((dir_ / "WORK").string());
        home_dos_ = machine_->dos.to_dos(dir_.string());
    }

    // Adds an entry and leaves the program list open on it, as the menu's dispatch does.
    void open_entry(const std::string& path, const std::string& program, int memory,
                    const std::string& password) {
        platform::WorkAreas& t = shell_->rt.tables();
        t.use("ZEL01");
        // The new record becomes the current one, so the replacements below fill it and
        // run_menu_entry finds it there. The password is stored exactly as given, hashed or clear.
        t.append_blank();
        t.replace("NAME", platform::Value("Test entry"));
        t.replace("PATH", platform::Value(path));
        t.replace("PROGRAM", platform::Value(program));
        t.replace("MEMORY", platform::Value(memory));
        t.replace("PASSWORD", platform::Value(password));
    }

    std::string current_dir() { return extlib::CURDIR(shell_->lib); }

    std::string work_dos_, home_dos_;
};

TEST_F(RunEntryTest, ABlankPasswordRunsTheCommandInTheEntrysDirectory) {
    shell_->rt.variables().set(shared::kScreen, "w/b");
    // Clock and key status are switched on first, so that finding them off after the run shows the
    // run did it.
    extlib::CLOCK12(shell_->lib, 23, 1);
    extlib::KEYSTAT(shell_->lib, true);
    open_entry(work_dos_, "BASIC", 256, "");
    run_menu_entry(*shell_);

    // An assertion that stops the test, since indexing an empty list of children below would be
    // undefined.
    ASSERT_EQ(console_.children.size(), 1u);
    const pc::ChildRequest& child = console_.children[0];
    EXPECT_EQ(child.command_line.substr(0, 5), "BASIC");
    EXPECT_EQ(child.memory_kb, 256);
    // The child's directory is the entry's, yet the current directory afterwards is the menu's:
    // together they show the change and the way back.
    EXPECT_EQ(std::filesystem::path(child.host_directory), dir_ / "WORK");
    EXPECT_EQ(current_dir(), home_dos_);  // back where the menu was
    EXPECT_FALSE(shell_->rt.tables().used());
    EXPECT_FALSE(extlib::CLOCK12(shell_->lib));
    EXPECT_FALSE(extlib::KEYSTAT(shell_->lib));
    EXPECT_EQ(row_text(12, 24, 32), "Loading Program Please Wait.....");
    EXPECT_EQ(machine_->video.rows(), 25);
}

// An entry with no command opens the command processor, with the DOS window's prompt so the
// user knows how to come back; an entry with a command gets no additions.
TEST_F(RunEntryTest, ABlankCommandOpensTheCommandProcessorWithTheWayBack) {
    auto has = [](const pc::ChildRequest& r, const std::string& name, const std::string& value) {
        for (const auto& [n, v] : r.environment)
            if (n == name && v == value) return true;
        return false;
    };
    open_entry(work_dos_, "", 0, "");
    run_menu_entry(*shell_);
    // Run second in the same shell, so the empty environment checked below also shows that the
    // first child's additions do not carry over.
    open_entry(work_dos_, "TOOL", 0, "");
    run_menu_entry(*shell_);
    ASSERT_EQ(console_.children.size(), 2u);
    EXPECT_EQ(console_.children[0].command_line, "");
    EXPECT_TRUE(has(console_.children[0], "OVERLAYED", "Y"));
    // In a DOS prompt $_ starts a new line, $P gives the drive and path and $G the > sign, so the
    // reminder stands above the usual prompt.
    EXPECT_TRUE(has(console_.children[0], "PROMPT", "Type EXIT to return to Tessaro...$_$P$G"));
    EXPECT_TRUE(console_.children[1].environment.empty());
}

TEST_F(RunEntryTest, AHostPathIsEnteredWhole) {
    open_entry((dir_ / "WORK").string(), "LS", 0, "");
    run_menu_entry(*shell_);
    ASSERT_EQ(console_.children.size(), 1u);
    EXPECT_EQ(std::filesystem::path(console_.children[0].host_directory), dir_ / "WORK");
    EXPECT_EQ(current_dir(), home_dos_);
}

TEST_F(RunEntryTest, ADirectoryThatCannotBeEnteredRunsWhereTheMenuIs) {
    // Failing to enter the directory does not cancel the run: the program still starts, once, from
    // the menu's directory.
    open_entry("Q:\\NOWHERE", "TOOL", 0, "");
    run_menu_entry(*shell_);
    ASSERT_EQ(console_.children.size(), 1u);
    EXPECT_EQ(std::filesystem::path(console_.children[0].host_directory), dir_);
    EXPECT_EQ(current_dir(), home_dos_);
}

TEST_F(RunEntryTest, PasswordsOpenTheEntryOnlyWhenTheyMatch) {
    struct Case {
        const char* what;
        std::string stored;
        std::string typed;
        bool runs;
    };
    // The wrong texts are near misses: "secrets" has one letter too many and "OLD" is a mere
    // prefix of the stored entry. Lower case must match in both storage forms.
    const Case cases[] = {
        {"hashed, typed in lower case", platform::password_field_value("SECRET"), "secret", true},
        {"hashed, wrong text", platform::password_field_value("SECRET"), "secrets", false},
        {"hashed, nothing typed", platform::password_field_value("SECRET"), "", false},
        {"older clear entry", "OLDPASS", "oldpass", true},
        {"older clear entry, wrong", "OLDPASS", "OLD", false},
    };
    for (const Case& c : cases) {
        console_.children.clear();
        // Drops the Esc that a refused case leaves behind, which could otherwise answer the next
        // case's prompt.
        shell_->rt.keyboard().clear();
        open_entry(work_dos_, "TOOL", 0, c.stored);
        // With the cursor hidden beforehand, a visible one in the step below must come from the
        // prompt.
        shell_->rt.screen().cursor_off();  // as the menu's list window leaves it
        std::string seen;
        bool cursor_shown = false;
        type(c.typed);
        // Before Enter: what the field shows of the typed text, and the text cursor in it.
        step([&, n = c.typed.size()](pc::Machine& m) {
            // The field starts at column 43, so after "secret" columns 43 to 48 hold six asterisks
            // and the cursor stands at 49. With nothing typed the text is empty and the cursor is
            // at 43.
            seen = row_text(10, 43, int(n));
            cursor_shown = m.video.cursor_visible() && m.video.cursor_row() == 10 &&
                           m.video.cursor_col() == 43 + int(n);
        });
        key("Enter");
        if (!c.runs) key("x");  // ends the "Incorrect Password" message at once
        run_menu_entry(*shell_);
        EXPECT_EQ(console_.children.size(), c.runs ? 1u : 0u) << c.what;
        EXPECT_EQ(seen, std::string(c.typed.size(), '*')) << c.what;
        EXPECT_TRUE(cursor_shown) << c.what;
        if (!c.runs) {
            EXPECT_EQ(row_text(10, 28, 25), "Incorrect Password.......") << c.what;
            EXPECT_EQ(shell_->rt.keyboard().nextkey(), ui::key::kEsc) << c.what;  // the menu rebuilds
        }
        EXPECT_EQ(current_dir(), home_dos_) << c.what;
        // A leftover step would mean that the prompt or the message did not take the keys meant
        // for it.
        EXPECT_EQ(console_.remaining(), 0u) << c.what;
    }
}

}  // namespace
}  // namespace tessaro::app::testing
