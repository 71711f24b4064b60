/*
 * Checks how variables are written to a memory file and read back, both as bytes in memory and
 * through files on disk. Expected images are put together by hand from 32-byte headers and raw
 * values, so the encoder and decoder are tested against fixed bytes and not only against each
 * other. Later tests cover failure: a damaged file must set no variable, and a failed save must
 * leave the old file as it was. The tests that touch the disk work in a temporary directory
 * belonging to the fixture, and one of them counts its entries to detect leftovers.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "platform/lang/variables.h"
#include "platform/tables/mem_file.h"
#include "support/file_text.h"
#include "support/temp_dir.h"
#include "support/value_printing.h"

namespace tessaro::platform {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;

class MemFileTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so no test sees another's files.
    test_support::TempDir dir{"tessaro-mem"};

    std::string path(const char* name) const { return (dir / name).string(); }
};

// A 32-byte header by hand.
std::string header(std::string_view name, unsigned char type, unsigned char len,
                   unsigned char dec) {
    // Starts from zeros, so a short name is already NUL-terminated and the bytes not set below
    // stay zero.
    std::string h(32, '\0');
    // Copies at most 11 bytes, the room before the type byte. A name of exactly 11 leaves no NUL,
    // which one test below relies on.
    std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 11));
    h[11] = static_cast<char>(type);
    h[16] = static_cast<char>(len);
    h[17] = static_cast<char>(dec);
    return h;
}

// Numbers and dates both store their value this way. For 2.0 the result is seven zero bytes and
// then 0x40.
std::string le_double(double d) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &d, 8);  // the test hosts are little-endian
    return s;
}

TEST_F(MemFileTest, SmallFileMatchesThePublishedLayoutByteForByte) {
    Variables v;
    v.set("Q_PORT", 2);
    v.set("O_EXT", true);
    v.set("MCOMPANY", "Acme");
    v.set("ADATE", date_from_ymd(1989, 12, 19));
    v.set("RATE", 2.5);
    // Type bytes are the letter with the high bit set: 'N' is 0x4E, so 0xCE. A text's length
    // counts its NUL, so "Acme" has 5, and the date is a day number held as a double. Strings with
    // a NUL inside are given an explicit length, or they would stop short at it.
    const std::string want = header("Q_PORT", 0xCE, 10, 0) + le_double(2) +
                             header("O_EXT", 0xCC, 1, 0) + std::string(1, '\1') +
                             header("MCOMPANY", 0xC3, 5, 0) + std::string("Acme\0", 5) +
                             header("ADATE", 0xC4, 8, 0) + le_double(2447880) +
                             header("RATE", 0xCE, 12, 1) + le_double(2.5) + "\x1A";
    EXPECT_EQ(MemFile::encode(v), want);
    MemFile::save(path("ALL.MEM"), v);
    EXPECT_EQ(slurp(path("ALL.MEM")), want);
}

TEST_F(MemFileTest, EveryTypeRoundTripsAndOnlySelectedNamesAreSaved) {
    Variables v;
    const std::string long_text(300, 'x');
    v.set("MX_TR1", 6);
    v.set("MX_PAL0", 63);
    v.set("MX_NEG", -1234.5678);
    v.set("MX_TEXT", long_text);
    v.set("MX_EMPTY", "");
    v.set("MX_DAY", date_from_ymd(2024, 2, 29));
    v.set("MX_NODAY", Date{});
    v.set("MX_NO", false);
    v.set("SCREEN", "w/b");
    v.declare_array("MX_ARR", 3);  // arrays have no place in a memory file
    // The mask leaves SCREEN out. MX_ARR matches it and is still skipped.
    MemFile::save(path("LOCATION.MEM"), v, "MX_*");

    Variables back;
    // Two variables exist beforehand: SCREEN is not in the file and must survive, while MX_TR1 is
    // in it and must change from 99 to 6.
    back.set("SCREEN", "kept");
    back.set("MX_TR1", 99);
    MemFile::restore(path("LOCATION.MEM"), back);
    EXPECT_EQ(back.get_string("SCREEN"), "kept");  // restoring releases nothing
    EXPECT_EQ(back.get_number("MX_TR1"), 6);
    EXPECT_EQ(back.get_number("MX_PAL0"), 63);
    EXPECT_EQ(back.get_number("MX_NEG"), -1234.5678);
    EXPECT_EQ(back.get_string("MX_TEXT"), long_text);
    // Compares whole values, so the type has to come back as well: an empty text must stay a text.
    EXPECT_EQ(back.get("MX_EMPTY"), Value(""));
    EXPECT_EQ(back.get_date("MX_DAY"), date_from_ymd(2024, 2, 29));
    EXPECT_EQ(back.get("MX_NODAY"), Value(Date{}));
    EXPECT_EQ(back.get("MX_NO"), Value(false));
    EXPECT_FALSE(back.exists("MX_ARR"));
    // Variables that existed keep their places, SCREEN and MX_TR1 first; the new ones follow in
    // file order.
    EXPECT_EQ(back.names(), (std::vector<std::string>{"SCREEN", "MX_TR1", "MX_PAL0", "MX_NEG",
                                                      "MX_TEXT", "MX_EMPTY", "MX_DAY",
                                                      "MX_NODAY", "MX_NO"}));

    // The false turns the mask round and saves what does not match, which leaves SCREEN alone.
    MemFile::save(path("REST.MEM"), v, "MX_*", false);
    const auto rest = MemFile::decode(slurp(path("REST.MEM")));
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].name, "SCREEN");
}

TEST_F(MemFileTest, ReadsTheVariantsOtherWritersProduce) {
    // The long text's length is 301 with its NUL: the low byte is 45 and the high byte 1, and 256
    // + 45 gives 301 again.
    const std::string image =
        // type letters without the high bit, garbage after the name's NUL
        header(std::string_view("A\0junk", 6), 'N', 8, 0) + le_double(7) + header("B", 'L', 1, 0) + "\x05" +
        // a text of 300 characters: length's high byte in the decimals byte
        header("LONG", 0xC3, 301 & 0xFF, 301 >> 8) + std::string(300, 'y') + '\0' +
        // a name filling all eleven bytes, and no end mark at all
        header("ELEVENCHARS", 0xC3, 3, 0) + std::string("hi\0", 3);
    const auto e = MemFile::decode(image);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].name, "A");
    EXPECT_EQ(e[0].value, Value(7));
    // The stored byte is 5, so a logical need not be exactly 1 to be true.
    EXPECT_EQ(e[1].value, Value(true));
    EXPECT_EQ(e[2].value, Value(std::string(300, 'y')));
    // Ten characters are kept of a name that fills all eleven bytes.
    EXPECT_EQ(e[3].name, "ELEVENCHAR");
    EXPECT_EQ(e[3].value, Value("hi"));
    // Anything after the end mark is not read.
    EXPECT_EQ(MemFile::decode(header("X", 'L', 1, 0) + "\x01\x1A" + "trailing junk").size(), 1u);
    // An empty file and a lone end mark both mean no variables, not damage.
    EXPECT_TRUE(MemFile::decode("").empty());
    EXPECT_TRUE(MemFile::decode("\x1A").empty());
}

TEST_F(MemFileTest, DamagedFilesSetNothing) {
    const std::string good = header("GOOD", 0xCE, 10, 0) + le_double(1);
    // Each image begins with a sound entry, so a restore that set variables while still reading
    // would leave GOOD behind.
    const std::string damaged[] = {
        good + header("CUT", 0xC3, 20, 0) + "short",  // text cut short
        good + header("CUT", 0xCE, 10, 0) + "1234",   // number cut short
        good + header("CUT", 0xCC, 1, 0),             // logical with no byte
        good + std::string(10, 'h'),                  // header cut short
        good + header("BAD", 0xC1, 1, 0) + "x",       // unknown type
        good + header("", 0xCC, 1, 0) + "\x01",       // no name
        good + header("NAN", 0xCE, 10, 0) + le_double(NAN),
    };
    for (const std::string& image : damaged) {
        test_support::write_file(path("BAD.MEM"), image);
        Variables v;
        try {
            MemFile::restore(path("BAD.MEM"), v);
            ADD_FAILURE() << "no fault";
        } catch (const RuntimeFault& f) {
            EXPECT_EQ(f.error().kind, ErrorKind::Corrupt);
            // The fault carries the bare file name, though the full path was passed in.
            EXPECT_EQ(f.error().file, "BAD.MEM");
        }
        EXPECT_EQ(v.size(), 0u);
    }
}

TEST_F(MemFileTest, MissingFileIsAnOpenFaultOrNothingAtAll) {
    Variables v;
    try {
        // The last argument is the name shown in the message, in place of the long temporary path.
        MemFile::restore(path("FONT.MEM"), v, "FONT.MEM");
        ADD_FAILURE() << "no fault";
    } catch (const RuntimeFault& f) {
        EXPECT_EQ(f.error().kind, ErrorKind::Open);
        EXPECT_EQ(f.error().dos_code, 2);
        EXPECT_EQ(f.error().describe(), "RESTORE FONT.MEM: File not found");
    }
    // Absence is an ordinary answer here: false, with no fault and no variable touched.
    EXPECT_FALSE(MemFile::restore_if_exists(path("FONT.MEM"), v));
    EXPECT_EQ(v.size(), 0u);
    v.set("MX_1", 3);
    MemFile::save(path("FONT.MEM"), v, "MX_1");
    Variables w;
    EXPECT_TRUE(MemFile::restore_if_exists(path("FONT.MEM"), w));
    EXPECT_EQ(w.get_number("MX_1"), 3);
}

TEST_F(MemFileTest, FailedSaveLeavesTheOldFileAndNoLitter) {
    Variables v;
    v.set("O_EXT", true);
    MemFile::save(path("USE_EXT.MEM"), v);
    const std::string before = slurp(path("USE_EXT.MEM"));

    // Pushes the file well past the 1000-byte limit set below.
    v.set("BIG", std::string(5000, 'b'));
    // A file size limit makes the write fail part-way, as a full disk would.
    struct rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process; ignored, it lets the write return an error that
    // save can report.
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    bool faulted = false;
    try {
        MemFile::save(path("USE_EXT.MEM"), v);
    } catch (const RuntimeFault& f) {
        faulted = true;
        EXPECT_EQ(f.error().kind, ErrorKind::Write);
        EXPECT_EQ(f.error().cause, "Disk full");
    }
    // Limit and handler are put back before the checks, so that later writes by the test program
    // are not cut off too.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(faulted);
    EXPECT_EQ(slurp(path("USE_EXT.MEM")), before);
    // One entry in the directory means the unfinished copy was removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A directory that does not exist: nothing to write into.
    try {
        MemFile::save(path("nodir/X.MEM"), v);
        ADD_FAILURE() << "no fault";
    } catch (const RuntimeFault& f) {
        EXPECT_EQ(f.error().kind, ErrorKind::Write);
    }
}

TEST_F(MemFileTest, OddFilesUnderTheNameAreNeitherHungOnNorReplaced) {
    // A plain open of a FIFO for reading waits until a writer appears, so restore has to turn it
    // away without waiting.
    ASSERT_EQ(mkfifo(path("FIFO.MEM").c_str(), 0600), 0);
    Variables v;
    v.set("X", 1);
    EXPECT_THROW(MemFile::restore(path("FIFO.MEM"), v), RuntimeFault);  // returns, no hang
    EXPECT_THROW(MemFile::save(path("FIFO.MEM"), v), RuntimeFault);
    EXPECT_TRUE(fs::is_fifo(path("FIFO.MEM")));
    fs::create_directory(dir / "DIR.MEM");
    EXPECT_THROW(MemFile::restore(path("DIR.MEM"), v), RuntimeFault);
    EXPECT_THROW(MemFile::save(path("DIR.MEM"), v), RuntimeFault);

    // A settings file kept elsewhere through a link stays linked.
    MemFile::save(path("REAL.MEM"), v);
    fs::create_symlink(dir / "REAL.MEM", dir / "LINK.MEM");
    v.set("X", 2);
    MemFile::save(path("LINK.MEM"), v);
    // Renaming a new file onto the link would have replaced the link itself; the save has to reach
    // the file it points to.
    EXPECT_TRUE(fs::is_symlink(dir / "LINK.MEM"));
    Variables w;
    MemFile::restore(path("REAL.MEM"), w);
    EXPECT_EQ(w.get_number("X"), 2);
}

TEST_F(MemFileTest, DosPathsAreResolvedWithoutRegardToCase) {
    pc::SystemClock clock(std::make_unique<pc::VirtualTime>(0));
    // Drive D stands for the temporary directory; no other drive is mapped.
    pc::Dos dos(clock, {{'D', dir.string()}});
    Variables v;
    v.set("Q_PORT", 3);
    MemFile::save(dos, "D:\\com_port.mem", v, "Q_PORT");
    // A new file keeps the case it was given, and the restore below finds it by the upper-case
    // name.
    EXPECT_TRUE(fs::exists(dir / "com_port.mem"));
    Variables w;
    MemFile::restore(dos, "D:\\COM_PORT.MEM", w);
    EXPECT_EQ(w.get_number("Q_PORT"), 3);
    EXPECT_FALSE(MemFile::restore_if_exists(dos, "D:\\PALETTE.MEM", w));
    try {
        // Drive Q is not mapped, so there is nowhere to write. The fault names the DOS path as the
        // caller gave it.
        MemFile::save(dos, "Q:\\X.MEM", v);
        ADD_FAILURE() << "no fault";
    } catch (const RuntimeFault& f) {
        EXPECT_EQ(f.error().kind, ErrorKind::Write);
        EXPECT_EQ(f.error().file, "Q:\\X.MEM");
    }
}

}  // namespace
}  // namespace tessaro::platform
