// The directory browser: list lines (names cut with their mark, sizes that always fit, the
// attribute word), masks and the directories they name, the sort, and the listing of what a
// host directory holds (links, unreadable and special entries).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/directory_browser.h"
#include "app/procedures.h"
#include "app_fixture.h"
#include "common/geometry.h"
#include "extlib/shared_variables.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/lang/variables.h"

namespace tessaro::app::testing {
namespace {

TEST(DirectoryLine, NamePartKeepsFifteenColumns) {
    struct Case {
        const char* name;
        const char* part;
    } cases[] = {
        {"A.TXT", "A.TXT          "},
        {"12345678.123", "12345678.123   "},
        {"fifteen_chars.x", "fifteen_chars.x"},
        {"sixteen_chars.xy", "sixteen_chars.~"},
        {"a_file_name_that_is_forty_characters.txt", "a_file_name_th~"},
        {"caf\xC3\xA9.txt", "caf\x82.txt       "},  // UTF-8 shown as CP437
        {"\xFF\xFE", "\xFF\xFE             "},      // not UTF-8: bytes as they are
    };
    for (const Case& c : cases) EXPECT_EQ(name_part(c.name), c.part) << c.name;
}

TEST(DirectoryLine, SizesAlwaysFitTheirColumns) {
    struct Case {
        std::uint64_t bytes;
        int room;
        const char* text;
    } cases[] = {
        {0, 10, "         0"},
        {4096, 10, "      4096"},
        {9'999'999'999ULL, 10, "9999999999"},
        {10'000'000'000ULL, 10, "  9765625K"},
        {9'999'999'999ULL, 9, "  9765625K"},  // beside a name that fills its part
        {999'999'999ULL, 9, " 999999999"},
        {18'446'744'073'709'551'615ULL, 10, " 16777216T"},
    };
    for (const Case& c : cases) EXPECT_EQ(size_part(c.bytes, c.room), c.text) << c.bytes;
}

TEST(DirectoryLine, AttributeWordByTheFirstLetterSet) {
    using namespace pc::attr;
    struct Case {
        std::uint8_t attributes;
        const char* word;
    } cases[] = {
        {kReadOnly | kArchive, "Read Only"},
        {kHidden | kSystem, "Hidden"},
        {kSystem, "System"},
        {kDirectory | kArchive, "Directory"},
        {kArchive, "Archive"},
        {0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(attribute_word(c.attributes), c.word);
}

TEST(DirectoryLine, TheWholeLine) {
    pc::DirEntry e;
    e.name = "REPORT.TXT";
    e.size = 1234;
    e.attributes = pc::attr::kReadOnly | pc::attr::kArchive;
    e.year = 1989, e.month = 12, e.day = 9, e.hour = 7, e.minute = 5, e.second = 3;
    EXPECT_EQ(list_line(e),
              "REPORT.TXT           1234     12/09/89     07:05:03     Read Only");
    e.name = "fifteen_chars.x";
    e.size = 1'234'567'890;
    e.attributes = 0;
    e.year = 2024;
    EXPECT_EQ(list_line(e).substr(0, 25), "fifteen_chars.x  1205633K");
    EXPECT_EQ(list_line(e).substr(25), "     12/09/24     07:05:03     ");
}

TEST(DirectoryMask, DirectoryAndPattern) {
    struct Case {
        const char* mask;
        const char* directory;
        const char* pattern;
    } cases[] = {
        {"*.*                          ", "", "*.*"},
        {"*.TXT", "", "*.TXT"},
        {"C:\\DOS\\*.*", "C:\\DOS\\", "*.*"},
        {"C:*.BAT", "C:", "*.BAT"},
        {"SUB\\", "SUB\\", "*.*"},
        {"..\\X?.DOC", "..\\", "X?.DOC"},
        {"", "", "*.*"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mask_directory(c.mask), c.directory) << c.mask;
        EXPECT_EQ(mask_pattern(c.mask), c.pattern) << c.mask;
    }
}

TEST(DirectoryMask, EnteringADirectory) {
    struct Case {
        const char* mask;
        const char* name;
        const char* result;
    } cases[] = {
        {"*.*", "SUB", "SUB\\*.*"},
        {"C:\\HOME\\*.TXT", "me", "C:\\HOME\\me\\*.TXT"},
        {"*.*", ".", "*.*"},
        {"SUB\\*.*", "..", "*.*"},
        {"C:\\HOME\\ME\\*.*", "..", "C:\\HOME\\*.*"},
        {"C:\\HOME\\*.*", "..", "C:\\*.*"},
        {"C:\\*.*", "..", "C:\\*.*"},
        {"*.*", "..", "..\\*.*"},
        {"..\\*.*", "..", "..\\..\\*.*"},
        {"C:*.*", "..", "C:..\\*.*"},
        {"A\\B\\*.C", "..", "A\\*.C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mask_for_directory(c.mask, c.name), c.result) << c.mask << " + " << c.name;
}

std::vector<std::string> names_of(const DirectoryList& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.emplace_back(list.name(i));
    return out;
}

TEST(DirectorySort, DotsFirstThenNamesWithoutRegardToCase) {
    std::vector<pc::DirEntry> entries;
    const std::vector<std::string> given = {"b.txt", "..", "Apple",  "a",
                                            "-dash", "A",  "BANANA", "."};
    for (std::size_t i = 0; i < given.size(); ++i) {
        pc::DirEntry e;
        e.name = given[i];
        e.size = 100 + i;  // which entry a line was made from
        e.attributes = given[i][0] == '.' ? pc::attr::kDirectory : 0;
        entries.push_back(e);
    }
    DirectoryList list(pc::DirectoryScan::of_entries(entries));
    sort_by_name(list);
    EXPECT_EQ(names_of(list),
              (std::vector<std::string>{".", "..", "-dash", "A", "a", "Apple", "b.txt", "BANANA"}));
    // Each line, and whether it is a directory, went with its name.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::size_t was = static_cast<std::size_t>(
            std::find(given.begin(), given.end(), list.name(i)) - given.begin());
        EXPECT_EQ(list.line(i).substr(0, 25), name_part(given[was]) + size_part(100 + was)) << i;
        EXPECT_EQ(list.is_directory(i), list.name(i)[0] == '.') << i;
    }
}

class DirectoryListingTest : public AppTest {
protected:
    void make(const std::string& name, const std::string& text = "x") {
        std::ofstream(file(name)) << text;
    }
    const pc::Dos& dos() const { return machine_->dos; }
    // The line of `name` in the listing of `mask`; empty when it is not listed.
    std::string line_of(const std::string& mask, const std::string& name) {
        const DirectoryList list = read_entries(dos(), mask);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list.name(i) == name) return list.line(i);
        return {};
    }
    static std::string word(const std::string& line) { return line.size() > 56 ? line.substr(56) : ""; }
};

TEST_F(DirectoryListingTest, HostEntriesAsTheyCanBeRead) {
    make("plain.txt", "12345");
    make("locked.txt");
    ::chmod(file("locked.txt").c_str(), 0444);
    make(".profile");
    std::filesystem::create_directory(file("dir"));
    make("target.txt", "1234567");
    std::filesystem::create_symlink("target.txt", file("link.txt"));
    std::filesystem::create_symlink("dir", file("dirlink"));
    std::filesystem::create_symlink("missing", file("dangling"));
    ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0644), 0);
    make("secret.txt");
    ::chmod(file("secret.txt").c_str(), 0);

    EXPECT_EQ(word(line_of("*.*", "plain.txt")), "");
    EXPECT_EQ(line_of("*.*", "plain.txt").substr(15, 10), "         5");
    EXPECT_EQ(word(line_of("*.*", "locked.txt")), "Read Only");
    EXPECT_EQ(word(line_of("*.*", ".profile")), "Hidden");
    EXPECT_EQ(word(line_of("*.*", "dir")), "Directory");
    EXPECT_EQ(word(line_of("*.*", "pipe")), "System");
    // Links are what they point to; a dangling one is still listed.
    EXPECT_EQ(line_of("*.*", "link.txt").substr(15, 10), "         7");
    EXPECT_EQ(word(line_of("*.*", "dirlink")), "Directory");
    EXPECT_EQ(line_of("*.*", "dangling").substr(0, 8), "dangling");
    // A file nobody may read is listed with its name all the same.
    EXPECT_EQ(line_of("*.*", "secret.txt").substr(0, 10), "secret.txt");
    // "." and ".." below the root.
    const DirectoryList all = read_entries(dos(), "*.*");
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.name(0), ".");
    EXPECT_EQ(all.name(1), "..");
    EXPECT_TRUE(all.is_directory(0));
}

TEST_F(DirectoryListingTest, TheTitleNamesTheDirectoryInFullAndCutsAtTheLeft) {
    std::filesystem::create_directory(file("Sub"));
    std::filesystem::create_directory(file("caf\xC3\xA9"));
    const std::string here = dos().to_dos(dir_.string());
    ASSERT_EQ(here.substr(0, 3), "C:\\");
    struct Case {
        std::string mask;
        int room;
        std::string title;
    } cases[] = {
        {"*.*                          ", 200, here + "\\*.*"},
        {"sub\\*.txt", 200, here + "\\Sub\\*.txt"},  // spelt as the directory is
        {"SUB\\", 200, here + "\\Sub\\*.*"},
        {"caf\xC3\xA9\\*.*", 200, here + "\\caf\x82\\*.*"},  // as CP437 shows it
        {"C:\\*.*", 200, "C:\\*.*"},
        {"C:*.BAT", 200, here + "\\*.BAT"},
        {"C:\\*.*", 6, "C:\\*.*"},
        {"sub\\*.txt", 13, "...\\Sub\\*.txt"},
        {"sub\\*.txt", 12, "...Sub\\*.txt"},
        {"sub\\*.txt", 2, "xt"},
        {"sub\\*.txt", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listing_title(dos(), c.mask, c.room), c.title) << c.mask << " in " << c.room;
}

TEST_F(DirectoryListingTest, MasksSelectAndMissingDirectoriesListNothing) {
    make("a.txt");
    make("B.TXT");
    make("c.doc");
    const DirectoryList txt = read_entries(dos(), "*.TXT   ");
    EXPECT_EQ(names_of(txt), (std::vector<std::string>{"B.TXT", "a.txt"}));
    EXPECT_EQ(read_entries(dos(), "NOWHERE\\*.*").size(), 0u);
    EXPECT_EQ(read_entries(dos(), "*.XYZ").size(), 0u);
    EXPECT_EQ(read_entries(dos(), "Q:\\*.*").size(), 0u);
}

TEST_F(DirectoryListingTest, MoreEntriesThanAnArrayHeldAreListedWhole) {
    std::filesystem::create_directory(file("many"));
    for (int i = 0; i < 5000; ++i) {
        const std::string p = (file("many") / ("f" + std::to_string(i))).string();
        ::close(::open(p.c_str(), O_CREAT | O_WRONLY, 0644));
    }
    EXPECT_EQ(read_entries(dos(), "many\\*.*").size(), 5000u + 2);
}

// The browser itself, on a directory the script drives.
class DirectoryBrowserTest : public AppTest {
protected:
    DirectoryBrowserTest() {
        define_procedures(shell_->tk);
        platform::Variables& vars = shell_->rt.variables();
        common::assign_default_geometry(vars);
        for (const auto& v : {shared::kView, shared::kStatus, shared::kEnhanc, shared::kScreen,
                              shared::kWindow})
            vars.set(v, "w/b");
        vars.set(shared::kTree, false);
        vars.set(shared::kInhelp, false);
    }
};

TEST_F(DirectoryBrowserTest, AMaskMatchingNothingFallsBackToAllFiles) {
    std::filesystem::create_directory(file("empty"));
    machine_->dos.change_directory("empty");
    shell_->rt.variables().set(shared::kMask, "*.TXT");
    shell_->rt.variables().set(shared::kTree, true);
    std::string message;
    console_.add_gate([&](pc::Machine&) {
        message = row_text(11, 32, 17);
        return message == "No Files Found...";
    });
    key_when(5, 6, "..  ", "Esc");
    D(shell_->tk);
    EXPECT_EQ(message, "No Files Found...");
    EXPECT_EQ(shell_->rt.variables().get(shared::kMask).substr(0, 4), "*.* ");
    EXPECT_FALSE(shell_->rt.keyboard().bound(ui::key::kF3));
    EXPECT_FALSE(shell_->rt.keyboard().bound(ui::key::kF5));
}

TEST_F(DirectoryBrowserTest, TheTreesMaskAndAFileInThatDirectory) {
    std::filesystem::create_directory(file("docs"));
    std::ofstream(file("docs") / "letter.txt") << "Dear reader,\n";
    std::string listed, viewed;
    key_when(4, 6, ".  ", "Down");
    key("Down");
    console_.add_gate([&](pc::Machine&) {
        listed = row_text(6, 6, 10);
        return true;
    });
    key("Enter");
    console_.add_gate([&](pc::Machine&) {
        viewed = row_text(5, 5, 12);
        return viewed == "Dear reader,";
    });
    key("Esc");
    key_when(6, 6, "letter.txt", "Esc");
    const platform::Value mask(std::string("docs\\*.*"));
    D(shell_->tk, std::span<const platform::Value>(&mask, 1));
    EXPECT_EQ(listed, "letter.txt");
    EXPECT_EQ(viewed, "Dear reader,");
}

}  // namespace
}  // namespace tessaro::app::testing
