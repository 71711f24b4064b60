// The small utilities: what each stores and where, what DOS refuses, what the memory report
// shows, and a settings table that cannot take a setting.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "extlib/keyboard_functions.h"
#include "extlib/shared_variables.h"
#include "pc/machine.h"
#include "platform/commands/overlay.h"
#include "platform/io/keyboard.h"
#include "platform/lang/variables.h"
#include "platform/tables/mem_file.h"
#include "platform/tables/work_areas.h"
#include "utilities/small_utilities.h"
#include "utilities_fixture.h"

namespace tessaro::utilities::testing {
namespace {

namespace fs = std::filesystem;

// The tests queue keys and steps and then open one window, which uses them up as it waits. A
// setting lives in two places, the table ZEL02 on disk and the shared variables, and the tests
// check both so that they cannot drift apart. The settings in force at the start are pattern 176
// and a delay of 5 minutes.
class SmallUtilitiesTest : public UtilitiesTest {
protected:
    pc::CivilTime now() const { return machine_->clock.civil(); }
    // Types a delay into the saver's field (its old value cleared first) and ends with Enter.
    void delay(const std::string& minutes) {
        key("Ctrl-Y");
        type(minutes);
        key("Enter");
    }
    // A background and a delay that widens its field, both refused with faults of `kind`
    // while the settings table and the settings in force stay as they were.
    void expect_both_refused(platform::ErrorKind kind) {
        record_faults();
        // Taken as raw bytes, because a damaged table could not be compared field by field.
        const std::string before = bytes("ZEL02.DBF");
        key("7");
        background_window(*tk_);
        // The two windows write in different ways: the pattern replaces a value in the record,
        // while 25 does not fit the delay's field and needs a changed table structure. Each has to
        // fail without leaving a trace.
        delay("25");
        saver_delay_window(*tk_);
        ASSERT_EQ(faults.size(), 2u);
        EXPECT_EQ(faults[0].kind, kind) << faults[0].describe();
        EXPECT_EQ(faults[1].kind, kind) << faults[1].describe();
        EXPECT_EQ(bytes("ZEL02.DBF"), before);
        // The variables still hold the old values too, so the program does not run with a setting
        // that was never stored.
        EXPECT_EQ(vars().get(shared::kStrng), 176);
        EXPECT_EQ(vars().get(shared::kMsaver), 5);
        EXPECT_TRUE(program_list_intact());
    }
};

TEST_F(SmallUtilitiesTest, BackgroundStoresThePatternOfTheItem) {
    const struct {
        const char* key;
        // The item's position says nothing about its code, so each pair is listed. The cases run
        // on the same table, each replacing the pattern of the one before.
        int code;
    } cases[] = {{"1", 176}, {"2", 177}, {"3", 178}, {"4", 240}, {"5", 186}, {"6", 219}, {"7", 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        key(c.key);
        background_window(*tk_);
        EXPECT_EQ(stored("BGROUND").num(), c.code);
        EXPECT_EQ(vars().get(shared::kStrng), c.code);
        EXPECT_TRUE(program_list_intact());
    }
}

TEST_F(SmallUtilitiesTest, BackgroundExitOrEscChangesNothing) {
    // Item 8 is the way out of the menu and has to act just like Esc.
    for (const char* k : {"8", "Esc"}) {
        SCOPED_TRACE(k);
        const std::string before = bytes("ZEL02.DBF");
        key(k);
        background_window(*tk_);
        EXPECT_EQ(bytes("ZEL02.DBF"), before);
        EXPECT_EQ(vars().get(shared::kStrng), 176);
        EXPECT_TRUE(program_list_intact());
    }
}

TEST_F(SmallUtilitiesTest, SaverDelayIsStoredKeptAndArmed) {
    std::string field;
    // Queued before the delay's keys, so it sees the field as the window opened it.
    step([&](pc::Machine&) { field = row_text(11, 66, 3); });
    delay("2");
    saver_delay_window(*tk_);
    EXPECT_EQ(field, "  5");  // starts with the delay in force
    EXPECT_EQ(stored("SAVER").num(), 2);
    EXPECT_EQ(vars().get(shared::kMsaver), 2);
    // The timer counts clock ticks, 1080 to the minute, so two minutes are 2160.
    EXPECT_EQ(lib_->timer.timeout, 2u * 1080u);
    EXPECT_EQ(lib_->timer.expression, "SCRNSAV()");
    // XSAVER must not stay among the variables once the window has closed.
    EXPECT_FALSE(vars().exists("XSAVER"));
    EXPECT_TRUE(program_list_intact());
}

TEST_F(SmallUtilitiesTest, ADelayOfTwoDigitsWidensTheFieldAndKeepsEverythingElse) {
    delay("25");
    saver_delay_window(*tk_);
    EXPECT_EQ(stored("SAVER").num(), 25);
    EXPECT_EQ(vars().get(shared::kMsaver), 25);
    {
        // Opened from disk in a block of its own, so that the table is closed again before
        // stored() and the second delay need it.
        auto table = platform::DbfTable::open((dir_ / "ZEL02.DBF").string(), "ZEL02.DBF", true);
        EXPECT_EQ(table->record_count(), 1u);
        EXPECT_EQ(table->fields()[9].name, "SAVER");
        EXPECT_EQ(table->fields()[9].length, 3);
    }
    // Widening a field moves the ones behind it in the record, so a few other settings are read
    // back to see that they came through whole.
    EXPECT_EQ(stored("BGROUND").num(), 176);
    EXPECT_EQ(stored("STAND").str().substr(0, 4), "6+/1");
    EXPECT_EQ(stored("COMPANY").str(), "          Your Company Main Menu        ");
    // A one-digit delay afterwards goes into the wider field as it is.
    delay("3");
    saver_delay_window(*tk_);
    EXPECT_EQ(stored("SAVER").num(), 3);
    EXPECT_TRUE(program_list_intact());
}

TEST_F(SmallUtilitiesTest, ADelayOfZeroCannotBeLeftWithEnter) {
    std::string still_asking;
    key("Ctrl-Y");
    key("Enter");  // refused: the field holds 0
    // The label is still on the screen after the Enter, so the window has not closed and goes on
    // to take the 7.
    step([&](pc::Machine&) { still_asking = row_text(11, 16, 8); });
    type("7");
    key("Enter");
    saver_delay_window(*tk_);
    EXPECT_EQ(still_asking, "Minutes ");
    EXPECT_EQ(stored("SAVER").num(), 7);
}

TEST_F(SmallUtilitiesTest, EscInTheDelayStoresTheDelayItStartedWith) {
    // The 9 is typed but never confirmed, and Esc throws it away: 5 is what gets stored.
    type("9");
    key("Esc");
    saver_delay_window(*tk_);
    EXPECT_EQ(stored("SAVER").num(), 5);
    EXPECT_EQ(vars().get(shared::kMsaver), 5);
}

TEST_F(SmallUtilitiesTest, TimeAndDateWhatDosRefusesLeavesTheClockRunning) {
    const std::string kTimeRefused = "  Time not set: give hh:mm:ss, 24 hours";
    const std::string kDateRefused = "  Date not set: give mm/dd/yy          ";
    // The line of the part that was accepted stays blank, across the 39 columns that are read.
    const std::string kNothing(39, ' ');
    const struct {
        const char* time;
        const char* date;
        int hour, minute, year, month, day;
        std::string time_says, date_says;  // what the window says until a key; both empty: nothing
    } cases[] = {
        {"10:30:00", "13/45/89", 10, 30, 1989, 12, 19, kNothing, kDateRefused},  // date refused
        {"25:00:00", "12/31/89", 9, 5, 1989, 12, 31, kTimeRefused, kNothing},    // time refused
        {"11:15:20", "02/29/24", 11, 15, 2024, 2, 29, "", ""},  // two digits below 80: this century
        {"11:15:20", "02/29/23", 11, 15, 1989, 12, 19, kNothing, kDateRefused},  // no such day
        {"1:30:00", "12/19/89", 9, 5, 1989, 12, 19, kTimeRefused, kNothing},     // one digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time + std::string(" ") + c.date);
        // Every case starts from the same moment, or a refused part would show what the case
        // before had set.
        machine_->clock.set_now(pc::from_civil(1989, 12, 19, 9, 5, 0));
        key("Ctrl-Y");
        type(c.time);
        key("Enter");
        key("Ctrl-Y");
        type(c.date);
        key("Enter");
        std::string said;
        // The window waits for a key only when it has something to say. After two accepted entries
        // a Space queued here would be left over.
        if (!c.time_says.empty()) {
            step([&](pc::Machine&) { said = row_text(11, 21, 39) + "|" + row_text(12, 21, 39); });
            key("Space");
        }
        time_and_date_window(*tk_);
        EXPECT_EQ(said, c.time_says.empty() ? "" : c.time_says + "|" + c.date_says);
        const pc::CivilTime t = now();
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.year, c.year);
        EXPECT_EQ(t.month, c.month);
        EXPECT_EQ(t.day, c.day);
    }
}

TEST_F(SmallUtilitiesTest, EscSetsTheClockBackToTheTimeTheWindowShowed) {
    std::string shown;
    step([&](pc::Machine&) {
        shown = row_text(11, 44, 8) + " " + row_text(12, 44, 8);
        // The clock takes microseconds: 40,000,000 are 40 seconds.
        time_->advance(40'000'000);  // the user looks at it for 40 seconds
    });
    key("Esc");
    time_and_date_window(*tk_);
    EXPECT_EQ(shown, "09:05:00 12/19/89");
    const pc::CivilTime t = now();
    // 32700 seconds, the time shown when the window opened. Without the setting back it would be
    // 32740.
    EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 9 * 3600 + 5 * 60);
    EXPECT_EQ(t.day, 19);
}

TEST_F(SmallUtilitiesTest, SettingTheClockIsNotInactivity) {
    lib_->timer = {};
    // The saver is due after two minutes without a key.
    extlib::TIMEOUT(*lib_, 2 * 1080, "SCRNSAV()", true);
    key("Ctrl-Y");
    // The clock jumps from 09:05 to 18:00, almost nine hours. Read as idle time, that would be far
    // beyond the delay and would start the saver at the next wait.
    type("18:00:00");
    key("Enter");
    key("Enter");
    time_and_date_window(*tk_);
    // Starts as true, so the test also fails if the step is never reached.
    bool blank = true;
    nothing(5);
    step([&](pc::Machine&) { blank = row_text(11, 27, 16) != "Enter new time: "; });
    key("a");
    // The key arrives at this wait; a running saver would have used it up to end itself.
    EXPECT_EQ(runtime_->keyboard().inkey(0), 'a');
    EXPECT_FALSE(blank);
}

TEST_F(SmallUtilitiesTest, MemoryReportShowsNineFiguresThatFitTheWindow) {
    std::vector<std::string> labels, figures;
    std::string right_frame;
    step([&](pc::Machine&) {
        for (int row = 8; row <= 16; ++row) {
            labels.push_back(row_text(row, 25, 22));
            figures.push_back(row_text(row, 49, 11));
            // Column 60 comes right after the 11 columns of the figure, so a figure too wide for
            // its place would overwrite the frame here.
            right_frame += row_text(row, 60, 1);
        }
    });
    key("x");
    memory_report(*tk_);
    const std::vector<std::string> want{
        "DOS Memory Installed :", "Memory Used          :", "DOS Memory Available :",
        "DOS Version          :", "Expanded Memory      :", "Extended Memory      :",
        "EGA/VGA Memory       :", "CPU Type             :", "Coprocessor          :"};
    EXPECT_EQ(labels, want);
    EXPECT_EQ(right_frame, std::string(9, '\xB3'));
    // The machine's memory in megabytes, each figure with its unit.
    for (std::size_t i : {0u, 1u, 2u, 4u, 5u}) {
        // The amounts depend on the machine running the test, so only the unit and at least one
        // character before it are asked for.
        const std::string figure = figures[i].substr(0, figures[i].find_last_not_of(' ') + 1);
        EXPECT_TRUE(figure.size() > 3 && figure.substr(figure.size() - 3) == " MB") << labels[i] << figure;
    }
    EXPECT_EQ(figures[3].substr(0, 5), "5.00 ");
    EXPECT_EQ(figures[4].substr(0, 5), "0 MB ");
    EXPECT_EQ(figures[6].substr(0, 7), "256 KB ");
    EXPECT_EQ(figures[7].substr(0, 6), "80386 ");
    EXPECT_EQ(row_text(7, 30, 20), "Memory Status Report");
    EXPECT_EQ(runtime_->keyboard().pending(), 0u);  // the key only ended the report
}

// The width counts the whole text with commas and unit. 24678068 KB are 24099.67 MB, cut down to
// "24,099 MB", which has 9 characters. For a width of 8 the next unit is tried: 23.53 GB becomes
// "23 GB". "1,000,000 MB" has 12 characters, so it fits a width of 12, while 11 gives 976.56 GB,
// shown as "976 GB".
TEST(MemoryFigures, WholeMegabytesGroupedWithTheirUnitOrLargerUnitsWhenTooWide) {
    const struct {
        double kilobytes;
        int width;
        const char* text;
    } cases[] = {
        {24678068, 11, "24,099 MB"},
        {24078460.0, 11, "23,514 MB"},
        {640, 11, "0 MB"},  // below a megabyte: rounded down
        {0, 11, "0 MB"},
        {1024, 11, "1 MB"},
        {1047552, 11, "1,023 MB"},
        {1048576, 11, "1,024 MB"},
        {999999.0 * 1024, 11, "999,999 MB"},
        {1000000.0 * 1024, 11, "976 GB"},  // "1,000,000 MB" is too wide
        {1000000.0 * 1024, 12, "1,000,000 MB"},
        {24678068, 9, "24,099 MB"},
        {24678068, 8, "23 GB"},
        {3.0 * 1024 * 1024 * 1024 * 1024, 8, "3,072 TB"},  // the largest unit however wide
        {-2048, 11, "-2 MB"},
        {-1024000, 11, "-1,000 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memory_figure(c.kilobytes, c.width), c.text) << c.kilobytes << " " << c.width;
}

TEST_F(SmallUtilitiesTest, ExtendedMemoryAnswerIsKeptAndToldToTheSwapping) {
    // No comes second, so it also has to replace the Yes already saved in the file.
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        // The question has to stay up through waits that bring no key.
        nothing(3);
        key(yes ? "Y" : "N");
        extended_memory_question(*tk_);
        platform::Variables saved;
        platform::MemFile::restore((dir_ / "USE_EXT.MEM").string(), saved);
        // The file holds this one variable and nothing else of the program's.
        EXPECT_EQ(saved.names(), std::vector<std::string>{"O_EXT"});
        EXPECT_EQ(saved.get("O_EXT"), platform::Value(yes));
        EXPECT_EQ(vars().get("O_EXT"), platform::Value(yes));
        EXPECT_EQ(runtime_->overlay().use_extended(), yes);
    }
}

TEST_F(SmallUtilitiesTest, ReBootExitAndEscGoBack) {
    // Item 3 is the way out; like Esc it leaves the program list as it was.
    for (const char* k : {"3", "Esc"}) {
        key(k);
        reboot_window(*tk_);
        EXPECT_TRUE(program_list_intact());
    }
    EXPECT_EQ(row_text(10, 36, 7), "Re-Boot");
}

TEST_F(SmallUtilitiesTest, ADamagedSettingsTableTakesNoSetting) {
    // A dBASE header has 32 bytes before the first field description, which takes 32 more, so a
    // cut at 40 bytes ends inside that description.
    fs::resize_file(dir_ / "ZEL02.DBF", 40);
    expect_both_refused(platform::ErrorKind::Corrupt);
}

// The run directory on a tmpfs that can be made read-only: permissions do not bind root.
class ReadOnlySettingsTest : public SmallUtilitiesTest {
protected:
    void SetUp() override {
        std::vector<std::pair<std::string, std::string>> files;
        // The tables are closed and their files read into memory before the mount, because the
        // tmpfs covers the directory and hides what is in it.
        runtime_->tables().close_all();
        for (const char* name : {"ZEL01.DBF", "ZEL02.DBF", "ZEL03.DBF"}) files.emplace_back(name, bytes(name));
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        mounted_ = true;
        for (const auto& [name, data] : files) std::ofstream(dir_ / name, std::ios::binary) << data;
        // Only now, with the three tables written back, can the mount be made read-only. ZEL01 is
        // then opened from the new files.
        ASSERT_EQ(::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k"), 0);
        runtime_->tables().use("ZEL01");
    }
    void TearDown() override {
        // Open tables would keep the mount busy. MNT_DETACH takes it out of the directory tree
        // even if something still holds it.
        runtime_->tables().close_all();
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    // Stays false when the mount fails and the test is skipped, so that TearDown does not try to
    // unmount a directory that was never covered.
    bool mounted_ = false;
};

TEST_F(ReadOnlySettingsTest, NeitherAReplacementNorAWiderFieldIsWritten) {
    expect_both_refused(platform::ErrorKind::Write);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) (void)e, ++entries;
    // Just the three tables put there by SetUp: the failed widening has left no temporary file
    // behind.
    EXPECT_EQ(entries, 3);
    EXPECT_TRUE(program_list_intact());
}

}  // namespace
}  // namespace tessaro::utilities::testing
