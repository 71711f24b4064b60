// The table file: byte layout, field values, files of other tools, damaged files, appends,
// packs and the faults of a full disk or a read-only file system.
#include "platform/tables/dbf.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/file_text.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tessaro::platform;
using tessaro::test_support::slurp;
using tessaro::test_support::write_file;

namespace {

class DbfTest : public ::testing::Test {
protected:
    std::string path(const std::string& n) const { return dir_ + "/" + n; }
    // Must stay above dir_, which is initialised from it; the directory is new for each test.
    tessaro::test_support::TempDir scratch_{"tessaro-dbf"};
    const std::string dir_ = scratch_.string();
};

// A fixed date for the header, so that the bytes of a file do not depend on the day the test runs.
const TableDate kDay{1989, 12, 19};

// With the deletion mark a record takes 1 + 10 + 6 + 8 + 1 = 26 bytes. Tests that open a table
// take the fields from it and not from this list, since those carry their place in the record.
std::vector<FieldDef> sample_fields() {
    return {{"NAME", 'C', 10, 0, 0}, {"QTY", 'N', 6, 2, 0}, {"DAY", 'D', 8, 0, 0}, {"OK", 'L', 1, 0, 0}};
}

// A header made by hand, as another tool would write it.
std::string header_bytes(const std::vector<FieldDef>& fields, std::uint32_t count, int year_byte,
                         bool extra_byte) {
    tessaro::test_support::DbfHeader h;
    for (const FieldDef& f : fields) h.fields.push_back({f.name, f.type, f.length, f.decimals});
    h.count = count;
    // The byte is stored as given: 89 is a year of two digits as other tools write it, while this
    // code's own tables hold the year less 1900.
    h.year = year_byte;
    h.extra_bytes = extra_byte ? 1 : 0;
    return tessaro::test_support::dbf_header(h);
}

TEST_F(DbfTest, NewTableHasThePublishedLayoutByteForByte) {
    // The inner block closes the table before the file is read back, so the bytes compared are the
    // final ones.
    DbfTable::create(path("T.DBF"), "T.DBF", sample_fields(), kDay);
    {
        auto t = DbfTable::open(path("T.DBF"), "T.DBF");
        std::string rec = t->blank_record();
        set_field_value(t->fields()[0], rec, Value("Ann"));
        set_field_value(t->fields()[1], rec, Value(3.5));
        set_field_value(t->fields()[2], rec, Value(date_from_ymd(1989, 12, 19)));
        set_field_value(t->fields()[3], rec, Value(true));
        t->append(rec, TableDate{2026, 12, 20});
        rec[0] = '*';
        t->append(rec, TableDate{2026, 12, 20});
    }
    std::string b = slurp(path("T.DBF"));
    // Four descriptors of 32 bytes, the fixed 32 bytes in front and the terminator make 161; with
    // two records of 26 and the end mark the file has 161 + 52 + 1 = 214 bytes.
    const std::size_t hdr = 32 * 4 + 33, reclen = 1 + 10 + 6 + 8 + 1;
    ASSERT_EQ(b.size(), hdr + 2 * reclen + 1);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x03);
    EXPECT_EQ(static_cast<unsigned char>(b[1]), 126);  // year - 1900 of the last append
    EXPECT_EQ(b[2], 12);
    EXPECT_EQ(b[3], 20);
    EXPECT_EQ(b[4], 2);
    EXPECT_EQ(b.substr(5, 3), std::string(3, '\0'));
    // Lengths are stored low byte first. The casts are needed because 161 is above 127 and would
    // turn negative where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(b[8]) | (static_cast<unsigned char>(b[9]) << 8), static_cast<int>(hdr));
    EXPECT_EQ(static_cast<unsigned char>(b[10]) | (static_cast<unsigned char>(b[11]) << 8), static_cast<int>(reclen));
    // The literal holds zero bytes, so its length is given; without it the string would stop after
    // NAME.
    EXPECT_EQ(b.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(b[32 + 11], 'C');
    EXPECT_EQ(b.substr(32 + 12, 4), std::string(4, '\0'));
    // The second descriptor starts at 64, and QTY has its width at byte 16 of it and its decimals
    // at byte 17.
    EXPECT_EQ(b[64 + 16], 6);
    EXPECT_EQ(b[64 + 17], 2);
    EXPECT_EQ(b[hdr - 1], 0x0D);
    // The parts in order: a blank for a live record, the name padded to 10, 3.5 as "  3.50", the
    // day as 19891219 and T.
    EXPECT_EQ(b.substr(hdr, reclen), " Ann         3.5019891219T");
    EXPECT_EQ(b[hdr + reclen], '*');
    EXPECT_EQ(static_cast<unsigned char>(b.back()), 0x1A);
}

TEST(DbfFieldValues, EncodeAndDecodeEveryType) {
    struct Case {
        FieldDef f;
        Value v;
        std::string stored;
    };
    // Text too long for its field is cut, whereas a number too wide is refused, as the next test
    // shows. The value -3.125 is exact in binary, so it is a true tie: it must round away from
    // zero to -3.13, where printf would commonly give -3.12.
    const Case cases[] = {
        {{"C", 'C', 5, 0, 1}, Value("ab"), "ab   "},
        {{"C", 'C', 3, 0, 1}, Value("abcdef"), "abc"},
        {{"N", 'N', 4, 0, 1}, Value(256), " 256"},
        {{"N", 'N', 7, 2, 1}, Value(-3.125), "  -3.13"},
        {{"N", 'N', 4, 0, 1}, Value(0), "   0"},
        {{"D", 'D', 8, 0, 1}, Value(date_from_ymd(2000, 2, 29)), "20000229"},
        {{"D", 'D', 8, 0, 1}, Value(Date{}), "        "},
        {{"L", 'L', 1, 0, 1}, Value(false), "F"},
    };
    for (const auto& c : cases) {
        // Byte 0 is the deletion mark, so the buffer is one byte longer than the field, and the
        // last number of each definition puts the field at byte 1.
        std::string rec(1 + static_cast<std::size_t>(c.f.length), ' ');
        set_field_value(c.f, rec, c.v);
        EXPECT_EQ(rec.substr(1), c.stored) << c.f.type;
    }
    FieldDef n{"N", 'N', 6, 1, 1};
    EXPECT_EQ(field_value(n, "    2.5").num(), 2.5);
    // A number field left blank reads as zero and is not an error.
    EXPECT_EQ(field_value(n, "       ").num(), 0);
    FieldDef l{"L", 'L', 1, 0, 1};
    // Four letters mean true; the rest, the question mark and the blank of a field never filled in
    // among them, read as false.
    for (char c : std::string("TtYy")) EXPECT_TRUE(field_value(l, std::string(" ") + c).logical()) << c;
    for (char c : std::string("FfNn? ")) EXPECT_FALSE(field_value(l, std::string(" ") + c).logical()) << c;
    FieldDef d{"D", 'D', 8, 0, 1};
    // Month 13 and day 32 give an empty date instead of a fault, so one bad field does not make
    // its record unreadable.
    EXPECT_TRUE(field_value(d, " 19891332").date().empty());  // not a date
    // The 7 stored in a memo field is not shown; the value is the word Memo whatever the field
    // holds.
    EXPECT_EQ(field_value(FieldDef{"M", 'M', 10, 0, 1}, "          7").str(), "Memo");
}

TEST(DbfFieldValues, RefusesValuesThatDoNotFit) {
    std::string rec(5, ' ');
    const std::pair<FieldDef, Value> bad[] = {
        {{"N", 'N', 4, 0, 1}, Value(10000)},        // too wide
        {{"N", 'N', 1, 0, 1}, Value(10)},           // a delay of 10 in a one-digit field
        {{"N", 'N', 4, 0, 1}, Value("12")},         // wrong type
        {{"C", 'C', 4, 0, 1}, Value(12)},
        {{"D", 'D', 8, 0, 1}, Value("19891219")},
        {{"L", 'L', 1, 0, 1}, Value(1)},
    };
    for (const auto& [f, v] : bad) {
        std::string r(1 + static_cast<std::size_t>(f.length), ' ');
        std::string before = r;
        try {
            set_field_value(f, r, v);
            ADD_FAILURE() << "accepted a value for " << f.type;
        } catch (const RuntimeFault& e) {
            // Too wide and wrong type are both reported as an error of the expression, not of the
            // file.
            EXPECT_EQ(e.error().kind, ErrorKind::Expression);
        }
        // A refused value must leave the record as it was: the check has to come before the first
        // byte is changed.
        EXPECT_EQ(r, before);
    }
}

TEST_F(DbfTest, ReadsTablesOfOtherTools) {
    // two-digit year, an extra byte after the terminator, no 0x1A, Y/N logicals, a memo and a
    // 254-character field
    std::vector<FieldDef> f{{"TXT", 'C', 254, 0, 0}, {"FLAG", 'L', 1, 0, 0}, {"NOTES", 'M', 10, 0, 0}};
    std::string h = header_bytes(f, 2, 89, true);
    // The text ends in "tail" at places 250 to 253, so a field cut short would show. Its length,
    // 254, is above 127 and must be read as an unsigned byte.
    std::string r1 = " " + std::string(250, 'x') + "tail" + "Y" + "         1";
    std::string r2 = "*" + std::string(254, ' ') + "N" + "          ";
    write_file(path("O.DBF"), h + r1 + r2);
    auto t = DbfTable::open(path("O.DBF"), "O.DBF");
    ASSERT_EQ(t->fields().size(), 3u);
    EXPECT_EQ(t->record_count(), 2u);
    // The file stops right after its last record; a table without an end mark is not damaged.
    EXPECT_FALSE(t->damage());
    // The year byte 89 is taken as 1989, just as 126 stands for 2026 in the tables written here.
    EXPECT_EQ(t->last_update().year, 1989);
    std::string rec;
    t->read(1, rec);
    EXPECT_EQ(field_value(t->fields()[0], rec).str().substr(250), "tail");
    EXPECT_TRUE(field_value(t->fields()[1], rec).logical());
    EXPECT_EQ(field_value(t->fields()[2], rec).str(), "Memo");
    t->read(2, rec);
    EXPECT_EQ(rec[0], '*');
    EXPECT_FALSE(field_value(t->fields()[1], rec).logical());
}

TEST_F(DbfTest, DamagedFilesEndInTheErrorPathUntouched) {
    auto good = header_bytes(sample_fields(), 1, 89, false) + " Ann         3.5019891219T" + "\x1A";
    std::string too_long_descriptor = good;
    // The header is given as 32 + 96 + 10 = 138 bytes, which ends ten bytes into the fourth
    // descriptor.
    too_long_descriptor[8] = static_cast<char>(32 + 32 * 3 + 10);  // header ends inside field 4
    too_long_descriptor[9] = 0;
    std::string short_record = good;
    // The fields need 26 bytes, so a record of 10 could not hold them and reading would run past
    // its end.
    short_record[10] = 10;  // record length smaller than its fields
    short_record[11] = 0;
    std::string no_fields = good;
    // The terminator stands where the first descriptor should start, so the list of fields is
    // empty.
    no_fields[32] = 0x0D;
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"truncated header", good.substr(0, 20)},
        {"header longer than the file", good.substr(0, 100)},
        {"descriptor past the header", too_long_descriptor},
        {"record length", short_record},
        {"no fields", no_fields},
    };
    for (const auto& [what, bytes] : cases) {
        write_file(path("BAD.DBF"), bytes);
        try {
            DbfTable::open(path("BAD.DBF"), "BAD.DBF");
            ADD_FAILURE() << what << " opened";
        } catch (const RuntimeFault& e) {
            EXPECT_EQ(e.error().kind, ErrorKind::Corrupt) << what;
            EXPECT_EQ(e.error().file, "BAD.DBF");
            EXPECT_EQ(e.error().operation, "USE");
        }
        // Opening must not repair anything: the file has the same bytes after the refusal.
        EXPECT_EQ(slurp(path("BAD.DBF")), bytes) << what;
    }
}

// A field of a type no tool of this kind knows could be neither shown nor written: the table
// is refused when it is opened, the cause naming the field and its type. The types that are
// known (F read as N) open.
TEST_F(DbfTest, FieldsOfUnknownTypesAreRefusedWhenTheTableIsOpened) {
    // Case is ignored: c opens, and x is reported as 'X'. A type that cannot be printed is named
    // by its two hex digits, so a zero byte gives 00h.
    const struct {
        char type;
        const char* cause;  // nullptr: the table opens
    } cases[] = {
        {'C', nullptr}, {'N', nullptr}, {'D', nullptr}, {'L', nullptr}, {'M', nullptr},
        {'F', nullptr}, {'c', nullptr},
        {'X', "Field PHONE has an unknown type 'X'"},
        {'x', "Field PHONE has an unknown type 'X'"},
        {'I', "Field PHONE has an unknown type 'I'"},
        {'\0', "Field PHONE has an unknown type 00h"},
        {'\xC3', "Field PHONE has an unknown type C3h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.type));
        // D, L and M get their usual widths, so that only the type can be the reason for a
        // refusal.
        const int length = c.type == 'D' ? 8 : c.type == 'L' ? 1 : c.type == 'M' ? 10 : 8;
        const std::string bytes =
            header_bytes({{"NAME", 'C', 4, 0, 0}, {"PHONE", c.type, length, 0, 0}}, 0, 89, false) + "\x1A";
        write_file(path("ZEL03.DBF"), bytes);
        try {
            auto t = DbfTable::open(path("ZEL03.DBF"), "ZEL03.DBF");
            EXPECT_EQ(c.cause, nullptr) << "opened";
        } catch (const RuntimeFault& e) {
            // This has to stop the test, since the comparison of causes further down must not be
            // given a null pointer.
            ASSERT_NE(c.cause, nullptr) << e.what();
            EXPECT_EQ(e.error().kind, ErrorKind::Corrupt);
            EXPECT_EQ(e.error().operation, "USE");
            EXPECT_EQ(e.error().cause, c.cause);
        }
        EXPECT_EQ(slurp(path("ZEL03.DBF")), bytes);
    }
}

TEST_F(DbfTest, CountLargerThanTheFileReadsWhatIsThereAndSaysSo) {
    std::string rec = " Ann         3.5019891219T";
    // The header claims five records, but only two whole ones and 7 bytes of a third follow: 59
    // bytes at 26 each give a count of 2.
    std::string bytes = header_bytes(sample_fields(), 5, 89, false) + rec + rec + rec.substr(0, 7);
    write_file(path("C.DBF"), bytes);
    auto t = DbfTable::open(path("C.DBF"), "C.DBF");
    EXPECT_EQ(t->record_count(), 2u);
    ASSERT_TRUE(t->damage());
    EXPECT_EQ(t->damage()->kind, ErrorKind::Corrupt);
    std::string got;
    t->read(2, got);
    EXPECT_EQ(got, rec);
    // The 7 bytes of the third record are not handed out as a short record; asking for it is a
    // fault.
    EXPECT_THROW(t->read(3, got), RuntimeFault);
    // The table is closed first, so that anything written on closing would show in the comparison
    // too.
    t.reset();
    EXPECT_EQ(slurp(path("C.DBF")), bytes);  // opening wrote nothing
}

// An append lands after the last record the header counts; what is there besides the end mark
// is left of a record cut short, and it is not written over.
TEST_F(DbfTest, AnAppendDoesNotWriteOverWhatIsLeftOfARecord) {
    const std::string rec = " Ann         3.5019891219T";
    const std::string head = header_bytes(sample_fields(), 1, 89, false);
    struct Case {
        const char* what;
        std::string after;  // the bytes after the one counted record
        bool appends;
    };
    const Case cases[] = {
        {"end mark", "\x1A", true},
        {"no end mark", "", true},
        {"end mark and zeros", std::string("\x1A\0\0", 3), true},
        {"part of a record", rec.substr(0, 9), false},
        {"part of a record after the end mark", "\x1A" + rec.substr(0, 9), false},
    };
    // The header counts one record in each case, so an append that is allowed returns number 2.
    // Blank filling after the end mark is accepted, but bytes of a record are not, on either side
    // of the mark.
    for (const Case& c : cases) {
        const std::string bytes = head + rec + c.after;
        write_file(path("P.DBF"), bytes);
        auto t = DbfTable::open(path("P.DBF"), "P.DBF");
        try {
            EXPECT_EQ(t->append(rec, kDay), 2u) << c.what;
            // Reached only when the append went through, so it fails the cases that had to be
            // refused; the handler checks the opposite.
            EXPECT_TRUE(c.appends) << c.what;
        } catch (const RuntimeFault& e) {
            EXPECT_FALSE(c.appends) << c.what;
            EXPECT_EQ(e.error().kind, ErrorKind::Corrupt) << c.what;
        }
        t.reset();
        if (!c.appends) {
            EXPECT_EQ(slurp(path("P.DBF")), bytes) << c.what;
        }
    }
}

TEST_F(DbfTest, PackKeepsLiveRecordsAndReplacesTheFileWhole) {
    DbfTable::create(path("P.DBF"), "P.DBF", {{"N", 'N', 3, 0, 0}}, kDay);
    auto t = DbfTable::open(path("P.DBF"), "P.DBF");
    for (int i = 1; i <= 5; ++i) {
        std::string r = t->blank_record();
        set_field_value(t->fields()[0], r, Value(i));
        // Records 2 and 4 are marked deleted, so 1, 3 and 5 remain and record i then holds 2 * i -
        // 1.
        if (i % 2 == 0) r[0] = '*';
        t->append(r, kDay);
    }
    t->pack(kDay);
    ASSERT_EQ(t->record_count(), 3u);
    std::string r;
    for (std::uint32_t i = 1; i <= 3; ++i) {
        t->read(i, r);
        EXPECT_EQ(field_value(t->fields()[0], r).num(), 2.0 * i - 1);
    }
    // One field of three digits gives a header of 65 bytes and records of 4, so the packed file
    // has 65 + 12 + 1 = 78 bytes: nothing of the old length is left behind.
    EXPECT_EQ(fs::file_size(path("P.DBF")), t->header_length() + 3 * t->record_length() + 1);
    int files = 0;
    for (auto& e : fs::directory_iterator(dir_)) (void)e, ++files;
    EXPECT_EQ(files, 1);  // no temporary file left
    t->zap(kDay);
    EXPECT_EQ(t->record_count(), 0u);
}

TEST_F(DbfTest, RefusesBadFieldLists) {
    // Refused are an empty list, an empty name, a name of twelve letters where a descriptor has
    // eleven bytes, the widths 0 and 255, an unknown type, and two names that differ only in case.
    const std::vector<FieldDef> bad[] = {
        {},
        {{"", 'C', 5, 0, 0}},
        {{"TOOLONGNAME1", 'C', 5, 0, 0}},
        {{"A", 'C', 0, 0, 0}},
        {{"A", 'C', 255, 0, 0}},
        {{"A", 'X', 5, 0, 0}},
        {{"A", 'C', 5, 0, 0}, {"a", 'N', 3, 0, 0}},
    };
    for (const auto& f : bad) EXPECT_THROW(DbfTable::create(path("X.DBF"), "X.DBF", f, kDay), RuntimeFault);
    // A refused list must leave no file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(path("X.DBF")));
}

TEST_F(DbfTest, MissingTableIsAnOpenError) {
    try {
        DbfTable::open(path("MISSING.DBF"), "MISSING.DBF");
        ADD_FAILURE();
    } catch (const RuntimeFault& e) {
        // An absent table is reported as an error of opening and not as a corrupt file.
        EXPECT_EQ(e.error().kind, ErrorKind::Open);
        EXPECT_EQ(e.error().cause, "File not found");
    }
}

// A tiny tmpfs: full disk and read-only file system faults on real files.
class DbfSmallDiskTest : public DbfTest {
protected:
    void SetUp() override {
        DbfTest::SetUp();
        mnt_ = path("mnt");
        fs::create_directory(mnt_);
        if (::mount("tmpfs", mnt_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            mounted_ = false;
            // Skipping here leaves out the test body but not TearDown, which is why mounted_ is
            // kept.
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        }
        mounted_ = true;
    }
    void TearDown() override {
        // MNT_DETACH takes the file system away even if a file on it is still open; otherwise the
        // scratch directory could not be removed.
        if (mounted_) ::umount2(mnt_.c_str(), MNT_DETACH);
        DbfTest::TearDown();
    }
    std::string mnt_;
    bool mounted_ = false;
};

TEST_F(DbfSmallDiskTest, FullDiskLeavesTheTableAsItWas) {
    std::string p = mnt_ + "/F.DBF";
    DbfTable::create(p, "F.DBF", {{"TXT", 'C', 250, 0, 0}}, kDay);
    auto t = DbfTable::open(p, "F.DBF");
    std::string rec = t->blank_record();
    std::string before;
    bool failed = false;
    // A record has 251 bytes, so 64 KB is full after some 260 of them; the limit of 1000 only
    // stops the loop if no append ever fails.
    for (int i = 0; i < 1000 && !failed; ++i) {
        // Read again before each append, so that after the loop it holds the file as it was just
        // before the one that failed.
        before = slurp(p);
        try {
            t->append(rec, kDay);
        } catch (const RuntimeFault& e) {
            failed = true;
            EXPECT_EQ(e.error().kind, ErrorKind::Write);
            EXPECT_EQ(e.error().cause, "Disk full");
            EXPECT_EQ(e.error().operation, "APPEND");
        }
    }
    ASSERT_TRUE(failed);
    // Not a single byte may differ: neither a part of the new record nor a higher count in the
    // header may stay.
    EXPECT_EQ(slurp(p), before);
    // a pack needs room for the new file: it fails and keeps the old one
    std::uint32_t count = t->record_count();
    try {
        t->pack(kDay);
        ADD_FAILURE() << "pack on a full disk succeeded";
    } catch (const RuntimeFault& e) {
        EXPECT_EQ(e.error().kind, ErrorKind::Write);
    }
    EXPECT_EQ(t->record_count(), count);
    EXPECT_EQ(slurp(p), before);
    int files = 0;
    for (auto& e : fs::directory_iterator(mnt_)) (void)e, ++files;
    // The unfinished new file of the failed pack must be gone, leaving F.DBF alone.
    EXPECT_EQ(files, 1);
}

TEST_F(DbfSmallDiskTest, ReadOnlyFileSystemRefusesEveryWrite) {
    std::string p = mnt_ + "/R.DBF";
    DbfTable::create(p, "R.DBF", sample_fields(), kDay);
    {
        // The block closes the table before the remount, which Linux refuses while a file is open
        // for writing.
        auto t = DbfTable::open(p, "R.DBF");
        t->append(t->blank_record(), kDay);
    }
    std::string before = slurp(p);
    ASSERT_EQ(::mount("tmpfs", mnt_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    auto t = DbfTable::open(p, "R.DBF");
    // Opening still works, for reading; the refusal comes with each call that would write.
    EXPECT_TRUE(t->read_only());
    EXPECT_THROW(t->append(t->blank_record(), kDay), RuntimeFault);
    EXPECT_THROW(t->write(1, t->blank_record()), RuntimeFault);
    EXPECT_THROW(t->pack(kDay), RuntimeFault);
    EXPECT_THROW(DbfTable::create(mnt_ + "/NEW.DBF", "NEW.DBF", sample_fields(), kDay), RuntimeFault);
    EXPECT_EQ(slurp(p), before);
}

// Interchange with the Python dBASE readers and writers other tools use.
bool python_module(const char* name) {
    // The exit status tells whether the import worked, and it is also not zero when there is no
    // Python at all, so the test is skipped in both cases.
    std::string cmd = std::string("/usr/bin/python3 -c 'import ") + name + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    // A command that cannot be started gives an empty text, which the callers then see as a failed
    // comparison or an absent file.
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST_F(DbfTest, TablesOpenInDbfread) {
    if (!python_module("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed (tools/deps.sh installs it)";
    DbfTable::create(path("T.DBF"), "T.DBF", sample_fields(), kDay);
    {
        auto t = DbfTable::open(path("T.DBF"), "T.DBF");
        for (int i = 1; i <= 3; ++i) {
            std::string r = t->blank_record();
            set_field_value(t->fields()[0], r, Value("row" + std::to_string(i)));
            set_field_value(t->fields()[1], r, Value(i * 1.25));
            set_field_value(t->fields()[2], r, Value(date_from_ymd(1989, 12, i)));
            set_field_value(t->fields()[3], r, Value(i == 2));
            // Row 3 is deleted, so dbfread must list it apart from the two live ones.
            if (i == 3) r[0] = '*';
            t->append(r, kDay);
        }
    }
    std::string script =
        "import dbfread,sys\n"
        "t=dbfread.DBF(sys.argv[1],load=True)\n"
        "print(';'.join('%s,%s,%d,%d'%(f.name,f.type,f.length,f.decimal_count) for f in t.fields))\n"
        "print(len(t.records),len(t.deleted))\n"
        "for r in t.records: print(r['NAME'],r['QTY'],r['DAY'].isoformat(),r['OK'])\n"
        "for r in t.deleted: print('deleted',r['NAME'])\n";
    write_file(path("check.py"), script);
    // Errors go into the same text, so a Python traceback shows up in the failed comparison.
    std::string out = run("/usr/bin/python3 " + path("check.py") + " " + path("T.DBF") + " 2>&1");
    // The 2.50 in the file comes back as 2.5, since dbfread turns the field into a number.
    EXPECT_EQ(out,
              "NAME,C,10,0;QTY,N,6,2;DAY,D,8,0;OK,L,1,0\n"
              "2 1\n"
              "row1 1.25 1989-12-01 False\n"
              "row2 2.5 1989-12-02 True\n"
              "deleted row3\n");
}

TEST_F(DbfTest, TablesWrittenByPythonDbfOpen) {
    if (!python_module("dbf")) GTEST_SKIP() << "python3-dbf is not installed (tools/deps.sh installs it)";
    std::string script =
        "import dbf,sys,datetime\n"
        "t=dbf.Table(sys.argv[1],'NAME C(20); QTY N(5,1); DAY D; OK L',dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append(('Alpha',12.5,datetime.date(1989,12,19),True))\n"
        "t.append(('Beta',-3,datetime.date(2001,1,2),False))\n"
        "t.append(('Gone',0,None,None))\n"
        "dbf.delete(t[2])\n"
        "t.close()\n";
    write_file(path("make.py"), script);
    std::string out = run("/usr/bin/python3 -W ignore " + path("make.py") + " " + path("PY.DBF") + " 2>&1");
    // Without the file the rest makes no sense, so the test stops here and shows what Python
    // printed.
    ASSERT_TRUE(fs::exists(path("PY.DBF"))) << out;
    auto t = DbfTable::open(path("PY.DBF"), "PY.DBF");
    EXPECT_FALSE(t->damage());
    ASSERT_EQ(t->fields().size(), 4u);
    EXPECT_EQ(t->fields()[1].decimals, 1);
    ASSERT_EQ(t->record_count(), 3u);
    std::string r;
    t->read(1, r);
    // The blanks that fill a character field are part of its value: 5 letters and 15 blanks for
    // C(20).
    EXPECT_EQ(field_value(t->fields()[0], r).str(), "Alpha" + std::string(15, ' '));
    EXPECT_EQ(field_value(t->fields()[1], r).num(), 12.5);
    EXPECT_EQ(field_value(t->fields()[2], r).date(), date_from_ymd(1989, 12, 19));
    EXPECT_TRUE(field_value(t->fields()[3], r).logical());
    t->read(2, r);
    EXPECT_EQ(field_value(t->fields()[1], r).num(), -3);
    t->read(3, r);
    // A deleted record still counts and can be read; only its first byte tells it apart. Its date
    // was given as None and comes back empty.
    EXPECT_EQ(r[0], '*');
    EXPECT_TRUE(field_value(t->fields()[2], r).date().empty());
}

}  // namespace
