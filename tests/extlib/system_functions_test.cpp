#include "extlib/system_functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library_fixture.h"
#include "support/temp_dir.h"

namespace tessaro::extlib {

void PrintTo(const TimeParts& t, std::ostream* os) { *os << t.hour << ':' << t.minute << ':' << t.second; }
void PrintTo(const DateParts& d, std::ostream* os) { *os << d.year << '-' << d.month << '-' << d.day; }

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

// Each part is two digits of its own and a real time: a lone digit with its separator, a
// blank or letters are no number, and nothing outside DOS's range is turned into another time.
TEST(ClockTexts, TimePartsAreTwoDigitsEachAndInRange) {
    const struct {
        const char* text;
        std::optional<TimeParts> parts;
    } cases[] = {
        {"12:30:00", TimeParts{12, 30, 0}},
        {"00:00:00", TimeParts{0, 0, 0}},
        {"23:59:59", TimeParts{23, 59, 59}},
        {"09.05.07", TimeParts{9, 5, 7}},
        {"1:30:00", std::nullopt},
        {"1:30:000", std::nullopt},  // typed over 09:05:00; pair by pair it was 20:10:00
        {" 1:30", std::nullopt},
        {" 1:30:00", std::nullopt},
        {"01:30", std::nullopt},
        {"01:30:  ", std::nullopt},
        {"25:00:00", std::nullopt},
        {"24:00:00", std::nullopt},
        {"12:60:00", std::nullopt},
        {"12:00:60", std::nullopt},
        {"ab:cd:ef", std::nullopt},
        {"1a:30:00", std::nullopt},
        {"-1:30:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(time_parts(c.text), c.parts) << '"' << c.text << '"';
}

TEST(ClockTexts, DatePartsAreTwoDigitsEachAndARealDay) {
    const struct {
        const char* text;
        std::optional<DateParts> parts;
    } cases[] = {
        {"12/19/89", DateParts{1989, 12, 19}},
        {"01/01/80", DateParts{1980, 1, 1}},
        {"12/31/49", DateParts{2049, 12, 31}},
        {"02/29/88", DateParts{1988, 2, 29}},  // a leap year
        {"02/29/00", DateParts{2000, 2, 29}},  // 2000 is one: divisible by 400
        {"02/28/89", DateParts{1989, 2, 28}},
        {"02/29/89", std::nullopt},
        {"02/30/88", std::nullopt},
        {"04/31/90", std::nullopt},
        {"13/01/89", std::nullopt},
        {"00/10/89", std::nullopt},
        {"10/00/89", std::nullopt},
        {"13/45/89", std::nullopt},
        {"12/31/79", std::nullopt},  // 1979: before DOS's first year
        {"01/01/50", std::nullopt},  // 1950
        {"1/19/89", std::nullopt},
        {" 1/19/89", std::nullopt},
        {"12/19/8", std::nullopt},
        {"ab/cd/ef", std::nullopt},
        {"12/1a/89", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(date_parts(c.text), c.parts) << '"' << c.text << '"';
}

TEST_F(SystemFunctions, AMalformedTimeOrDateLeavesTheClockAsItRuns) {
    ASSERT_TRUE(SETDATE(lib, "12/19/89"));
    ASSERT_TRUE(SETTIME(lib, "09:05:00"));
    for (const char* time : {"1:30:00", " 1:30", "ab:cd:ef", "12:60:00"}) {
        EXPECT_FALSE(SETTIME(lib, time)) << time;
        const auto now = machine().dos.now();
        EXPECT_EQ(now.hour, 9) << time;
        EXPECT_EQ(now.minute, 5) << time;
    }
    for (const char* date : {"1/19/89", "02/29/89", "ab/cd/ef"}) {
        EXPECT_FALSE(SETDATE(lib, date)) << date;
        const auto now = machine().dos.now();
        EXPECT_EQ(now.month, 12) << date;
        EXPECT_EQ(now.day, 19) << date;
        EXPECT_EQ(now.year, 1989) << date;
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
