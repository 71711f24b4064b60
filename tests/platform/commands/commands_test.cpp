#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "../io/screen_test_support.h"
#include "platform/commands/archive.h"
#include "platform/commands/commands.h"
#include "platform/commands/tree.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::platform {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// What the directory tree screen keeps of a path listing: characters 7.. of each line, when
// they begin with a backslash.
std::vector<std::string> paths_in(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& l : lines_of(text))
        if (l.size() > 6 && l[6] == '\\') out.push_back(l.substr(6));
    return out;
}

struct ParseCase {
    const char* line;
    const char* name;
    const char* arguments;
    const char* output;
    bool append;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ParseCommand : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommand, SplitsNameArgumentsAndRedirection) {
    const auto& c = GetParam();
    auto p = parse_command(c.line);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.arguments, c.arguments);
    EXPECT_EQ(p.output, c.output);
    EXPECT_EQ(p.append, c.append);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseCommand,
    ::testing::Values(ParseCase{"TREE>DIR.TXT", "TREE", "", "DIR.TXT", false},
                      ParseCase{"TREE \\>DIR.TXT", "TREE", "\\", "DIR.TXT", false},
                      ParseCase{"  chkdsk a: >> log.txt", "CHKDSK", "a:", "log.txt", true},
                      ParseCase{"FORMAT A:", "FORMAT", "A:", "", false},
                      ParseCase{"tree/f", "TREE", "/f", "", false},
                      ParseCase{"TREE>\"C:\\MY DATA\\DIR.TXT\"", "TREE", "",
                                "C:\\MY DATA\\DIR.TXT", false},
                      ParseCase{"TREE \\>\"C:\\A B\\DIR.TXT\" /F", "TREE", "\\ /F",
                                "C:\\A B\\DIR.TXT", false},
                      ParseCase{"TREE>\"C:\\OPEN", "TREE", "", "C:\\OPEN", false}));

class CommandsTest : public ::testing::Test {
protected:
    CommandsTest() {
        fs::create_directories(dir / "drive");
        fs::create_directories(dir / "work");
    }

    // A drive C: with the example tree, and the DOS current directory on another drive
    // (the DIR.TXT files go there, outside the tree being listed).
    std::unique_ptr<testing::Pc> machine_with_tree() {
        for (const char* d : {"DOS/UTIL/OLD", "GAMES", "WP/DOCS"}) fs::create_directories(dir / "drive" / d);
        auto rig = std::make_unique<testing::Pc>(
            pc::DriveMap{{'C', (dir / "drive").string()}, {'D', (dir / "work").string()}});
        rig->machine->dos.set_current_drive('C');
        return rig;
    }

    test_support::TempDir dir{"tessaro-cmd"};
};

TEST_F(CommandsTest, TreeWritesThePathListDepthFirst) {
    auto rig = machine_with_tree();
    fs::create_directory_symlink(dir / "drive" / "DOS", dir / "drive" / "LINK");  // not followed
    Commands commands(*rig->machine, *rig->screen);
    auto r = commands.run("TREE>D:\\DIR.TXT", 0, {});
    EXPECT_TRUE(r.ran);
    const std::string text = slurp(dir / "work" / "DIR.TXT");
    EXPECT_EQ(paths_in(text), (std::vector<std::string>{"\\DOS", "\\DOS\\UTIL", "\\DOS\\UTIL\\OLD",
                                                          "\\GAMES", "\\WP", "\\WP\\DOCS"}));
    EXPECT_NE(text.find("Path: \\WP\r\n\r\nSub-directories:  DOCS\r\n"), std::string::npos);
    EXPECT_NE(text.find("Path: \\GAMES\r\n\r\nSub-directories:  None\r\n"), std::string::npos);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "line end at " << i;
        }
    }
}

TEST_F(CommandsTest, TreeOfADriveWithoutDirectoriesListsNoPaths) {
    testing::Pc rig({{'C', (dir / "work").string()}});
    rig.machine->dos.set_current_drive('C');
    Commands commands(*rig.machine, *rig.screen);
    ASSERT_TRUE(commands.run("TREE>DIR.TXT", 0, {}).ran);
    EXPECT_TRUE(paths_in(slurp(dir / "work" / "DIR.TXT")).empty());
}

TEST_F(CommandsTest, TreeUnderVersion400DrawsTheGraphicForm) {
    ::setenv("TESSARO_DOSVER", "4.00", 1);
    auto rig = machine_with_tree();
    ::unsetenv("TESSARO_DOSVER");
    Commands commands(*rig->machine, *rig->screen);
    ASSERT_TRUE(commands.run("TREE \\>D:\\DIR.TXT", 0, {}).ran);
    const auto lines = lines_of(slurp(dir / "work" / "DIR.TXT"));
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[2], "C:\\");
    EXPECT_EQ(lines[3], "\xC3\xC4\xC4\xC4" "DOS");
    EXPECT_EQ(lines[4], "\xB3   \xC0\xC4\xC4\xC4" "UTIL");
    EXPECT_EQ(lines[5], "\xB3       \xC0\xC4\xC4\xC4" "OLD");
    EXPECT_EQ(lines[6], "\xC3\xC4\xC4\xC4" "GAMES");
    EXPECT_EQ(lines[7], "\xC0\xC4\xC4\xC4" "WP");
    EXPECT_EQ(lines[8], "    \xC0\xC4\xC4\xC4" "DOCS");
    EXPECT_TRUE(paths_in(slurp(dir / "work" / "DIR.TXT")).empty());
}

TEST_F(CommandsTest, TreeListsAMountPointButStaysOnItsOwnFileSystem) {
    auto rig = machine_with_tree();
    const fs::path mnt = dir / "drive" / "MNT";
    fs::create_directory(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    struct Unmount {
        fs::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{mnt};
    fs::create_directories(mnt / "INNER");
    bool ok = false;
    const auto paths = paths_in(tree_report(rig->machine->dos, "", false, ok));
    EXPECT_TRUE(ok);
    EXPECT_NE(std::find(paths.begin(), paths.end(), "\\MNT"), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "\\MNT\\INNER"), paths.end());
}

TEST_F(CommandsTest, TreeAsksAsItGoesAndStopsWhenTold) {
    for (int i = 0; i < 300; ++i) fs::create_directories(dir / "drive" / ("D" + std::to_string(i)));
    testing::Pc rig({{'C', (dir / "drive").string()}});
    rig.machine->dos.set_current_drive('C');
    std::vector<std::uint64_t> asked;
    bool ok = false, stopped = false;
    const std::string text = tree_report(
        rig.machine->dos, "", false, ok,
        [&](std::uint64_t done) {
            asked.push_back(done);
            return done < 128;
        },
        &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{64, 128}));
    EXPECT_EQ(paths_in(text).size(), 127u);

    // Through the command runner the progress goes to its observer and Esc is the stop.
    Commands commands(*rig.machine, *rig.screen);
    std::uint64_t last = 0;
    commands.set_progress([&](std::uint64_t done) { last = done; });
    ASSERT_TRUE(commands.run("TREE>D.TXT", 0, {}).ran);
    EXPECT_FALSE(commands.stopped());
    EXPECT_EQ(last, 256u);
    rig.press(testing::words::kEsc);
    commands.run("TREE>D.TXT", 0, {});
    EXPECT_TRUE(commands.stopped());
    EXPECT_EQ(last, 64u);
}

TEST_F(CommandsTest, ChkdskReportsOnTheScreenAtTheCursor) {
    auto rig = machine_with_tree();
    Commands commands(*rig->machine, *rig->screen);
    rig->screen->set_cursor(1, 0);
    ASSERT_TRUE(commands.run("CHKDSK", 0, {}).ran);
    std::string all;
    for (int r = 1; r < 10; ++r) all += rig->screen->text_at(r, 0, 80) + "\n";
    EXPECT_NE(all.find("bytes total disk space"), std::string::npos);
    EXPECT_NE(all.find("bytes available on disk"), std::string::npos);
    EXPECT_EQ(rig->screen->text_at(0, 0, 10), std::string(10, ' '));
}

TEST_F(CommandsTest, ARedirectionThatCannotBeWrittenRunsNothing) {
    auto rig = machine_with_tree();
    Commands commands(*rig->machine, *rig->screen);
    EXPECT_FALSE(commands.run("TREE>D:\\NO\\SUCH\\DIR.TXT", 0, {}).ran);
}

TEST_F(CommandsTest, OtherCommandsRunThroughTheCommandProcessorInTheDosDirectory) {
    auto rig = machine_with_tree();
    ASSERT_FALSE(rig->machine->dos.change_directory("\\WP\\DOCS"));
    Commands commands(*rig->machine, *rig->screen);
    auto r = commands.run("pwd; echo $GREETING", 128, {{"GREETING", "hello"}});
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.exit_status, 0);
    ASSERT_EQ(rig->console->children.size(), 1u);
    EXPECT_EQ(rig->console->children[0].memory_kb, 128);
    EXPECT_EQ(fs::path(rig->console->children[0].host_directory), dir / "drive" / "WP" / "DOCS");
    EXPECT_EQ(r.output, (dir / "drive" / "WP" / "DOCS").string() + "\nhello\n");
}

}  // namespace
}  // namespace tessaro::platform
