#include <gtest/gtest.h>

#include "pc/dos_fixture.h"
#include "support/scoped_env.h"

namespace tessaro::pc {
namespace {

using testing_support::DosTest;
using testing_support::host_cwd;

class DosPaths : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        make_dir("Tmp");
        make_dir("Tmp/Work");
        write_file("Tmp/Work/File.TXT", "x");
        write_file("data.dbf", "d");
    }
};

TEST_F(DosPaths, ResolvesWithoutRegardToCase) {
    Dos& dos = make_dos();
    struct Case {
        const char* dos_path;
        int fault;
        const char* host;  // below the root
    };
    const Case cases[] = {
        {"c:\\tmp\\work\\file.txt", 0, "/Tmp/Work/File.TXT"},
        {"TMP/WORK/FILE.TXT", 0, "/Tmp/Work/File.TXT"},
        {"tmp\\work\\New.Txt", 0, "/Tmp/Work/New.Txt"},  // a new name keeps its spelling
        {"\\tmp\\.\\work\\..\\..\\DATA.DBF", 0, "/data.dbf"},
        {"C:..\\..\\data.dbf", 0, "/data.dbf"},           // never above the root
        {"\\", 0, ""},
        {"C:", 0, ""},
        {"tmp\\\\work", 0, "/Tmp/Work"},
        {"D:\\x", dos_error::kInvalidDrive, nullptr},
        {"\\nodir\\x.txt", dos_error::kPathNotFound, nullptr},
        {"data.dbf\\x", dos_error::kPathNotFound, nullptr},  // a file is no directory
    };
    for (const auto& c : cases) {
        DosFault fault;
        auto host = dos.to_host(c.dos_path, &fault);
        EXPECT_EQ(fault.code, c.fault) << c.dos_path;
        if (c.host) {
            ASSERT_TRUE(host.has_value()) << c.dos_path;
            EXPECT_EQ(*host, root_ + c.host) << c.dos_path;
        } else {
            EXPECT_FALSE(host.has_value()) << c.dos_path;
        }
    }
}

TEST_F(DosPaths, ExactSpellingWinsOverOtherCase) {
    write_file("Same", "1");
    write_file("same", "2");
    Dos& dos = make_dos();
    EXPECT_EQ(*dos.to_host("same"), root_ + "/same");
    EXPECT_EQ(*dos.to_host("Same"), root_ + "/Same");
    EXPECT_EQ(*dos.to_host("SAME"), root_ + "/Same");  // the first in byte order
}

TEST_F(DosPaths, CurrentDirectoryFollowsHostAndBack) {
    Dos& dos = make_dos("Tmp/Work");
    EXPECT_EQ(dos.current_drive(), 'C');
    EXPECT_EQ(dos.current_directory(), "Tmp\\Work");
    EXPECT_FALSE(dos.change_directory(".."));
    EXPECT_EQ(dos.current_directory(), "Tmp");
    EXPECT_EQ(host_cwd(), root_ + "/Tmp");
    EXPECT_FALSE(dos.change_directory("\\TMP\\WORK"));
    EXPECT_EQ(dos.current_directory(), "Tmp\\Work");  // spelt as the host spells it
    EXPECT_EQ(host_cwd(), root_ + "/Tmp/Work");
    EXPECT_EQ(dos.change_directory("\\nothere").code, dos_error::kPathNotFound);
    EXPECT_EQ(dos.change_directory("\\data.dbf").code, dos_error::kPathNotFound);
    EXPECT_EQ(dos.current_directory(), "Tmp\\Work");
    EXPECT_FALSE(dos.change_directory("\\..\\.."));
    EXPECT_EQ(dos.current_directory(), "");
    EXPECT_EQ(host_cwd(), root_);
}

TEST_F(DosPaths, OtherDrivesKeepTheirOwnDirectory) {
    make_dir("Tmp/Other");
    Dos& dos = make_dos("Tmp", {{'D', root_ + "/Tmp/Other"}});
    make_dir("Tmp/Other/Sub");
    EXPECT_FALSE(dos.change_directory("d:sub"));
    EXPECT_EQ(dos.current_directory('D'), "Sub");
    EXPECT_EQ(dos.current_directory(), "Tmp");
    EXPECT_EQ(host_cwd(), root_ + "/Tmp");  // only the current drive moves the host
    EXPECT_FALSE(dos.set_current_drive('d'));
    EXPECT_EQ(dos.current_drive(), 'D');
    EXPECT_EQ(host_cwd(), root_ + "/Tmp/Other/Sub");
    EXPECT_EQ(*dos.to_host("x"), root_ + "/Tmp/Other/Sub/x");
    EXPECT_EQ(*dos.to_host("C:x"), root_ + "/Tmp/x");
    EXPECT_EQ(dos.set_current_drive('Q').code, dos_error::kInvalidDrive);
    EXPECT_EQ(dos.current_drive(), 'D');
}

TEST_F(DosPaths, StartingDriveIsTheClosestRoot) {
    ASSERT_EQ(::chdir((root_ + "/Tmp/Work").c_str()), 0);
    {
        Dos dos(clock_, {{'C', "/"}, {'D', root_}, {'E', root_ + "/Tmp"}});
        EXPECT_EQ(dos.current_drive(), 'E');
        EXPECT_EQ(dos.current_directory(), "Work");
        EXPECT_EQ(dos.current_directory('D'), "");
    }
    {
        // A root reached through a symbolic link still holds the cwd getcwd() spells.
        ASSERT_EQ(::symlink((root_ + "/Tmp").c_str(), (root_ + "/link").c_str()), 0);
        Dos dos(clock_, {{'C', "/nowhere"}, {'D', root_ + "/link"}});
        EXPECT_EQ(dos.current_drive(), 'D');
        EXPECT_EQ(dos.current_directory(), "Work");
        EXPECT_EQ(*dos.to_host("file.txt"), root_ + "/link/Work/File.TXT");
        EXPECT_EQ(dos.to_dos(root_ + "/Tmp/Work/File.TXT"), "D:\\Work\\File.TXT");
        EXPECT_EQ(dos.to_dos(root_ + "/link/Work"), "D:\\Work");
    }
    {
        // No drive holds the cwd: the first free letter from C on becomes "/".
        Dos dos(clock_, {{'C', root_ + "/Tmp/Other"}, {'A', root_ + "/x"}});
        EXPECT_EQ(dos.current_drive(), 'D');
        EXPECT_EQ(dos.drives().at('D'), "/");
        EXPECT_EQ(*dos.to_host("\\"), "/");
        EXPECT_EQ(dos.to_dos(root_ + "/Tmp/Work"), "D:" + [&] {
            std::string s = root_ + "/Tmp/Work";
            for (char& c : s)
                if (c == '/') c = '\\';
            return s;
        }());
    }
}

TEST_F(DosPaths, HostPathsAsDosPaths) {
    Dos& dos = make_dos("", {{'D', root_ + "/Tmp"}});
    struct Case {
        std::string host;
        std::string dos;
    };
    const Case cases[] = {
        {root_, "C:\\"},
        {root_ + "/data.dbf", "C:\\data.dbf"},
        {root_ + "/Tmp/Work/File.TXT", "D:\\Work\\File.TXT"},  // the closest root
        {root_ + "/Tmp/../data.dbf", "C:\\data.dbf"},
        {"data.dbf", "C:\\data.dbf"},  // relative to the host's cwd
        {"/somewhere/else", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dos.to_dos(c.host), c.dos) << c.host;
}

TEST(DriveMap, FromEnvironment) {
    struct Case {
        const char* value;
        DriveMap expected;
    };
    const Case cases[] = {
        {nullptr, {{'C', "/"}}},
        {"", {{'C', "/"}}},
        {"A=/media/floppy;d=/home/me/", {{'A', "/media/floppy"}, {'D', "/home/me"}}},
        {"C=/srv;bad;E=relative;FF=/x;G=/", {{'C', "/srv"}, {'G', "/"}}},
        {"junk", {{'C', "/"}}},
    };
    test_support::ScopedEnv env("TESSARO_DRIVES");
    for (const auto& c : cases) {
        env.set(c.value);
        EXPECT_EQ(drives_from_environment(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

// What a new file may be called: long names with blanks are real names; wildcards, the
// characters DOS keeps for redirection and quoting, control characters, stray colons and the
// device names are not.
TEST(DosFileNames, NamesDosCouldGiveAFile) {
    const struct {
        const char* name;
        bool allowed;
    } cases[] = {
        {"plain.txt", true},
        {"Letter To Friend.txt", true},
        {"C:\\DOS\\new.txt", true},
        {"sub/new.txt", true},
        {"a+b,c;d=e[1].txt", true},
        {"NOTES", true},
        {"CONFIG.SYS", true},
        {"CONSOLE.TXT", true},
        {"COM5", true},
        {"LPT4.TXT", true},
        {"COM0", true},
        {"C:\\", true},  // the root: a directory to copy into
        {"x*.txt", false},
        {"b?.txt", false},
        {"*.*", false},
        {"DOS\\*\\new.txt", false},
        {"a<b.txt", false},
        {"a>b.txt", false},
        {"a|b.txt", false},
        {"say \"hi\".txt", false},
        {"tab\there.txt", false},
        {"C:a:b.txt", false},
        {"PRN", false},
        {"prn.txt", false},
        {"Con", false},
        {"NUL.DAT", false},
        {"aux", false},
        {"COM1", false},
        {"com4.log", false},
        {"LPT1", false},
        {"lpt3.txt", false},
        {"CON .TXT", false},
        {"C:\\DOS\\NUL", false},
    };
    for (const auto& c : cases) EXPECT_EQ(dos_file_name_allowed(c.name), c.allowed) << c.name;
}

TEST_F(DosPaths, DirectoriesMadeAndRemoved) {
    Dos& dos = make_dos("Tmp");
    EXPECT_FALSE(dos.make_directory("NewDir"));
    struct stat st {};
    EXPECT_EQ(::stat((root_ + "/Tmp/NewDir").c_str(), &st), 0);
    EXPECT_EQ(dos.make_directory("newdir").code, dos_error::kAccessDenied);  // exists
    EXPECT_EQ(dos.make_directory("\\none\\x").code, dos_error::kPathNotFound);
    EXPECT_EQ(dos.remove_directory("\\tmp").code, dos_error::kCurrentDirectory);
    EXPECT_EQ(dos.remove_directory("work").code, dos_error::kAccessDenied);  // not empty
    EXPECT_EQ(dos.remove_directory("gone").code, dos_error::kPathNotFound);
    EXPECT_FALSE(dos.remove_directory("NEWDIR"));
    EXPECT_NE(::stat((root_ + "/Tmp/NewDir").c_str(), &st), 0);
}

}  // namespace
}  // namespace tessaro::pc
