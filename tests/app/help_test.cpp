// Context help: which manual lines the help file keeps, topics found by their headings (every
// topic a screen names in the shipped manual), the build of HELP-M.HP4, what keeps it from
// being built, and F1 leaving the screen as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "app/help.h"
#include "app/main_menu.h"
#include "app/openers.h"
#include "app/procedures.h"
#include "app_fixture.h"
#include "common/geometry.h"
#include "common/help_topic.h"
#include "dosutil/dos_menu.h"
#include "extlib/library.h"
#include "extlib/shared_variables.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"
#include "platform/tables/file_services.h"
#include "platform/tables/work_areas.h"
#include "support/scoped_env.h"
#include "ui/toolkit.h"
#include "utilities/utilities_menu.h"

namespace tessaro::app::testing {
namespace {

std::string numbered_lines(int count, const char* eol = "\n") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + eol;
    return text;
}

// numbered_lines(count) with some of its lines put in place, by line number.
std::string manual_with(const std::map<int, std::string>& lines, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        const auto given = lines.find(i);
        text += (given != lines.end() ? given->second : "line " + std::to_string(i)) + "\n";
    }
    return text;
}

std::string shipped_manual() {
    std::ifstream in(std::string(TESSARO_SOURCE_DIR) + "/data/MANUAL-M.TXT", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HelpLines, FrontMatterAndPageBreaksAreLeftOut) {
    // A manual of 400 lines: the group at 391 takes 391 to 394, the one at 403 takes nothing.
    const std::vector<std::string> kept = help_lines(numbered_lines(400));
    ASSERT_EQ(kept.size(), 400u - 63 - 6 * 4);
    EXPECT_EQ(kept.front(), "line 64");
    EXPECT_EQ(kept[53 - 1], "line 116");
    EXPECT_EQ(kept[54 - 1], "line 121");  // the DOS utilities' record
    EXPECT_EQ(kept[106 - 1], "line 177");
    EXPECT_EQ(kept[134 - 1], "line 205");
    EXPECT_EQ(kept[307 - 1], "line 390");
    EXPECT_EQ(kept[308 - 1], "line 395");
    EXPECT_EQ(kept.back(), "line 400");
    const std::vector<std::string> longer = help_lines(numbered_lines(410));
    EXPECT_EQ(longer[316 - 1], "line 407");
}

TEST(HelpLines, LineEndsAsTheImportReadsThem) {
    const std::string front = numbered_lines(63);
    struct Case {
        const char* text;
        std::vector<std::string> kept;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\rc", {"a", "b", "c"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\nb\x1A" "c\nd\n", {"a", "b"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(help_lines(front + c.text), c.kept) << c.text;
    }
}

// The records the screens' topics start at in the shipped manual: the contexts the manual has
// always given them, kept as long as it is not rewritten.
TEST(ShippedManual, TopicsStartAtTheirDocumentedRecords) {
    const std::vector<std::string> records = help_lines(shipped_manual());
    struct Topic {
        int record;
        const char* title;
    } topics[] = {
        {1, "MAIN MENU"},
        {54, "DOS UTILITIES (F2)"},
        {57, "FORMAT FLOPPY DISK"},
        {61, "CHECK DISK"},
        {66, "RENAME FILE"},
        {71, "COPY FILE"},
        {76, "DELETE FILE"},
        {80, "MOVE FILE"},
        {85, "BACKUP TO FLOPPY DISK"},
        {91, "RESTORE FROM FLOPPY"},
        {97, "DOS WINDOW"},
        {101, "TREE DIRECTORY"},
        {106, "PROGRAM-LIST MAINTENANCE (F8)"},
        {134, "DIRECTORY BROWSER (F9)"},
        {152, "UTILITIES MENU (F10)"},
        {155, "COLOR PARAMETERS"},
        {207, "NOTEPAD"},
        {224, "RE-BOOT COMPUTER"},
        {230, "SET DOS TIME AND DATE"},
        {233, "MEMORY STATUS"},
        {239, "CALCULATOR"},
        {246, "CALENDAR"},
        {255, "WORD PROCESSOR"},
        {272, "PHONE DIRECTORY"},
        {292, "PARK DISK HEADS"},
        {296, "BACKGROUND"},
        {300, "SCREEN SAVER"},
        {304, "VIDEO TYPE SETTINGS"},
        {308, "PHONE/MODEM SETUP"},
        {312, "EXTENDED MEMORY"},
    };
    for (const Topic& t : topics) {
        EXPECT_EQ(topic_record(records, t.title), t.record) << t.title;
    }
}

// Every table that names a help topic, walked as the code holds it: each heading is found, once,
// and the record it gives is that heading's own line.
TEST(ShippedManual, EveryTopicAScreenNamesStartsAtItsHeading) {
    const std::vector<std::string> records = help_lines(shipped_manual());
    std::vector<std::string> headings;
    for (const std::string& r : records)
        if (is_topic_heading(r)) headings.push_back(r);
    std::vector<std::pair<std::string, std::string_view>> named{{"main menu", kMainMenuTopic}};
    for (const Opener& o : openers()) named.emplace_back(o.procedure, o.help_topic);
    for (const dosutil::DosMenuItem& item : dosutil::dos_menu_items())
        named.emplace_back(item.prompt, item.help_topic);
    for (const utilities::UtilityItem& item : utilities::utility_items())
        named.emplace_back(item.text, item.help_topic);
    for (const auto& [screen, title] : named) {
        SCOPED_TRACE(screen);
        const std::optional<int> record = topic_record(records, title);
        ASSERT_TRUE(record) << title;
        EXPECT_EQ(records[static_cast<std::size_t>(*record - 1)], title);
        EXPECT_EQ(std::count(headings.begin(), headings.end(), title), 1) << title;
    }
}

TEST(TopicRecord, AHeadingIsALineStartingInTheFirstColumn) {
    const std::vector<std::string> records{
        "  NOTEPAD",       // indented: text, not a heading
        "NOTEPAD" + std::string(58, ' '),  // as the help file pads it
        "CALENDAR",
        "NOTEPAD",         // the same heading again: the first one counts
        "",
        "\tTABBED",
        std::string(65, 'A') + "B",  // the help file holds it cut to 65
    };
    const struct {
        std::string title;
        std::optional<int> record;
    } cases[] = {
        {"NOTEPAD", 2},
        {"CALENDAR", 3},
        {"CALENDAR ", std::nullopt},
        {"calendar", std::nullopt},
        {"TABBED", std::nullopt},
        {"", std::nullopt},
        {std::string(65, 'A'), 7},
        {std::string(65, 'A') + "B", std::nullopt},
        {"MISSING", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(topic_record(records, c.title), c.record) << c.title;
    EXPECT_EQ(topic_record({}, "NOTEPAD"), std::nullopt);
}

TEST(ShippedManual, LinesFitTheHelpFileAndTheIndexPointsAtItsTopics) {
    const std::string manual = shipped_manual();
    int number = 0;
    std::istringstream in(manual);
    for (std::string line; std::getline(in, line);) {
        ++number;
        EXPECT_LE(line.size(), 65u) << "line " << number << " would be cut in the help";
        for (unsigned char c : line) {
            EXPECT_TRUE(c < 0x80) << "line " << number << ": the help is CP437, the man page not";
        }
    }
    const std::vector<std::string> records = help_lines(manual);
    auto index = std::find(records.begin(), records.end(), "INDEX OF TOPICS");
    ASSERT_NE(index, records.end());
    int entries = 0;
    for (auto it = index + 2; it != records.end() && !it->empty(); ++it) {
        std::istringstream entry(*it);
        int record = 0;
        entry >> record;
        std::string title;
        std::getline(entry >> std::ws, title);
        ASSERT_GE(record, 1) << *it;
        ASSERT_LE(record, static_cast<int>(records.size())) << *it;
        EXPECT_EQ(records[record - 1], title) << *it;
        ++entries;
    }
    // Every title of the manual is in the index, the index's own excepted.
    int titles = 0;
    for (const std::string& r : records) {
        if (!r.empty() && r[0] != ' ' && r != "INDEX OF TOPICS") ++titles;
    }
    EXPECT_EQ(entries, titles);
}

class HelpTest : public AppTest {
protected:
    HelpTest() : files_(machine_->dos) {
        platform::Variables& vars = shell_->rt.variables();
        common::assign_default_geometry(vars);
        vars.set(shared::kEnhanc, "gr+/r");
        vars.set(shared::kStatus, "bg/r");
        vars.set("HELPST", 1);
        vars.set(shared::kMouLoop, 2);
        vars.set(shared::kInhelp, false);
        define_procedures(shell_->tk);
        shell_->rt.keyboard().set_key(ui::key::kF1, "HELPTXT");
        platform::Screen& screen = shell_->rt.screen();
        screen.set_colour_string("bg/r");
        screen.say(0, 0, "F1=Help  F4=Edit");
        screen.set_colour_string("w/b");
        screen.say(22, 3, "the screen underneath");
    }
    void write_manual(const std::string& text) {
        std::ofstream(file("MANUAL-M.TXT"), std::ios::binary) << text;
    }
    // A screen's own table, open in area 1 on its second record.
    void open_screen_table() {
        platform::WorkAreas& t = shell_->rt.tables();
        t.select(1);
        t.create("SCREEN.DBF", {platform::FieldDef{"NAME", 'C', 10, 0, 0}});
        t.use("SCREEN.DBF");
        for (const char* n : {"one", "two", "three"}) {
            t.append_blank();
            t.replace("NAME", platform::Value(std::string(n)));
        }
        t.go(2);
    }
    platform::FileServices files_;
};

TEST_F(HelpTest, BuildKeepsTheManualsLinesAndTouchesNoOtherArea) {
    open_screen_table();
    write_manual(numbered_lines(120) + std::string(80, 'x') + "\n");
    std::ofstream(file("HELP-M.$$$")) << "left by a crash";
    build_help_file(shell_->rt.tables(), files_, files_.read_text("MANUAL-M.TXT"));

    platform::WorkAreas& t = shell_->rt.tables();
    EXPECT_EQ(t.selected(), 1);
    ASSERT_TRUE(t.used());
    EXPECT_EQ(t.recno(), 2);
    EXPECT_FALSE(files_.exists("HELP-M.$$$"));
    EXPECT_FALSE(files_.exists("TEMPLATE.DBF"));
    t.select(10);
    EXPECT_FALSE(t.used());
    t.use("HELP-M.HP4");
    ASSERT_EQ(t.structure().size(), 1u);
    EXPECT_EQ(t.structure()[0].name, "HELPFIELD");
    EXPECT_EQ(t.structure()[0].length, 65);
    EXPECT_EQ(t.reccount(), 120 - 63 - 4 + 1);
    t.go(1);
    EXPECT_EQ(t.field("HELPFIELD")->str(), "line 64" + std::string(58, ' '));
    t.go(t.reccount());
    EXPECT_EQ(t.field("HELPFIELD")->str(), std::string(65, 'x'));
}

TEST_F(HelpTest, FirstF1BuildsTheHelpFileAndShowsTheScreensTopic) {
    open_screen_table();
    // The screen's topic is found in the manual before the help file is built from it.
    write_manual(manual_with({{177, "MAINTENANCE"}}, 200));
    common::set_help_topic(shell_->rt, "MAINTENANCE");
    std::string heading, first, legend;
    key_when(4, 4, "MAINTENANCE", "F1");  // does nothing inside the help
    step([&](pc::Machine&) {
        heading = row_text(3, 4, 40);
        first = row_text(4, 4, 11);
        legend = row_text(0, 0, 7);
    });
    key("Esc");
    const std::string before = shell_->rt.screen().save();
    const std::string colour = shell_->rt.screen().colour_string();
    HELPTXT(shell_->tk);

    EXPECT_EQ(first, "MAINTENANCE");
    EXPECT_EQ(heading, "            Quorvik Tessaro Help Screen ");
    EXPECT_EQ(legend, "F1=Help");
    EXPECT_TRUE(files_.exists("HELP-M.HP4"));
    EXPECT_EQ(shell_->rt.screen().save(), before);
    EXPECT_EQ(shell_->rt.screen().colour_string(), colour);
    platform::Variables& vars = shell_->rt.variables();
    EXPECT_FALSE(vars.get(shared::kInhelp));
    EXPECT_EQ(vars.get(shared::kMouLoop), 2);
    EXPECT_EQ(shell_->rt.keyboard().key_procedure(ui::key::kF1), "HELPTXT");
    platform::WorkAreas& t = shell_->rt.tables();
    EXPECT_EQ(t.selected(), 1);
    EXPECT_EQ(t.recno(), 2);
    t.select(10);
    EXPECT_FALSE(t.used());
}

TEST_F(HelpTest, AClickAtTheEndOfRowZeroEndsTheHelp) {
    write_manual(numbered_lines(100));
    bool shown = false;
    console_.add_gate([&](pc::Machine&) { return shown = row_text(4, 4, 7) == "line 64"; });
    nothing(3);
    step([](pc::Machine& m) { m.mouse.move_to_cell(0, 75); });
    step([](pc::Machine& m) { m.mouse.press(pc::button::kLeft); });
    step([](pc::Machine& m) { m.mouse.release(pc::button::kLeft); });
    HELPTXT(shell_->tk);
    EXPECT_TRUE(shown);
    EXPECT_EQ(row_text(22, 3, 21), "the screen underneath");
    EXPECT_FALSE(shell_->rt.variables().get(shared::kInhelp));
}

TEST_F(HelpTest, WithNeitherFileTheBoxWaitsForAKey) {
    // No shipped manual either: the one the program would find is somewhere that does not exist.
    const std::string nowhere = (dir_ / "no-such-folder").string();
    test_support::ScopedEnv data("TESSARO_DATA_DIR", nowhere.c_str());
    std::string top, message, prompt;
    console_.add_gate([&](pc::Machine&) {
        if (row_text(13, 29, 4) != "File") return false;
        top = row_text(12, 20, 41);
        message = row_text(13, 29, 25);
        prompt = row_text(14, 27, 29);
        return true;
    });
    key("a");
    HELPTXT(shell_->tk);
    EXPECT_EQ(top, "\xDA" + std::string(39, '\xC4') + "\xBF");
    EXPECT_EQ(message, "File HELP-M.HP4 not found");
    EXPECT_EQ(prompt, "Press any key to continue....");
    EXPECT_EQ(row_text(13, 29, 25), std::string(25, ' '));
    EXPECT_EQ(shell_->rt.keyboard().pending(), 0u);
    EXPECT_FALSE(files_.exists("HELP-M.HP4"));
}

TEST_F(HelpTest, AContextPastTheEndShowsBlankLines) {
    write_manual(numbered_lines(100));
    shell_->rt.variables().set("HELPST", 500);
    std::string first;
    console_.add_gate([&](pc::Machine&) {
        first = row_text(4, 4, 20);
        return true;
    });
    key("Esc");
    HELPTXT(shell_->tk);
    EXPECT_EQ(first, std::string(20, ' '));
}

TEST_F(HelpTest, TopicsAreFoundInTheHelpF1WouldShow) {
    const std::string shared = (dir_ / "share").string();
    test_support::ScopedEnv data("TESSARO_DATA_DIR", shared.c_str());
    platform::Runtime& rt = shell_->rt;
    auto context = [&](const char* title) {
        common::set_help_topic(rt, title);
        return rt.variables().get_number("HELPST");
    };
    // No help at all, and a title no help has: the first record.
    EXPECT_EQ(context("NOTEPAD"), 1);
    // The installed manual, while the directory has none: line 80 is record 17.
    std::filesystem::create_directory(shared);
    std::ofstream(shared + "/MANUAL-M.TXT") << manual_with({{80, "NOTEPAD"}}, 200);
    EXPECT_EQ(context("NOTEPAD"), 17);
    // The directory's manual: lines 100 and 150 are records 37 and 83 (the front matter and the
    // page break at 117 left out); an indented line is text, not a heading.
    write_manual(manual_with({{70, "  CALENDAR"}, {100, "NOTEPAD"}, {150, "CALENDAR"}}, 200));
    EXPECT_EQ(context("NOTEPAD"), 37);
    EXPECT_EQ(context("CALENDAR"), 83);
    EXPECT_EQ(context("BACKGROUND"), 1);
    // Once the help file is built, F1 shows it, whatever the manual says by now.
    build_help_file(rt.tables(), files_, files_.read_text("MANUAL-M.TXT"));
    write_manual(manual_with({{70, "NOTEPAD"}}, 200));
    EXPECT_EQ(context("NOTEPAD"), 37);
    EXPECT_EQ(context("CALENDAR"), 83);
    // Without it, the manual it will be built from again; so too while something that is not
    // a file stands in its place (F1 reports that, and builds once it is put right).
    std::filesystem::remove(file("HELP-M.HP4"));
    EXPECT_EQ(context("NOTEPAD"), 7);
    EXPECT_EQ(context("CALENDAR"), 1);
    std::filesystem::create_directory(file("HELP-M.HP4"));
    EXPECT_EQ(context("NOTEPAD"), 7);
}

TEST_F(HelpTest, TheHelpStartsAtItsTopicWhereverTheListUnderneathWouldResume) {
    write_manual(manual_with({{100, "NOTEPAD"}}, 200));
    common::set_help_topic(shell_->rt, "NOTEPAD");
    // The list underneath resumes where the last window ended: the file viewer it opened,
    // far into a file.
    ui::set_setting(shell_->tk, ui::slot::kResume, 1);
    ui::set_setting(shell_->tk, ui::slot::kPosition, 5000);
    ui::set_setting(shell_->tk, ui::slot::kActiveLine, 9);
    ui::set_setting(shell_->tk, ui::slot::kFirstElement, 4);
    const auto before = shell_->tk.lib.toolkit;
    std::string first;
    console_.add_gate([&](pc::Machine&) {
        first = row_text(4, 4, 7);
        return true;
    });
    key("Down");  // the help's own window ends elsewhere: the list underneath must not see it
    key("Esc");
    HELPTXT(shell_->tk);
    EXPECT_EQ(first, "NOTEPAD");
    EXPECT_EQ(shell_->tk.lib.toolkit, before);
}

TEST_F(HelpTest, SomethingNotAFileInTheHelpFilesPlaceIsReportedAndNothingIsBuilt) {
    namespace fs = std::filesystem;
    const fs::path help = file("HELP-M.HP4");
    const struct {
        const char* what;
        std::function<void()> make;
        const char* cause;
    } cases[] = {
        {"a directory", [&] { fs::create_directory(help); }, "HELP-M.HP4 is a directory"},
        {"a link to nothing", [&] { fs::create_symlink("GONE.DBF", help); },
         "HELP-M.HP4 is a broken link"},
        {"a link to a directory",
         [&] {
             fs::create_directory(file("sub"));
             fs::create_directory_symlink("sub", help);
         },
         "HELP-M.HP4 is a directory"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(help.c_str(), 0600), 0); }, "HELP-M.HP4 is not a file"},
    };
    write_manual(numbered_lines(100));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const fs::file_type type = fs::symlink_status(help).type();
        std::set<std::string> names_before;
        for (const auto& e : fs::directory_iterator(dir_)) names_before.insert(e.path().filename());
        const std::string screen_before = shell_->rt.screen().save();
        std::string cause;
        console_.add_gate([&](pc::Machine&) {
            if (row_text(14, 11, 12) != "Retry? (Y/N)") return false;
            cause = row_text(12, 11, 11 + static_cast<int>(std::string(c.cause).size()));
            return true;
        });
        key("N");
        HELPTXT(shell_->tk);

        EXPECT_EQ(cause, std::string("Cause:     ") + c.cause);
        EXPECT_EQ(shell_->rt.screen().save(), screen_before);  // no help was shown
        EXPECT_EQ(fs::symlink_status(help).type(), type);
        std::set<std::string> names_after;
        for (const auto& e : fs::directory_iterator(dir_)) names_after.insert(e.path().filename());
        EXPECT_EQ(names_after, names_before);
        shell_->rt.tables().select(10);
        EXPECT_FALSE(shell_->rt.tables().used());
        fs::remove(help);
        fs::remove(file("sub"));
    }
}

TEST_F(HelpTest, PutRightWhileTheErrorWaitsTheHelpIsBuiltOnRetry) {
    write_manual(numbered_lines(100));
    std::filesystem::create_directory(file("HELP-M.HP4"));
    console_.add_gate([&](pc::Machine&) {
        if (row_text(14, 11, 12) != "Retry? (Y/N)") return false;
        std::filesystem::remove(file("HELP-M.HP4"));
        return true;
    });
    key("Y");
    std::string first;
    console_.add_gate([&](pc::Machine&) {
        first = row_text(4, 4, 7);
        return true;
    });
    key("Esc");
    HELPTXT(shell_->tk);
    EXPECT_EQ(first, "line 64");
    EXPECT_TRUE(std::filesystem::is_regular_file(file("HELP-M.HP4")));
}

}  // namespace
}  // namespace tessaro::app::testing
