#include "extlib/system_functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library_fixture.h"
#include "support/temp_dir.h"

namespace tessaro::extlib {
namespace {

namespace fs = std::filesystem;

class SystemFunctions : public ::testing::Test {
protected:
    SystemFunctions() {
        fs::create_directories(root / "VRN4");
        lib.start();
        machine().dos.set_current_drive('C');
        machine().dos.change_directory("\\");
    }
    pc::Machine& machine() { return *rig.machine; }
    test_support::TempDir root{"tessaro-system"};
    testing::LibraryRig rig{pc::AdapterType::VGA, pc::DriveMap{{'C', root.string()}}};
    Library& lib = rig.lib;
};

TEST_F(SystemFunctions, DateAndTimeGoThroughDosRules) {
    EXPECT_TRUE(SETDATE(lib, "12/31/89"));
    auto now = machine().dos.now();
    EXPECT_EQ(now.year, 1989);
    EXPECT_EQ(now.month, 12);
    EXPECT_EQ(now.day, 31);
    EXPECT_FALSE(SETDATE(lib, "13/01/89"));
    EXPECT_EQ(machine().dos.now().month, 12);
    EXPECT_TRUE(SETTIME(lib, "23:59:30"));
    now = machine().dos.now();
    EXPECT_EQ(now.hour, 23);
    EXPECT_EQ(now.minute, 59);
    EXPECT_EQ(now.second, 30);
    EXPECT_FALSE(SETTIME(lib, "25:00:00"));
}

// Two year digits mean the years 1950 to 2049, as in every date the run time reads; DOS then
// refuses what it cannot keep (before 1980), and the date stays as it was.
TEST_F(SystemFunctions, TwoDigitYearsFollowTheRunTimesCenturyRule) {
    const struct {
        const char* date;
        int year;  // 0: refused
    } cases[] = {{"01/01/80", 1980}, {"12/31/99", 1999}, {"01/01/00", 2000}, {"06/14/25", 2025},
                 {"12/20/26", 2026}, {"12/31/49", 2049}, {"01/01/50", 0},    {"12/31/79", 0}};
    for (const auto& c : cases) {
        const int before = machine().dos.now().year;
        EXPECT_EQ(SETDATE(lib, c.date), c.year != 0) << c.date;
        EXPECT_EQ(machine().dos.now().year, c.year != 0 ? c.year : before) << c.date;
    }
}

TEST_F(SystemFunctions, DrivesAndDirectories) {
    EXPECT_EQ(CURDRIVE(lib), "C:");
    EXPECT_EQ(CURDIR(lib), "C:\\");
    EXPECT_TRUE(CHDIR(lib, "\\VRN4     "));
    EXPECT_EQ(CURDIR(lib), "C:\\VRN4");
    EXPECT_EQ(CURDIR(lib, std::string_view("  c")), "C:\\VRN4");
    EXPECT_EQ(CURDIR(lib, std::string_view("Q")), "");
    EXPECT_FALSE(CHDIR(lib, "\\NOSUCH"));
    EXPECT_EQ(CURDIR(lib), "C:\\VRN4");
    SETDRIVE(lib, "1");
    EXPECT_EQ(CURDRIVE(lib), "C:");
    SETDRIVE(lib, " c");
    EXPECT_EQ(CURDRIVE(lib), "C:");
    EXPECT_TRUE(ISDRIVE(lib, std::string_view("C:")));
    EXPECT_FALSE(ISDRIVE(lib, std::string_view("B:")));
}

TEST_F(SystemFunctions, DiskFiguresOfMappedAndUnmappedDrives) {
    EXPECT_GT(DISKSIZE(lib), 0);
    EXPECT_GE(DISKSPACE(lib), 0);
    EXPECT_LE(DISKSPACE(lib), DISKSIZE(lib));
    // Drive 3 is C:. The free space moves while other programs write between the two readings.
    EXPECT_NEAR(DISKSPACE(lib, NumArg(3)), DISKSPACE(lib, std::string_view("c")), 256.0 * (1 << 20));
    EXPECT_EQ(DISKSIZE(lib, std::string_view("Q")), -1);
    EXPECT_EQ(DISKSPACE(lib, std::string_view("Q")), -1);
    EXPECT_EQ(DISKSPACE(lib, NumArg(17)), -1);
}

TEST_F(SystemFunctions, SoundsAreLoggedAndTheirLengthsWaitedOnThePcClock) {
    const auto before = machine().clock.now();
    SOUND(lib, 100, 10, 3, 50);
    SOUND(lib, 10, 1);
    auto log = machine().speaker.take_log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].frequency, 100);
    EXPECT_EQ(log[1].frequency, 150);
    EXPECT_EQ(log[2].frequency, 200);
    EXPECT_EQ(log[3].frequency, 20);
    EXPECT_GE(machine().clock.now() - before, 31 * kSoundUnitMicros);
    const auto t0 = machine().timer.ticks();
    TONE(lib, 440, 3);
    EXPECT_GE(machine().timer.ticks() - t0, 3u);
    EXPECT_EQ(machine().speaker.take_log().at(0).frequency, 440);
}

TEST_F(SystemFunctions, MachineFigures) {
    EXPECT_GT(DOSMEM(lib), 0);
    EXPECT_GT(FRE(lib), 0);
    EXPECT_EQ(EXPMEM(lib), 0);
    EXPECT_EQ(CPUTYPE(lib), 80386);
    EXPECT_DOUBLE_EQ(DOSVERS(lib), machine().dos.version_major() + machine().dos.version_minor() / 100.0);
    EXPECT_EQ(EGAMEM(lib), 256);
    EXPECT_FALSE(ISCOM(lib, 0));
    EXPECT_FALSE(ISCOM(lib, 5));
}

}  // namespace
}  // namespace tessaro::extlib
