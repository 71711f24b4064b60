// The directory listing that fills arrays: names, sizes, dates, times and attribute letters.
#include "platform/tables/directory_reader.h"

#include <gtest/gtest.h>

#include <map>

using namespace tessaro::platform;
namespace attr = tessaro::pc::attr;

namespace {

// Letters come out in the fixed order R, H, S, D, A, whichever way the bits are combined:
// directory, hidden and read-only give RHD. The last case sets the low six bits less the volume
// bit, so all five letters show at once.
TEST(DirectoryReader, AttributeLettersInTheirOrder) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, ""},
        {attr::kReadOnly | attr::kArchive, "RA"},
        {attr::kHidden | attr::kSystem, "HS"},
        {attr::kDirectory | attr::kHidden | attr::kReadOnly, "RHD"},
        {0x3F & ~attr::kVolume, "RHSDA"},
    };
    for (auto& [bits, letters] : cases) EXPECT_EQ(attribute_letters(bits), letters);
}

TEST(DirectoryReader, ListingAndArrays) {
    tessaro::pc::DirEntry a{"..", attr::kDirectory, 0, 1989, 12, 19, 9, 5, 0, ""};
    tessaro::pc::DirEntry b{"a long name.text", attr::kArchive, 123456789, 2026, 2, 28, 23, 59, 7, ""};
    tessaro::pc::DirEntry v{"LABEL", attr::kVolume, 0, 1990, 1, 1, 0, 0, 0, ""};
    // The label stands between the two other entries, so dropping it must move the long name up to
    // index 1 in every column.
    auto l = listing_from_entries({a, v, b});
    ASSERT_EQ(l.size(), 2u);  // the volume label is no file
    EXPECT_EQ(l.names[1], "a long name.text");
    EXPECT_EQ(l.sizes[1], 123456789.0);
    EXPECT_EQ(l.dates[0], date_from_ymd(1989, 12, 19));
    EXPECT_EQ(l.times[0], "09:05:00");
    EXPECT_EQ(l.times[1], "23:59:07");
    EXPECT_EQ(l.attributes[0], "D");
    // One array is shorter than the listing of two and one is longer; columns nobody wants are
    // passed as null. The result is still 2, the number of entries listed and not the number
    // stored.
    auto names = Value::array(1).arr();
    auto times = Value::array(3).arr();
    EXPECT_EQ(fill_directory_arrays(l, names, nullptr, nullptr, times, nullptr), 2);
    EXPECT_EQ((*names)[0].str(), "..");  // as many as the array holds
    EXPECT_EQ((*times)[1].str(), "23:59:07");
    EXPECT_TRUE((*times)[2].is_logical());  // untouched
}

}  // namespace

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/lang/error_handler.h"
#include "platform/tables/work_areas.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class DosDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dos_.change_directory(dos_.to_dos(dir_))); }
    tessaro::test_support::TempDir scratch_{"tessaro-dir"};
    const std::string dir_ = scratch_.string();
    // The clock stands at a fixed moment, so dates written through it can be checked exactly. It
    // is declared before dos_, which is built from it.
    tessaro::pc::SystemClock clock_{std::make_unique<tessaro::pc::VirtualTime>(
        tessaro::pc::from_civil(1989, 12, 19, 9, 5, 0))};
    tessaro::pc::Dos dos_{clock_, {{'C', "/"}}};
};

TEST_F(DosDirectoryTest, ListsHiddenSystemAndDirectoryEntries) {
    std::ofstream(dir_ + "/a.txt") << "12345";
    std::ofstream(dir_ + "/.hidden") << "x";
    std::ofstream(dir_ + "/ro.txt") << "r";
    ::chmod((dir_ + "/ro.txt").c_str(), 0444);
    fs::create_directory(dir_ + "/SUB");
    // The blanks after the mask must not count as part of it.
    auto l = read_directory(dos_, "*.*                          ");
    std::map<std::string, std::string> letters;
    // Keyed by name, because the host returns directory entries in no fixed order.
    for (std::size_t i = 0; i < l.size(); ++i) letters[l.names[i]] = l.attributes[i];
    EXPECT_EQ(letters.count("a.txt"), 1u);
    EXPECT_EQ(letters[".hidden"], "H");
    EXPECT_EQ(letters["ro.txt"], "R");
    EXPECT_EQ(letters["SUB"], "D");
    EXPECT_EQ(letters[".."], "D");
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l.names[i] == "a.txt") {
            EXPECT_EQ(l.sizes[i], 5);
        }
    }
    // A mask that matches nothing and a directory that does not exist both give an empty listing,
    // not a fault.
    EXPECT_EQ(read_directory(dos_, "*.DBF").size(), 0u);
    EXPECT_EQ(read_directory(dos_, "NOWHERE\\*.*").size(), 0u);
}

TEST_F(DosDirectoryTest, TablesResolveThroughDosAndDateFromItsClock) {
    ErrorHandler errors;
    WorkAreas tables(dos_, errors);
    tables.create("Zel01", {{"NAME", 'C', 5, 0, 0}});
    ASSERT_TRUE(fs::exists(dir_ + "/Zel01.DBF"));
    tables.use("ZEL01.dbf");  // matched without regard to case
    tables.append_blank();
    EXPECT_EQ(tables.alias(), "ZEL01");
    // The table is closed before its header is read back from the disk.
    tables.close();
    std::ifstream in(dir_ + "/Zel01.DBF", std::ios::binary);
    char head[4];
    in.read(head, 4);
    // Bytes 1 to 3 of a DBF header hold the date of last update, the year counted from 1900: 1989
    // gives 89. The host's own date would fail here.
    EXPECT_EQ(head[1], 89);
    EXPECT_EQ(head[2], 12);
    EXPECT_EQ(head[3], 19);
}

}  // namespace
