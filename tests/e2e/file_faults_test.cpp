// Faults on real file systems, end to end: a read-only directory and a full disk under the DOS
// utilities' copy, move and rename, and a full disk under the maintenance screen's delete.
// Each shows the error screen and leaves every file as it was. Small file systems of their own
// are mounted for this, so the tests need root (they are skipped otherwise).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/file_text.h"

namespace tessaro::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPastTitle = "key Enter Enter\n";

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// One F2 file command with its two names, then the error screen with its cause, answered
// with `answer` (N to the retry question of a file that cannot be made, any key otherwise).
std::string failing_command(char item, const std::string& from, const std::string& to,
                            const std::string& cause, char answer = 'N') {
    return "key F2\nkey " + std::string(1, item) + "\ntype \"" + from + "\"\nkey Enter\ntype \"" + to +
           "\"\nkey Enter\ntick 1\nexpect 12 11 \"Cause:     " + cause + "\"\nkey " +
           std::string(1, answer) + "\ntick 2\n";
}

class FileFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount small file systems";
    }
    void TearDown() override {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    }
    bool mount(const fs::path& where, const char* options, unsigned long flags = 0) {
        fs::create_directories(where);
        if (::mount("tmpfs", where.c_str(), "tmpfs", flags, options) != 0) return false;
        mounts_.push_back(where);
        return true;
    }
    // Runs on drive C:, whose root is the run directory.
    RunResult run(const std::string& script) {
        RunOptions o;
        o.environment["TESSARO_DRIVES"] = "C=" + drive.string();
        return place.run(script, o);
    }
    RunPlace place;
    const fs::path drive = place.directory();

private:
    std::vector<fs::path> mounts_;
};

TEST_F(FileFaultsTest, CopyMoveAndRenameOntoAReadOnlyOrFullDiskChangeNothing) {
    ASSERT_TRUE(mount(drive / "RO", "size=64k"));
    test_support::write_file(drive / "RO" / "IN.TXT", "inside");
    ASSERT_EQ(::mount("tmpfs", (drive / "RO").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    ASSERT_TRUE(mount(drive / "SMALL", "size=64k"));
    test_support::write_file(drive / "keep.txt", "keep me");
    const std::string big(200 * 1024, 'b');
    test_support::write_file(drive / "BIG.BIN", big);

    const RunResult r = run(kPastTitle + failing_command('4', "keep.txt", "RO\\\\keep.txt", "Write protected") +
                            failing_command('6', "RO\\\\IN.TXT", "IN.TXT", "Write protected") +
                            failing_command('3', "RO\\\\IN.TXT", "RO\\\\OUT.TXT", "Write protected") +
                            failing_command('4', "BIG.BIN", "SMALL\\\\BIG.BIN", "Disk full") +
                            failing_command('6', "BIG.BIN", "SMALL\\\\BIG.BIN", "Disk full") +
                            failing_command('3', "BIG.BIN", "SMALL\\\\B.BIN", "Disk full"));
    EXPECT_EQ(r.status, 0) << r.err << r.dump;
    EXPECT_EQ(test_support::slurp(drive / "keep.txt"), "keep me");
    EXPECT_EQ(test_support::slurp(drive / "BIG.BIN"), big);
    EXPECT_EQ(names_in(drive / "RO"), std::set<std::string>{"IN.TXT"});
    EXPECT_EQ(test_support::slurp(drive / "RO" / "IN.TXT"), "inside");
    EXPECT_TRUE(fs::is_empty(drive / "SMALL"));
    EXPECT_EQ(names_in(drive), (std::set<std::string>{"BIG.BIN", "keep.txt", "RO", "SMALL", "ZEL01.DBF",
                                                      "ZEL02.DBF", "ZEL03.DBF"}));
}

// The deletion flags of a table's records.
std::string deletion_flags(const fs::path& table) {
    const std::string t = test_support::slurp(table);
    if (t.size() < 32) return "?";
    std::uint32_t count = 0;
    std::uint16_t header = 0, length = 0;
    std::memcpy(&count, t.data() + 4, 4);
    std::memcpy(&header, t.data() + 8, 2);
    std::memcpy(&length, t.data() + 10, 2);
    std::string flags;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = header + std::size_t{i} * length;
        flags += at < t.size() ? t[at] : '?';
    }
    return flags;
}

TEST_F(FileFaultsTest, DeletingOnAFullDiskKeepsTheWholeProgramList) {
    ASSERT_TRUE(mount(drive, "size=512k"));
    // An entry that fills the disk, then F7 on the first entry: the pack cannot be written.
    const RunResult r = run(kPastTitle + R"(key F8
key F6
type "Filler"
key Enter
type "C:\\"
key Enter
type "dd if=/dev/zero of=F"
key Enter Enter Enter
tick 2
key Esc
tick 2
key Down Down
key Enter
tick 5
# dd ends with the disk full, which is reported until a key is pressed
key Enter
tick 2
key F8
key F7
key Y
key Enter
tick 1
expect 10 11 "Operation: PACK"
expect 12 11 "Cause:     Disk full"
key Enter
tick 2
expect 9 6 "Quorvik Version 4.0"
key Esc
tick 2
)");
    EXPECT_EQ(r.status, 0) << r.err << r.dump;
    EXPECT_TRUE(fs::exists(drive / "F")) << "the disk was not filled";
    EXPECT_EQ(deletion_flags(drive / "ZEL01.DBF"), "   ");
    EXPECT_EQ(names_in(drive), (std::set<std::string>{"F", "ZEL01.DBF", "ZEL02.DBF", "ZEL03.DBF"}));
}

}  // namespace
}  // namespace tessaro::e2e
