#include <gtest/gtest.h>

#include <algorithm>
#include <sys/xattr.h>

#include "pc/dos_fixture.h"
#include "support/scoped_env.h"

namespace tessaro::pc {
namespace {

using testing_support::DosTest;

TEST(DosWildcard, MatchesAsDosDoes) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "README", true},            // every name
        {"*.*", "file.txt", true},
        {"*.*", "archive.tar.gz", true},
        {"*.*", ".profile", true},
        {"*.DBF", "menu.dbf", true},        // case never matters
        {"*.DBF", "menu.dbt", false},
        {"*.DBF", "menu.dbf.bak", false},   // the extension is after the last dot
        {"*", "README", true},              // "*" is "*.": names without extension
        {"*", "file.txt", false},
        {"*.", "README", true},
        {"A?C.TXT", "abc.txt", true},
        {"A?C.TXT", "ac.txt", false},       // `?` inside a part needs a character
        {"AB?.TXT", "ab.txt", true},        // ... but matches the end of the part
        {"FILE????.*", "file.c", true},
        {"A*B.TXT", "axyz.txt", true},      // after `*` the part's mask is ignored
        {"*.T*", "notes.txt", true},
        {"*.T*", "notes", false},
        {"LONGNAME*.*", "longname with spaces.doc", true},
        {"*.tar.gz", "backup.tar.gz", true},  // several dots: the whole name as a pattern
        {"*.tar.gz", "backup.gz", false},
        {"a?c.*.gz", "abc.tar.gz", true},
        {"file.txt", "FILE.TXT", true},
        {"file.txt", "file.txt2", false},
        {"file", "file.txt", false},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"", "x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos_wildcard_match(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

class DosSearch : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        write_file("FILE.TXT", "12345");
        write_file("readme", "");
        write_file(".hidden", "");
        write_file("archive.tar.gz", "");
        make_dir("SubDir");
        write_file("SubDir/inner.dbf", "");
    }
    std::vector<std::string> names(std::string_view mask, std::uint8_t attributes) {
        std::vector<std::string> out;
        Dos::Search s;
        DirEntry e;
        DosFault f = dos_->find_first(mask, attributes, s, e);
        while (!f) {
            out.push_back(e.name);
            f = dos_->find_next(s, e);
        }
        return out;
    }
};

TEST_F(DosSearch, AttributesChooseWhatIsListed) {
    make_dos();
    using V = std::vector<std::string>;
    EXPECT_EQ(names("*.*", 0), (V{"FILE.TXT", "archive.tar.gz", "readme"}));
    EXPECT_EQ(names("*.*", attr::kHidden), (V{".hidden", "FILE.TXT", "archive.tar.gz", "readme"}));
    EXPECT_EQ(names("*.*", attr::kDirectory),
              (V{"FILE.TXT", "SubDir", "archive.tar.gz", "readme"}));  // no dots at a root
    EXPECT_EQ(names("*", 0), (V{"readme"}));
    EXPECT_EQ(names("subdir\\*.*", attr::kDirectory), (V{".", "..", "inner.dbf"}));
    EXPECT_EQ(names("C:\\SUBDIR\\*.DBF", 0), (V{"inner.dbf"}));
    EXPECT_EQ(names("\\subdir\\", 0), (V{"inner.dbf"}));  // no name: every name
}

TEST_F(DosSearch, EntriesCarrySizeAttributesAndTime) {
    make_dos();
    Dos::Search s;
    DirEntry e;
    ASSERT_FALSE(dos_->find_first("file.txt", attr::kDirectory, s, e));
    EXPECT_EQ(e.name, "FILE.TXT");
    EXPECT_EQ(e.size, 5u);
    EXPECT_EQ(e.attributes, 0);  // never the archive bit from the host
    EXPECT_EQ(e.host_path, root_ + "/FILE.TXT");
    EXPECT_GE(e.year, 2000);
    EXPECT_EQ(dos_->find_next(s, e).code, dos_error::kNoMoreFiles);
    ASSERT_FALSE(dos_->find_first("SUBDIR", attr::kDirectory, s, e));
    EXPECT_EQ(e.attributes, attr::kDirectory);
    EXPECT_EQ(e.size, 0u);
}

TEST_F(DosSearch, FailuresReportTheirCause) {
    make_dos();
    Dos::Search s;
    DirEntry e;
    EXPECT_EQ(dos_->find_first("*.xyz", 0, s, e).code, dos_error::kFileNotFound);
    EXPECT_EQ(dos_->find_first("\\nodir\\*.*", 0, s, e).code, dos_error::kPathNotFound);
    EXPECT_EQ(dos_->find_first("Q:*.*", 0, s, e).code, dos_error::kInvalidDrive);
    EXPECT_EQ(dos_->find_first("*.*", attr::kVolume, s, e).code, dos_error::kNoMoreFiles);
}

TEST_F(DosSearch, HostAttributes) {
    ASSERT_EQ(::chmod((root_ + "/readme").c_str(), 0444), 0);
    ASSERT_EQ(::symlink("nowhere", (root_ + "/dangling").c_str()), 0);
    struct Case {
        const char* name;
        std::uint8_t attributes;
    };
    const Case cases[] = {
        {"FILE.TXT", 0},
        {"readme", attr::kReadOnly},
        {".hidden", attr::kHidden},
        {"SubDir", attr::kDirectory},
        {"dangling", attr::kSystem},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dos::host_attributes(root_ + "/" + c.name), c.attributes) << c.name;
    EXPECT_EQ(Dos::host_attributes("/dev/null"), attr::kSystem);
    // A system entry is listed only when asked for.
    make_dos();
    auto plain = names("*.*", 0);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "dangling"), 0);
    auto all = names("*.*", attr::kSystem);
    EXPECT_EQ(std::count(all.begin(), all.end(), "dangling"), 1);
}

TEST_F(DosSearch, SambaAttributesWinWhenPresent) {
    const std::string path = root_ + "/FILE.TXT";
    if (::setxattr(path.c_str(), "user.DOSATTRIB", "0x23", 5, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    EXPECT_EQ(Dos::host_attributes(path), attr::kReadOnly | attr::kHidden | attr::kArchive);
    // The binary form: version 4, then flags and the attribute word.
    const unsigned char blob[] = {4, 0, 4, 0, 0x01, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(::setxattr(path.c_str(), "user.DOSATTRIB", blob, sizeof blob, 0), 0);
    EXPECT_EQ(Dos::host_attributes(path), attr::kHidden | attr::kSystem);
    // A directory stays a directory whatever the attribute says.
    const std::string dir = root_ + "/SubDir";
    ASSERT_EQ(::setxattr(dir.c_str(), "user.DOSATTRIB", "0x2", 4, 0), 0);
    EXPECT_EQ(Dos::host_attributes(dir), attr::kHidden | attr::kDirectory);
}

TEST_F(DosSearch, AScanReadsTheSameEntriesAsTheSearchWhenAskedFor) {
    ASSERT_EQ(::chmod((root_ + "/readme").c_str(), 0444), 0);
    ASSERT_EQ(::symlink("nowhere", (root_ + "/SubDir/dangling").c_str()), 0);
    write_file("SubDir/.secret", "1234567");
    make_dos();
    for (const char* mask : {"*.*", "subdir\\*.*", "*.TXT"}) {
        const std::uint8_t all = attr::kHidden | attr::kSystem | attr::kDirectory;
        Dos::Search search;
        DirEntry first;
        ASSERT_FALSE(dos_->find_first(mask, all, search, first)) << mask;
        DirectoryScan scan;
        ASSERT_FALSE(dos_->scan(mask, all, scan)) << mask;
        ASSERT_EQ(scan.size(), search.entries.size()) << mask;
        // Backwards, each entry on its own: the details do not depend on the order asked.
        for (std::size_t i = scan.size(); i-- > 0;) {
            const DirEntry& e = search.entries[i];
            const DirEntry got = scan.entry(i);
            EXPECT_EQ(got.name, e.name);
            EXPECT_EQ(got.attributes, e.attributes) << e.name;
            EXPECT_EQ(got.size, e.size) << e.name;
            EXPECT_EQ(got.host_path, e.host_path) << e.name;
            auto stamp = [](const DirEntry& x) {
                return std::vector<int>{x.year, x.month, x.day, x.hour, x.minute, x.second};
            };
            EXPECT_EQ(stamp(got), stamp(e)) << e.name;
        }
    }
}

TEST_F(DosSearch, AScanKeepsItsDirectoryWhenTheDirectoryIsRenamed) {
    make_dos();
    DirectoryScan scan;
    // Every kind of entry asked for: nothing needs looking at before it is wanted.
    const std::uint8_t all = attr::kHidden | attr::kSystem | attr::kDirectory;
    ASSERT_FALSE(dos_->scan("subdir\\*.dbf", all, scan));
    ASSERT_EQ(scan.size(), 1u);
    ASSERT_EQ(::rename((root_ + "/SubDir").c_str(), (root_ + "/Moved").c_str()), 0);
    write_file("Moved/inner.dbf", "abc");
    // Read through the directory's own descriptor: the file it listed, wherever it went.
    EXPECT_EQ(scan.entry(0).size, 3u);
    EXPECT_EQ(scan.attributes(0), 0);
}

TEST_F(DosSearch, AListingReadsSambaAttributesWhereTheDirectoryHoldsThem) {
    const std::string dir = root_ + "/SubDir";
    if (::setxattr(dir.c_str(), "user.DOSATTRIB", "0x10", 5, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(::setxattr((dir + "/inner.dbf").c_str(), "user.DOSATTRIB", "0x23", 5, 0), 0);
    make_dos();
    DirectoryScan scan;
    ASSERT_FALSE(dos_->scan("subdir\\inner.dbf", attr::kHidden, scan));
    ASSERT_EQ(scan.size(), 1u);
    EXPECT_EQ(scan.attributes(0), attr::kReadOnly | attr::kHidden | attr::kArchive);
    // Hidden by its attribute: a search that does not ask for hidden files leaves it out.
    EXPECT_EQ(dos_->scan("subdir\\inner.dbf", 0, scan).code, dos_error::kFileNotFound);
}

class DosClock : public DosTest {};

TEST_F(DosClock, SetDateFollowsDosRules) {
    Dos& dos = make_dos();
    struct Case {
        int y, m, d;
        bool ok;
    };
    const Case cases[] = {
        {1989, 12, 31, true}, {1989, 13, 1, false}, {1989, 0, 1, false},
        {1989, 2, 29, false}, {1988, 2, 29, true},  {2000, 2, 29, true},
        {2100, 1, 1, false},  {1979, 12, 31, false}, {2099, 12, 31, true},
        {1980, 1, 1, true},   {1990, 4, 31, false},  {1990, 4, 0, false},
    };
    for (const auto& c : cases) {
        const LocalMicros before = clock_.now();
        EXPECT_EQ(dos.set_date(c.y, c.m, c.d), c.ok) << c.y << "-" << c.m << "-" << c.d;
        CivilTime now = dos.now();
        if (c.ok) {
            EXPECT_EQ(now.year, c.y);
            EXPECT_EQ(now.month, c.m);
            EXPECT_EQ(now.day, c.d);
            EXPECT_EQ(now.hour, 9);  // the time of day stays
        } else {
            EXPECT_EQ(clock_.now(), before);
        }
    }
    // The host clock never moves: only the offset does.
    EXPECT_EQ(clock_.source().now(), from_civil(1989, 12, 19, 9, 0, 0));
}

TEST_F(DosClock, SetTimeFollowsDosRules) {
    Dos& dos = make_dos();
    struct Case {
        int h, m, s, hs;
        bool ok;
    };
    const Case cases[] = {
        {23, 59, 30, 99, true}, {0, 0, 0, 0, true},    {24, 0, 0, 0, false},
        {12, 60, 0, 0, false},  {12, 0, 60, 0, false}, {12, 0, 0, 100, false},
        {-1, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        const LocalMicros before = clock_.now();
        EXPECT_EQ(dos.set_time(c.h, c.m, c.s, c.hs), c.ok) << c.h << ":" << c.m << ":" << c.s;
        CivilTime now = dos.now();
        if (c.ok) {
            EXPECT_EQ(now.hour, c.h);
            EXPECT_EQ(now.minute, c.m);
            EXPECT_EQ(now.second, c.s);
            EXPECT_EQ(now.hundredths, c.hs);
            EXPECT_EQ(now.day, 19);
        } else {
            EXPECT_EQ(clock_.now(), before);
        }
    }
}

TEST_F(DosClock, VersionFromEnvironment) {
    struct Case {
        const char* value;
        int major, minor;
    };
    const Case cases[] = {{nullptr, 5, 0}, {"4.00", 4, 0}, {"3.30", 3, 30}, {"3.3", 3, 30},
                          {"6", 6, 0},      {"junk", 5, 0},  {"4.001", 5, 0}, {"4.0x", 5, 0}};
    test_support::ScopedEnv env("TESSARO_DOSVER");
    for (const auto& c : cases) {
        env.set(c.value);
        Dos& dos = make_dos();
        EXPECT_EQ(dos.version_major(), c.major) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(dos.version_minor(), c.minor);
    }
}

}  // namespace
}  // namespace tessaro::pc
