// The main menu end to end through the headless back end: its colours on every adapter, the
// window geometry kept across starts, and running entries (with and without a password).
// The first start, the exit query, the legend, 43 rows and a refused password are cases in
// tests/e2e/cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/data_file_bytes.h"
#include "e2e/harness.h"
#include "support/file_text.h"

namespace tessaro::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::write_file;

std::string expect_line(int row, int col, const std::string& text) {
    return "expect " + std::to_string(row) + " " + std::to_string(col) + " \"" + text + "\"\n";
}

// Past the title screen: a key, and a second one that ends the 3-second wait.
const std::string kPastTitle = "key Enter Enter\n";
const std::string kMenuShown = expect_line(7, 16, "          Your Company Main Menu") +
                               expect_line(8, 16, "Quorvik Version 4.0") +
                               expect_line(9, 16, "BASIC");

// Leaves through the exit query, giving each step time to settle.
const std::string kLeave = "key Esc\ntick 3\nkey Y\ntick 3\n" + expect_line(0, 0, "never");

// --- the tests ------------------------------------------------------------------------------

TEST(MainMenu, EveryAdapterShowsTheMenuInItsOwnSettings) {
    struct Case {
        const char* adapter;
        const char* background;  // the attribute of the pattern: BGCOLOR of the settings record
    };
    const Case cases[] = {{"mda", "70"}, {"cga", "1A"}, {"ega", "1A"}, {"vga", "1A"}};
    for (const Case& c : cases) {
        RunOptions o;
        o.environment["TESSARO_ADAPTER"] = c.adapter;
        const RunResult r = run_script(kPastTitle + kMenuShown + "tick 3\nattrs 20\n", o);
        EXPECT_EQ(r.status, 0) << c.adapter << ": " << r.err;
        EXPECT_EQ(r.out.substr(0, 2), c.background) << c.adapter << ": " << r.out;
    }
}

TEST(MainMenu, TheMovedWindowIsWhereTheNextStartShowsIt) {
    RunPlace dir;
    const RunResult first = dir.run(kPastTitle +
                                    "key ScrollLock\nkey Down Down Right\nkey ScrollLock\n"
                                    "tick 3\n" + expect_line(8, 16, "\u2552") + kLeave);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(fs::exists(dir.directory() / "LOCATION.MEM"));
    // It holds the 28 geometry slots and MX_1, nothing else (no palette file was in use).
    std::vector<std::string> names =
        mem_names(slurp(dir.directory() / "LOCATION.MEM")).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    std::vector<std::string> wanted{"MX_1"};
    for (int n = 1; n <= 7; ++n)
        for (const char* slot : {"MX_TR", "MX_TC", "MX_BR", "MX_BC"})
            wanted.push_back(slot + std::to_string(n));
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names, wanted);
    const RunResult second = dir.run(kPastTitle + expect_line(8, 16, "\u2552") +
                                     expect_line(9, 17, "          Your Company Main Menu") +
                                     kLeave);
    EXPECT_EQ(second.status, 0) << second.err;
}

TEST(MainMenu, RunningAnEntryLogsItsCommandDirectoryAndMemory) {
    RunPlace dir;
    fs::create_directory(dir.directory() / "tools");
    std::string tools = "C:" + (dir.directory() / "tools").string();
    for (char& c : tools) c = c == '/' ? '\\' : c;
    write_file(dir.directory() / "ZEL01.DBF",
               dbf_bytes(program_list_fields(), {{"Echo", tools, "echo hello", "256", ""},
                                                {"Locked", tools, "echo secret", "0", "SECRET"}}));
    const std::string script =
        kPastTitle + expect_line(8, 16, "Echo") + "key Enter\ntick 3\n" +
        expect_line(8, 16, "Echo") +  // the menu is back
        "click 9 20\ntick 3\n" +  // a click on a line chooses it
        expect_line(10, 17, "Enter program Password: ") +
        "type \"secret\"\nkey Enter\ntick 3\n" + expect_line(9, 16, "Locked") + kLeave;
    RunOptions logged;
    logged.child_log = true;
    const RunResult r = dir.run(script, logged);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<ChildRecord> runs;
    ASSERT_TRUE(parse_child_log(r.child_log, runs)) << r.child_log;
    ASSERT_EQ(runs.size(), 2u) << r.child_log;
    EXPECT_EQ(runs[0].command.substr(0, 10), "echo hello");
    EXPECT_EQ(fs::path(runs[0].host_directory), dir.directory() / "tools");
    EXPECT_EQ(runs[0].memory, 256);
    EXPECT_EQ(runs[0].output, "hello\n");
    EXPECT_EQ(runs[1].command.substr(0, 11), "echo secret");
}

}  // namespace
}  // namespace tessaro::e2e
