// The DOS utilities end to end on drives mapped to small fixture directories: the directory
// tree of a drive (both forms), a backup to a mapped floppy and the restore of it, and FORMAT
// of a mapped drive, which formats nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "e2e/harness.h"
#include "support/file_text.h"

namespace tessaro::e2e {
namespace {

namespace fs = std::filesystem;

// Each script in the tests below starts with these two keys, so the F2 or F10 that follows reaches
// the menu.
const std::string kPastTitle = "key Enter Enter\n";

// Gives each test its own C: and A: as directories under one RunPlace, so a test can lay out files
// before a run and look at them afterwards with plain filesystem calls.
class DosUtilitiesTest : public ::testing::Test {
protected:
    DosUtilitiesTest() { fs::create_directories(floppy); }
    // Runs on drive C:, whose root is the run directory, with A: the floppy.
    RunResult run(const std::string& script, std::map<std::string, std::string> env = {}) {
        RunOptions o;
        o.environment = std::move(env);
        // Set after the caller's map is moved in, so a test can add other variables but cannot
        // replace the drive mapping.
        o.environment["TESSARO_DRIVES"] = "C=" + drive.string() + ";A=" + floppy.string();
        return place.run(script, o);
    }
    // Parents are created too, so the three paths give six directories: DOS, DOS/UTIL,
    // DOS/UTIL/OLD, GAMES, WP and WP/DOCS.
    void small_tree() {
        for (const char* d : {"DOS/UTIL/OLD", "GAMES", "WP/DOCS"}) fs::create_directories(drive / d);
    }
    // Must stay declared before drive and floppy: members are initialised in declaration order and
    // both paths are taken from it.
    RunPlace place;
    const fs::path drive = place.directory();
    const fs::path floppy = place.root() / "a";
};

TEST_F(DosUtilitiesTest, TheTreeOfASmallDriveGroupsUnderTheTopLevelDirectories) {
    small_tree();
    // A child's branch is indented by the length of its top-level name, three columns under DOS
    // and two under WP. A deeper directory stays on that second level with its path, as in
    // UTIL\OLD. The raw string leaves both backslashes to the script, which reads them as one.
    const RunResult r = run(kPastTitle + R"(key F2
key 0
tick 5
expect 0 0 "F1=Help  Enter=Directory  ESC=Exit"
expect 7 13 "         Subdirectory Tree Information"
expect 8 13 "├─DOS "
expect 9 13 "│   └─UTIL "
expect 10 13 "│   └─UTIL\\OLD "
expect 11 13 "├─GAMES "
expect 12 13 "├─WP "
expect 13 13 "│  └─DOCS "
key Esc
tick 5
)");
    EXPECT_EQ(r.status, 0) << r.err << r.dump;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_NE(r.row(8).find("│Quorvik Version 4.0"), std::string::npos) << r.dump;  // back on the menu
    // C: is the run directory itself, so a working file left over from building the tree would
    // show up here.
    for (const char* f : {"DIR.DBF", "DIR.TXT", "TEMPLATE.DBF"})
        EXPECT_FALSE(fs::exists(drive / f)) << f;
}

// The calculator's running result is kept between its uses; a look at the tree in between
// leaves it as it was.
TEST_F(DosUtilitiesTest, TheTreeLeavesTheCalculatorsResultAlone) {
    small_tree();
    // 1234 + 1 leaves 1235. The second visit to the calculator types nothing, so the value
    // expected there can only be the one kept from the first.
    const RunResult r = run(kPastTitle + R"(key F10
tick 3
key 6
tick 3
type "1234"
key Enter
type "+"
key Enter
type "1"
key Enter
tick 3
expect 3 51 "     1235.00000"
key Esc
tick 3
key F2
key 0
tick 5
expect 7 13 "         Subdirectory Tree Information"
key Esc
tick 5
key F10
tick 3
key 6
tick 3
expect 3 51 "     1235.00000"
key Esc
tick 3
)");
    EXPECT_EQ(r.status, 0) << r.err << r.dump;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(DosUtilitiesTest, EnterOpensTheDirectoryBrowserOnTheChosenDirectoryEvenPast53Characters) {
    small_tree();
    test_support::write_file(drive / "DOS" / "UTIL" / "OLD" / "old.txt", "x");
    const std::string deep = "A directory with a long name/and below it one more of the same";
    fs::create_directories(drive / deep);
    test_support::write_file(drive / deep / "deep.txt", "y");
    // The long pair sorts first, on rows 8 and 9, with DOS, UTIL and UTIL\OLD on rows 10 to 12, so
    // four Downs reach UTIL\OLD. On return that entry is at the top, and three Ups go back over
    // UTIL and DOS to the long directory.
    const RunResult r = run(kPastTitle + R"(key F2
key 0
tick 5
expect 8 13 "├─A directory with a long name "
expect 9 13 "│                            └─and below it one "
key Down Down Down Down
key Enter
tick 3
expect 0 0 "F1=Help  F3=Sort  F5=Mask"
expect 6 6 "old.txt "
key Esc
tick 3
# The tree again, from the chosen directory.
expect 8 13 "│   └─UTIL\\OLD "
key Up Up Up
tick 1
expect 8 13 "│                            └─and below it one "
key Enter
tick 3
expect 6 6 "deep.txt "
key Esc
tick 3
key Esc
tick 5
)");
    EXPECT_EQ(r.status, 0) << r.err << r.dump;
}

TEST_F(DosUtilitiesTest, UnderDos400TheTreeShowsTheCommandsOwnDrawing) {
    small_tree();
    const RunResult r = run(kPastTitle + R"(key F2
key 0
tick 5
expect 8 13 "Directory PATH listing"
expect 10 13 "C:\\"
expect 11 13 "├───DOS"
expect 12 13 "│   └───UTIL"
key Esc
tick 5
)",
                            {{"TESSARO_DOSVER", "4.00"}});
    EXPECT_EQ(r.status, 0) << r.err << r.dump;
    // With the command's own drawing on screen, no DIR.DBF may remain on the drive either.
    EXPECT_FALSE(fs::exists(drive / "DIR.DBF"));
}

TEST_F(DosUtilitiesTest, ABackupRestoredGivesBackTheSameBytes) {
    const fs::path data = drive / "DATA";
    fs::create_directories(data / "Old Letters");
    test_support::write_file(data / "LETTER.TXT", "Dear sir,\r\n");
    test_support::write_file(data / "Old Letters" / "to mother 1989.txt", "Dear mother,\n");
    // Longer than 65535 bytes, so a 16-bit length would not hold it. As 7 is odd, i * 7 runs
    // through all 256 byte values, zero and the line-end characters included.
    std::string binary(70000, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
    test_support::write_file(data / "LEDGER.BIN", binary);
    // Maps each file's path below DATA to its contents, so comparing two snapshots finds missing,
    // extra and altered files. Directories themselves are not recorded.
    const auto before = [&] {
        std::map<std::string, std::string> files;
        for (auto& e : fs::recursive_directory_iterator(data))
            if (e.is_regular_file()) files[fs::relative(e.path(), data).string()] = test_support::slurp(e.path());
        return files;
    };
    const auto original = before();

    RunResult b = run(kPastTitle + R"(key F2
key 7
key Ctrl-Y
type "C:\\DATA\\*.* A: /S"
key Enter
tick 2
screen
key Enter
tick 5
)");
    ASSERT_EQ(b.status, 0) << b.err << b.dump;
    EXPECT_NE(b.out.find("\\DATA\\Old Letters\\to mother 1989.txt"), std::string::npos) << b.out;
    // Two files lie in DATA and one in Old Letters, so a count of 3 shows that the subdirectory
    // was taken along.
    EXPECT_NE(b.out.find("3 files ("), std::string::npos) << b.out;
    EXPECT_NE(b.out.find("Press any key to continue"), std::string::npos) << b.out;
    ASSERT_TRUE(fs::exists(floppy / "BACKUP.TAR"));

    // With the whole tree gone, whatever the second snapshot finds must have come out of the
    // archive.
    fs::remove_all(data);
    // The restore's parameters as they stand: everything from A: back under C:\.
    RunResult r = run(kPastTitle + R"(key F2
key 8
expect 11 7 "Restore Parameters:  A: C:\\ /S"
key Enter
tick 2
screen
key Enter
tick 5
)");
    ASSERT_EQ(r.status, 0) << r.err << r.dump;
    EXPECT_NE(r.out.find("3 files ("), std::string::npos) << r.out;
    EXPECT_EQ(before(), original);
}

TEST_F(DosUtilitiesTest, ARestoreWritesNothingThroughALinkInTheTargetTree) {
    // C:\DATA\plink leads out of the drive; the archive holds a later copy of a file below it,
    // under the tree's own spelling and under another.
    const fs::path outside = place.root() / "outside";
    fs::create_directories(outside);
    test_support::write_file(outside / "victim", "precious");
    fs::create_directories(drive / "DATA");
    fs::create_directory_symlink(outside, drive / "DATA" / "plink");
    const fs::path stage = place.root() / "stage";
    // On a case-sensitive host these are two separate files in the stage, so the archive gets both
    // spellings.
    for (const char* rel : {"DATA/plink/victim", "data/PLINK/victim"}) {
        fs::create_directories((stage / rel).parent_path());
        test_support::write_file(stage / rel, "planted");
        // An hour ahead makes the archived copies newer than the victim, so their age gives no
        // reason to pass them over.
        fs::last_write_time(stage / rel, fs::file_time_type::clock::now() + std::chrono::hours(1));
    }
    test_support::write_file(stage / "DATA" / "good.txt", "restored");
    // The -C option keeps the stage's path out of the member names. good.txt comes last, so it is
    // restored only if the run carries on after refusing the other two.
    const std::string tar = "tar --format=gnu -C '" + stage.string() + "' -cf '" + (floppy / "BACKUP.TAR").string() +
                            "' DATA/plink/victim data/PLINK/victim DATA/good.txt";
    ASSERT_EQ(std::system(tar.c_str()), 0);

    const RunResult r = run(kPastTitle + R"(key F2
key 8
key Enter
tick 2
screen
key Enter
tick 5
)");
    ASSERT_EQ(r.status, 0) << r.err << r.dump;
    EXPECT_EQ(test_support::slurp(outside / "victim"), "precious");
    // A single entry means that nothing was added beside the victim, under the other spelling for
    // instance.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_EQ(test_support::slurp(drive / "DATA" / "good.txt"), "restored");
    EXPECT_NE(r.out.find("\\DATA\\plink\\victim  not restored: \\DATA\\plink is a symbolic link"), std::string::npos)
        << r.out;
    // The refusal names the link as it is spelt on the drive, although this member was archived as
    // data/PLINK.
    EXPECT_NE(r.out.find("\\data\\PLINK\\victim  not restored: \\DATA\\plink is a symbolic link"), std::string::npos)
        << r.out;
    // Only good.txt counts as restored; the two refused members are left out.
    EXPECT_NE(r.out.find("1 file ("), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Replace it"), std::string::npos) << r.out;
}

TEST_F(DosUtilitiesTest, FormatOfAMappedDriveFormatsNothing) {
    test_support::write_file(floppy / "KEEP.TXT", "precious");
    const RunResult r = run(kPastTitle + R"(key F2
key 1
key Enter
tick 2
screen
key Enter
tick 5
)");
    ASSERT_EQ(r.status, 0) << r.err << r.dump;
    EXPECT_NE(r.out.find("Drive A: is the host directory"), std::string::npos) << r.out;
    // The file was there before the command ran, so its unchanged contents show that the mapped
    // directory was not cleared.
    EXPECT_EQ(test_support::slurp(floppy / "KEEP.TXT"), "precious");
}

}  // namespace
}  // namespace tessaro::e2e
