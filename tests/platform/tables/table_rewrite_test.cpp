// Widening a field: every other field, record, mark and value kept, the widened values in
// their alignment, and the old table untouched by every fault.
#include "platform/tables/table_rewrite.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "support/file_text.h"
#include "support/temp_dir.h"

namespace tessaro::platform {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;

const TableDate kDay{1989, 12, 19};

class TableRewriteTest : public ::testing::Test {
protected:
    // A table of three records: a text, a one-digit number, a date, a logical, a number with
    // decimals; the second record marked deleted.
    void SetUp() override {
        DbfTable::create(path(), "T.DBF",
                         {{"NAME", 'C', 6, 0, 0}, {"SAVER", 'N', 1, 0, 0}, {"DAY", 'D', 8, 0, 0},
                          {"OK", 'L', 1, 0, 0}, {"QTY", 'N', 6, 2, 0}},
                         kDay);
        auto t = DbfTable::open(path(), "T.DBF");
        for (int i = 1; i <= 3; ++i) {
            std::string r = t->blank_record();
            const auto& f = t->fields();
            set_field_value(f[0], r, Value("row" + std::to_string(i)));
            set_field_value(f[1], r, Value(i + 4));
            set_field_value(f[2], r, Value(date_from_ymd(1989, 12, i)));
            set_field_value(f[3], r, Value(i == 2));
            set_field_value(f[4], r, Value(i * 1.25));
            if (i == 2) r[0] = '*';
            t->append(r, kDay);
        }
    }
    std::string path() const { return dir_.file("T.DBF"); }
    // Every record as text: mark, then each field's value.
    std::vector<std::string> records() const {
        auto t = DbfTable::open(path(), "T.DBF", true);
        std::vector<std::string> out;
        std::string raw;
        for (std::uint32_t n = 1; n <= t->record_count(); ++n) {
            t->read(n, raw);
            std::string line(1, raw[0]);
            for (const FieldDef& f : t->fields()) {
                const Value v = field_value(f, raw);
                line += "|" + (v.is_string() ? v.str() : v.is_number() ? std::to_string(v.num())
                               : v.is_logical() ? std::string(v.logical() ? "T" : "F")
                                                : std::to_string(v.date().jdn));
            }
            out.push_back(line);
        }
        return out;
    }
    std::size_t files_in_directory() const {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir_.path())) (void)e, ++n;
        return n;
    }
    test_support::TempDir dir_{"tessaro-rewrite"};
};

TEST_F(TableRewriteTest, AWiderFieldKeepsEveryRecordMarkAndValue) {
    const std::vector<std::string> before = records();
    ASSERT_TRUE(widen_field(path(), "T.DBF", "saver", 3, kDay));
    EXPECT_EQ(records(), before);
    auto t = DbfTable::open(path(), "T.DBF", true);
    EXPECT_EQ(t->fields()[1].length, 3);
    EXPECT_EQ(t->record_length(), 1u + 6 + 3 + 8 + 1 + 6);
    std::string raw;
    t->read(1, raw);
    EXPECT_EQ(raw.substr(7, 3), "  5");  // numbers stay right-aligned
    EXPECT_EQ(raw.substr(10, 8), "19891201");
    EXPECT_EQ(files_in_directory(), 1u);
}

TEST_F(TableRewriteTest, AWiderTextFieldKeepsItsTextsLeftAligned) {
    ASSERT_TRUE(widen_field(path(), "T.DBF", "NAME", 10, kDay));
    auto t = DbfTable::open(path(), "T.DBF", true);
    std::string raw;
    t->read(3, raw);
    EXPECT_EQ(raw.substr(1, 10), "row3      ");
    EXPECT_EQ(raw.substr(11, 1), "7");
}

TEST_F(TableRewriteTest, AFieldAlreadyThatWideLeavesTheFileAlone) {
    const std::string before = slurp(path());
    EXPECT_FALSE(widen_field(path(), "T.DBF", "QTY", 6, kDay));
    EXPECT_FALSE(widen_field(path(), "T.DBF", "QTY", 4, kDay));
    EXPECT_EQ(slurp(path()), before);
}

TEST_F(TableRewriteTest, EveryFaultLeavesTheOldTable) {
    const std::string before = slurp(path());
    const struct {
        const char* what;
        std::string file;
        const char* field;
        int length;
        ErrorKind kind;
    } cases[] = {
        {"no such field", path(), "NOTHERE", 3, ErrorKind::Other},
        {"a date", path(), "DAY", 10, ErrorKind::Other},
        {"a logical", path(), "OK", 2, ErrorKind::Other},
        {"past what a number may be", path(), "SAVER", 20, ErrorKind::Other},
        {"no such table", dir_.file("NONE.DBF"), "SAVER", 3, ErrorKind::Open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            widen_field(c.file, "T.DBF", c.field, c.length, kDay);
            ADD_FAILURE() << "no fault";
        } catch (const RuntimeFault& f) {
            EXPECT_EQ(f.error().kind, c.kind) << f.error().describe();
        }
        EXPECT_EQ(slurp(path()), before);
        EXPECT_EQ(files_in_directory(), 1u);
    }
}

TEST_F(TableRewriteTest, ADamagedOrBusyTableIsNotRewritten) {
    {
        auto busy = DbfTable::open(path(), "T.DBF");
        const std::string before = slurp(path());
        EXPECT_THROW(widen_field(path(), "T.DBF", "SAVER", 3, kDay), RuntimeFault);
        EXPECT_EQ(slurp(path()), before);
    }
    // The header counts more records than the file holds: what is missing would be lost.
    fs::resize_file(path(), fs::file_size(path()) - 30);
    const std::string before = slurp(path());
    try {
        widen_field(path(), "T.DBF", "SAVER", 3, kDay);
        ADD_FAILURE() << "no fault";
    } catch (const RuntimeFault& f) {
        EXPECT_EQ(f.error().kind, ErrorKind::Corrupt) << f.error().describe();
    }
    EXPECT_EQ(slurp(path()), before);
    EXPECT_EQ(files_in_directory(), 1u);
}

TEST_F(TableRewriteTest, TheFileKeepsItsPermissions) {
    fs::permissions(path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(widen_field(path(), "T.DBF", "SAVER", 2, kDay));
    EXPECT_EQ(fs::status(path()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(TableRewriteTest, AReadOnlyFileSystemRefusesTheRewrite) {
    const fs::path mnt = dir_ / "mnt";
    fs::create_directory(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const std::string p = (mnt / "T.DBF").string();
    fs::copy_file(path(), p);
    const std::string before = slurp(p);
    ASSERT_EQ(::mount("tmpfs", mnt.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    try {
        widen_field(p, "T.DBF", "SAVER", 3, kDay);
        ADD_FAILURE() << "no fault";
    } catch (const RuntimeFault& f) {
        EXPECT_EQ(f.error().kind, ErrorKind::Write) << f.error().describe();
    }
    EXPECT_EQ(slurp(p), before);
    ::umount2(mnt.c_str(), MNT_DETACH);
}

// A table made by another program names its own code page; rewriting the table for a wider
// field or packing it must not make its text read as another one's.
TEST_F(TableRewriteTest, ATableMadeElsewhereKeepsItsCodePage) {
    EXPECT_EQ(DbfTable::open(path(), "T.DBF", true)->language_driver(), DbfTable::kCodePage437);
    constexpr std::uint8_t kWindowsAnsi = 0x57;
    {
        std::FILE* f = std::fopen(path().c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, DbfTable::kLanguageDriverOffset, SEEK_SET);
        std::fputc(kWindowsAnsi, f);
        std::fclose(f);
    }
    ASSERT_TRUE(widen_field(path(), "T.DBF", "SAVER", 3, kDay));
    EXPECT_EQ(DbfTable::open(path(), "T.DBF", true)->language_driver(), kWindowsAnsi);
    DbfTable::open(path(), "T.DBF")->pack(kDay);
    EXPECT_EQ(DbfTable::open(path(), "T.DBF", true)->language_driver(), kWindowsAnsi);
}

TEST_F(TableRewriteTest, TheWiderTableOpensInDbfread) {
    if (std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-dbfread is not installed (tools/deps.sh installs it)";
    ASSERT_TRUE(widen_field(path(), "T.DBF", "SAVER", 3, kDay));
    const std::string script = dir_.file("check.py");
    test_support::write_file(
        script,
        "import dbfread,sys\n"
        "t=dbfread.DBF(sys.argv[1],load=True)\n"
        "print(';'.join('%s,%s,%d,%d'%(f.name,f.type,f.length,f.decimal_count) for f in t.fields))\n"
        "for r in t.records: print(r['NAME'],r['SAVER'],r['DAY'].isoformat(),r['OK'],r['QTY'])\n"
        "for r in t.deleted: print('deleted',r['NAME'],r['SAVER'])\n");
    std::string out;
    FILE* p = ::popen(("/usr/bin/python3 " + script + " " + path() + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    EXPECT_EQ(out,
              "NAME,C,6,0;SAVER,N,3,0;DAY,D,8,0;OK,L,1,0;QTY,N,6,2\n"
              "row1 5 1989-12-01 False 1.25\n"
              "row3 7 1989-12-03 False 3.75\n"
              "deleted row2 6\n");
}

}  // namespace
}  // namespace tessaro::platform
