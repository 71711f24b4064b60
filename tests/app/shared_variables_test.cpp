// The shared variables as a whole run leaves them: every line of the one list against what
// the run time holds at the title screen (start-up done) and at the exit question (after a
// menu pass), the provisional values on either display, and the settings files of an earlier
// run read under their names on disk and written back under the same names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "app_fixture.h"
#include "common/data_files.h"
#include "console/keymap.h"
#include "extlib/shared_variables.h"
#include "platform/lang/variables.h"
#include "platform/tables/mem_file.h"
#include "support/file_text.h"
#include "support/value_printing.h"

namespace tessaro::app::testing {
namespace {

using platform::Type;
using platform::Value;
using shared::Start;
using Snapshot = std::map<std::string, Value>;

Snapshot snapshot(const platform::Variables& vars) {
    Snapshot s;
    for (const std::string& name : vars.names()) s[name] = vars.get(name);
    return s;
}

// The names a line of the list stands for: one, or each of a family.
std::vector<std::string> names_of(const shared::Entry& e) {
    if (!e.family) return {std::string(e.name)};
    std::vector<std::string> names;
    for (int n = e.first; n <= e.last; ++n) names.push_back(std::string(e.name) + std::to_string(n));
    return names;
}

std::uint16_t key_word(const char* name) {
    auto event = console::key_from_name(name);
    return event ? console::key_word(*event).value_or(0) : 0;
}

class SharedVariablesTest : public AppTest {
protected:
    explicit SharedVariablesTest(pc::AdapterType adapter = pc::AdapterType::VGA)
        : AppTest(adapter) {}

    platform::Variables& vars() { return shell_->rt.variables(); }

    // A whole run: past the title screen (`at_title` taken while it waits for its key), into
    // the menu, Esc, and out through the exit question (`at_exit` taken while it asks).
    void run_through(Snapshot& at_title, Snapshot& at_exit) {
        console_.add_gate([this, &at_title](pc::Machine& m) {
            if (row_text(9, 34, 12) != "Version 1.00") return false;
            at_title = snapshot(vars());
            m.press_key(key_word("Enter"));
            return true;
        });
        key("Enter");
        key_when(7, -1, "Your Company Main Menu", "Esc");
        console_.add_gate([this, &at_exit, seen = 0](pc::Machine& m) mutable {
            if (row_text(11, 0, 80).find("Are you sure you want to exit?") == std::string::npos)
                return false;
            if (++seen < 4) return false;
            at_exit = snapshot(vars());
            m.press_key(key_word("Y"));
            return true;
        });
        ASSERT_EQ(ZEL_D(*shell_), 0);
        ASSERT_FALSE(at_title.empty());
        ASSERT_FALSE(at_exit.empty());
    }
};

TEST_F(SharedVariablesTest, EachStartsAsTheListSays) {
    Snapshot at_title, at_exit;
    run_through(at_title, at_exit);
    for (const shared::Entry& e : shared::kVariables) {
        for (const std::string& name : names_of(e)) {
            SCOPED_TRACE(name);
            const auto title = at_title.find(name);
            const auto exit = at_exit.find(name);
            const bool made_by_start_up = e.start == Start::kProvisional ||
                                          e.start == Start::kSettings ||
                                          e.start == Start::kFixed ||
                                          e.start == Start::kFileOrDefault;
            if (made_by_start_up) {
                ASSERT_NE(title, at_title.end());
                EXPECT_EQ(title->second.type(), e.type);
                // A colour display; nothing the menu pass or the exit does changes these.
                if (e.start == Start::kFixed) {
                    EXPECT_EQ(title->second, e.colour.value());
                }
            } else if (e.start == Start::kDeclared) {
                // Declared public: .F. until the first menu pass gives it its value.
                ASSERT_NE(title, at_title.end());
                EXPECT_EQ(title->second, Value(false));
            } else {
                // No settings file, no menu pass yet, no screen used.
                EXPECT_EQ(title, at_title.end());
            }

            if (e.start == Start::kFile || e.start == Start::kOnUse) {
                EXPECT_EQ(exit, at_exit.end());
            } else {
                ASSERT_NE(exit, at_exit.end());
                EXPECT_EQ(exit->second.type(), e.type);
            }
        }
    }
}

struct Display {
    const char* what;
    pc::AdapterType adapter;
    bool colour;
    friend void PrintTo(const Display& d, std::ostream* os) { *os << d.what; }
};

class ProvisionalValuesTest : public SharedVariablesTest,
                              public ::testing::WithParamInterface<Display> {
protected:
    ProvisionalValuesTest() : SharedVariablesTest(GetParam().adapter) {}
};

TEST_P(ProvisionalValuesTest, HoldUntilTheSettingsRecordIsRead) {
    // A settings table that cannot be opened stops start-up at the error screen, before the
    // record is read; the answer N leaves the system.
    common::CREAT_IT(shell_->rt);
    std::filesystem::remove(file("ZEL02.DBF"));
    std::filesystem::create_directory(file("ZEL02.DBF"));
    Snapshot first_wait;
    step([&](pc::Machine&) { first_wait = snapshot(vars()); });
    key("N");
    EXPECT_EQ(ZEL_D(*shell_), 1);
    ASSERT_FALSE(first_wait.empty());
    ASSERT_EQ(first_wait.count("MCOMPANY"), 0u) << "the settings record was read already";
    const struct {
        const char* name;
        Value colour, mono;
    } wanted[] = {
        {"SCREEN", Value("w/b"), Value("w/n")}, {"WINDOW", Value("w/r"), Value("w/n")},
        {"STATUS", Value("bg/r"), Value("w/n")}, {"VIEW", Value("b/w"), Value("b/w")},
        {"MBGCOLOR", Value("w/b"), Value("w/n")}, {"STRNG", Value(176), Value(176)},
        {"VMODE", Value(1), Value(1)},
    };
    for (const auto& w : wanted) {
        ASSERT_EQ(first_wait.count(w.name), 1u) << w.name;
        EXPECT_EQ(first_wait[w.name], GetParam().colour ? w.colour : w.mono) << w.name;
    }
    // And the list calls no other variable provisional.
    for (const shared::Entry& e : shared::kVariables) {
        if (e.start != Start::kProvisional) continue;
        EXPECT_TRUE(std::any_of(std::begin(wanted), std::end(wanted),
                                [&e](const auto& w) { return e.name == w.name; }))
            << e.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Displays, ProvisionalValuesTest,
                         ::testing::Values(Display{"colour", pc::AdapterType::VGA, true},
                                           Display{"monochrome", pc::AdapterType::MDA, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(SharedVariablesTest, SettingsFilesKeepTheirNamesOnDisk) {
    // The files as an earlier run left them, written under the names they have on disk.
    {
        platform::Variables earlier;
        earlier.set("O_EXT", true);
        platform::MemFile::save(file("USE_EXT.MEM").string(), earlier, "O_EXT");
        earlier.set("MX_1", 1);
        platform::MemFile::save(file("FONT.MEM").string(), earlier, "MX_1");
        for (int n = 0; n < 8; ++n) earlier.set("MX_PAL" + std::to_string(n), n == 3 ? 11 : n);
        platform::MemFile::save(file("PALETTE.MEM").string(), earlier, "MX_PAL*");
        const int geometry[][4] = {{6, 15, 14, 62}, {8, 4, 13, 36}, {7, 5, 12, 77}, {6, 12, 15, 61},
                                   {3, 5, 12, 72},  {4, 4, 21, 77}, {2, 3, 20, 76}};
        for (int n = 1; n <= 7; ++n) {
            const std::string s = std::to_string(n);
            earlier.set("MX_TR" + s, geometry[n - 1][0]);
            earlier.set("MX_TC" + s, geometry[n - 1][1]);
            earlier.set("MX_BR" + s, geometry[n - 1][2]);
            earlier.set("MX_BC" + s, geometry[n - 1][3]);
        }
        platform::MemFile::save(file("LOCATION.MEM").string(), earlier, "MX_*");
    }

    Snapshot at_title, at_exit;
    run_through(at_title, at_exit);
    // Read through the list's descriptors.
    EXPECT_TRUE(vars().get(shared::kOExt));
    EXPECT_EQ(vars().get(shared::kMx1), 1);
    EXPECT_EQ(vars().get(shared::kMxPal[3]), 11);
    EXPECT_EQ(vars().get(shared::kMxPal[7]), 7);
    EXPECT_EQ(vars().get(shared::kMxTr[2]), 8);
    EXPECT_EQ(vars().get(shared::kMxBc[2]), 36);

    // The exit wrote LOCATION.MEM again: the same names, the palette's with them.
    const auto written =
        platform::MemFile::decode(test_support::slurp(file("LOCATION.MEM")));
    std::vector<std::string> names;
    for (const platform::MemEntry& e : written) names.push_back(e.name);
    std::vector<std::string> wanted{"MX_1"};
    for (int n = 0; n < 8; ++n) wanted.push_back("MX_PAL" + std::to_string(n));
    for (int n = 1; n <= 7; ++n)
        for (const char* side : {"MX_TR", "MX_TC", "MX_BR", "MX_BC"})
            wanted.push_back(side + std::to_string(n));
    std::sort(names.begin(), names.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names, wanted);
}

}  // namespace
}  // namespace tessaro::app::testing
