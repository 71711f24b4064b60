// Several copies of the system on one directory, as a program list shared by several people
// is used (several terminals, a network file system): both copies add an entry through the
// first-run form while the other runs, and each list keeps both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/data_file_bytes.h"
#include "e2e/live_run.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::write_file;

// The first-run form, answered: description, then Enter through path, program, memory and
// password.
std::string add_entry(const std::string& description) {
    return "key x\ntype \"" + description + "\"\nkey Enter Enter Enter Enter Enter\n";
}

const std::string kPastTitle = "key Enter Enter\n";
const std::string kLeave = "key Esc\ntick 3\nkey Y\ntick 3\n";

std::vector<std::string> names_in(const fs::path& table) {
    const TableRecords t = read_dbf(slurp(table));
    std::vector<std::string> names;
    for (const auto& r : t.records) names.push_back(r[0].substr(0, r[0].find_last_not_of(' ') + 1));
    return names;
}

TEST(Copies, TwoCopiesOnOneDirectoryBothAddAnEntry) {
    test_support::TempDir dir("tessaro-copies");
    write_file(dir / "ZEL01.DBF", dbf_bytes(program_list_fields(), {}));  // an empty list

    LiveRun first(dir.string());
    first.send(kPastTitle);
    const std::string waiting = first.screen_with("No Menu Options installed");
    ASSERT_NE(waiting.find("No Menu Options installed"), std::string::npos) << waiting;

    // A second copy starts while the first one waits in its form with the list open.
    LiveRun second(dir.string());
    second.send(kPastTitle);
    const std::string form = second.screen_with("No Menu Options installed");
    ASSERT_NE(form.find("No Menu Options installed"), std::string::npos) << form;
    second.send(add_entry("Second copy's entry"));
    const std::string second_menu = second.screen_with("Second copy's entry");
    EXPECT_NE(screen_row(second_menu, 8).find("Second copy's entry"), std::string::npos) << second_menu;

    // The first copy adds its own entry after the other one's, and its menu shows both.
    first.send(add_entry("First copy's entry"));
    const std::string first_menu = first.screen_with("First copy's entry");
    EXPECT_NE(screen_row(first_menu, 8).find("Second copy's entry"), std::string::npos) << first_menu;
    EXPECT_NE(screen_row(first_menu, 9).find("First copy's entry"), std::string::npos) << first_menu;

    // The second copy sees the first one's entry when its menu is built again (the exit
    // question answered No rebuilds it).
    second.send("key Esc\ntick 3\nkey N\n");
    const std::string rebuilt = second.screen_with("First copy's entry");
    EXPECT_NE(screen_row(rebuilt, 9).find("First copy's entry"), std::string::npos) << rebuilt;

    first.send(kLeave);
    second.send(kLeave);
    EXPECT_EQ(first.finish(), 0) << first.err();
    EXPECT_EQ(second.finish(), 0) << second.err();
    EXPECT_EQ(first.err() + second.err(), "");
    EXPECT_EQ(names_in(dir / "ZEL01.DBF"),
              (std::vector<std::string>{"Second copy's entry", "First copy's entry"}));
}

}  // namespace
}  // namespace tessaro::e2e
