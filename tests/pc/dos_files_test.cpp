#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

#include "pc/dos_fixture.h"
#include "pc/dos_internal.h"

namespace tessaro::pc {
namespace {

using testing_support::DosTest;

class DosFiles : public DosTest {};

TEST_F(DosFiles, HandlesReadWriteSeekTruncate) {
    Dos& dos = make_dos();
    int h = -1;
    ASSERT_FALSE(dos.create("Notes.TXT", 0, h));
    EXPECT_EQ(h, 5);  // after the five standard devices
    EXPECT_TRUE(dos.handle_valid(h));
    EXPECT_GE(dos.host_fd(h), 0);
    std::size_t n = 0;
    ASSERT_FALSE(dos.write(h, "hello world", 11, n));
    EXPECT_EQ(n, 11u);
    std::int64_t pos = -1;
    ASSERT_FALSE(dos.seek(h, -5, Dos::Whence::End, pos));
    EXPECT_EQ(pos, 6);
    char buf[16] = {};
    ASSERT_FALSE(dos.read(h, buf, sizeof buf, n));
    EXPECT_EQ(std::string(buf, n), "world");
    ASSERT_FALSE(dos.seek(h, 5, Dos::Whence::Begin, pos));
    ASSERT_FALSE(dos.write(h, "", 0, n));  // writes nothing
    EXPECT_EQ(read_file("Notes.TXT"), "hello world");
    ASSERT_FALSE(dos.truncate(h));
    EXPECT_EQ(read_file("Notes.TXT"), "hello");
    ASSERT_FALSE(dos.seek(h, -2, Dos::Whence::Current, pos));
    EXPECT_EQ(pos, 3);

    int h2 = -1;
    ASSERT_FALSE(dos.open("NOTES.txt", Dos::Access::Read, h2));
    EXPECT_EQ(h2, 6);
    EXPECT_EQ(dos.write(h2, "x", 1, n).code, dos_error::kAccessDenied);
    EXPECT_FALSE(dos.close(h));
    EXPECT_FALSE(dos.handle_valid(h));
    EXPECT_EQ(dos.close(h).code, dos_error::kInvalidHandle);
    int h3 = -1;
    ASSERT_FALSE(dos.open("notes.txt", Dos::Access::Write, h3));
    EXPECT_EQ(h3, 5);  // the lowest free handle again
    EXPECT_EQ(dos.read(h3, buf, 1, n).code, dos_error::kAccessDenied);
    EXPECT_EQ(dos.read(99, buf, 1, n).code, dos_error::kInvalidHandle);
    EXPECT_EQ(dos.host_fd(99), -1);
}

// A read at an offset leaves the handle's position alone, so that a search can read chunk
// after chunk without a seek before each.
TEST_F(DosFiles, ReadsAtAnOffsetLeaveThePositionWhereItWas) {
    Dos& dos = make_dos();
    write_file("AT.TXT", "0123456789");
    int h = -1;
    ASSERT_FALSE(dos.open("AT.TXT", Dos::Access::Read, h));
    std::int64_t pos = -1;
    ASSERT_FALSE(dos.seek(h, 2, Dos::Whence::Begin, pos));
    const struct {
        std::int64_t offset;
        std::size_t count;
        const char* got;
    } cases[] = {{0, 4, "0123"}, {7, 4, "789"}, {10, 4, ""}, {20, 1, ""}, {3, 0, ""}};
    for (const auto& c : cases) {
        char buf[16] = {};
        std::size_t n = 99;
        ASSERT_FALSE(dos.read_at(h, c.offset, buf, c.count, n)) << c.offset;
        EXPECT_EQ(std::string(buf, n), c.got) << c.offset;
        ASSERT_FALSE(dos.seek(h, 0, Dos::Whence::Current, pos));
        EXPECT_EQ(pos, 2) << c.offset;
    }
    char buf[4];
    std::size_t n = 0;
    EXPECT_EQ(dos.read_at(h, -1, buf, 1, n).code, dos_error::kInvalidFunction);
    EXPECT_EQ(dos.read_at(99, 0, buf, 1, n).code, dos_error::kInvalidHandle);
    int w = -1;
    ASSERT_FALSE(dos.open("AT.TXT", Dos::Access::Write, w));
    EXPECT_EQ(dos.read_at(w, 0, buf, 1, n).code, dos_error::kAccessDenied);
}

TEST_F(DosFiles, CreateTruncatesAndKeepsGivenSpelling) {
    write_file("Old.txt", "old content");
    Dos& dos = make_dos();
    int h = -1;
    ASSERT_FALSE(dos.create("OLD.TXT", 0, h));
    dos.close(h);
    EXPECT_EQ(read_file("Old.txt"), "");
    ASSERT_FALSE(dos.create("MixedCase.Dbf", attr::kReadOnly, h));
    std::size_t n;
    EXPECT_FALSE(dos.write(h, "abc", 3, n));  // the creating handle may still write
    dos.close(h);
    EXPECT_EQ(read_file("MixedCase.Dbf"), "abc");
    std::uint8_t a = 0;
    ASSERT_FALSE(dos.attributes("mixedcase.dbf", a));
    EXPECT_EQ(a, attr::kReadOnly);
    EXPECT_EQ(dos.open("mixedcase.dbf", Dos::Access::ReadWrite, h).code, dos_error::kAccessDenied);
    EXPECT_FALSE(dos.open("mixedcase.dbf", Dos::Access::Read, h));
}

TEST_F(DosFiles, ErrorCodes) {
    make_dir("Dir");
    Dos& dos = make_dos();
    int h = -1;
    struct Case {
        const char* path;
        bool create;
        int code;
    };
    const Case cases[] = {
        {"missing.txt", false, dos_error::kFileNotFound},
        {"\\nodir\\missing.txt", false, dos_error::kPathNotFound},
        {"\\nodir\\new.txt", true, dos_error::kPathNotFound},
        {"dir", false, dos_error::kAccessDenied},
        {"DIR", true, dos_error::kAccessDenied},
        {"Q:\\x", false, dos_error::kInvalidDrive},
    };
    for (const auto& c : cases) {
        DosFault f = c.create ? dos.create(c.path, 0, h) : dos.open(c.path, Dos::Access::Read, h);
        EXPECT_EQ(f.code, c.code) << c.path;
        EXPECT_EQ(h, -1) << c.path;
    }
}

TEST_F(DosFiles, ReadOnlyDirectoryRefusesNewFiles) {
    make_dir("Locked");
    const std::string locked = root_ + "/Locked";
    // Permissions do not bind root; a read-only mount does.
    const bool mounted = ::geteuid() == 0 &&
                         ::mount("tmpfs", locked.c_str(), "tmpfs", MS_RDONLY, "size=16k") == 0;
    if (!mounted && ::geteuid() == 0) GTEST_SKIP() << "root and no read-only mount";
    if (!mounted) {
        ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    }
    {
        Dos& dos = make_dos();
        int h = -1;
        DosFault f = dos.create("locked\\new.txt", 0, h);
        EXPECT_EQ(f.code, dos_error::kAccessDenied);
        EXPECT_FALSE(f.detail.empty());
        EXPECT_EQ(dos.make_directory("LOCKED\\sub").code, dos_error::kAccessDenied);
        dos_.reset();
    }
    if (mounted) {
        ASSERT_EQ(::chdir(saved_cwd_.c_str()), 0);
        ::umount(locked.c_str());
    }
}

TEST(DosErrno, MapsHostErrors) {
    struct Case {
        int err;
        int missing;
        int code;
    };
    const Case cases[] = {
        {ENOENT, dos_error::kFileNotFound, dos_error::kFileNotFound},
        {ENOENT, dos_error::kPathNotFound, dos_error::kPathNotFound},
        {ENOTDIR, dos_error::kFileNotFound, dos_error::kPathNotFound},
        {EACCES, 2, dos_error::kAccessDenied},
        {EPERM, 2, dos_error::kAccessDenied},
        {EROFS, 2, dos_error::kAccessDenied},
        {EMFILE, 2, dos_error::kTooManyOpenFiles},
        {ENOSPC, 2, dos_error::kDiskFull},
        {EEXIST, 2, dos_error::kFileExists},
        {EXDEV, 2, dos_error::kNotSameDevice},
        {EIO, 2, dos_error::kGeneralFailure},
    };
    for (const auto& c : cases) {
        DosFault f = dos_detail::fault_from_errno(c.err, c.missing);
        EXPECT_EQ(f.code, c.code) << c.err;
        EXPECT_EQ(f.detail, std::strerror(c.err));
    }
    EXPECT_EQ(dos_error_text(dos_error::kFileNotFound), "File not found");
    EXPECT_EQ(dos_error_text(dos_error::kDiskFull), "Disk full");
}

TEST_F(DosFiles, RemoveAndRename) {
    make_dir("Sub");
    write_file("a.txt", "a");
    write_file("b.txt", "b");
    write_file("ro.txt", "r");
    ASSERT_EQ(::chmod((root_ + "/ro.txt").c_str(), 0444), 0);
    Dos& dos = make_dos("", {{'D', root_ + "/Sub"}});
    EXPECT_EQ(dos.remove("missing").code, dos_error::kFileNotFound);
    EXPECT_EQ(dos.remove("sub").code, dos_error::kAccessDenied);
    EXPECT_EQ(dos.remove("RO.TXT").code, dos_error::kAccessDenied);
    EXPECT_TRUE(dos.exists("ro.txt"));
    EXPECT_EQ(dos.rename("a.txt", "B.TXT").code, dos_error::kAccessDenied);  // never replaces
    EXPECT_EQ(read_file("b.txt"), "b");
    EXPECT_EQ(dos.rename("a.txt", "D:\\a.txt").code, dos_error::kNotSameDevice);
    EXPECT_FALSE(dos.rename("A.TXT", "sub\\Moved.Txt"));
    EXPECT_EQ(read_file("Sub/Moved.Txt"), "a");
    EXPECT_FALSE(dos.rename("b.txt", "B.TXT"));  // a change of case only
    EXPECT_EQ(read_file("B.TXT"), "b");
    EXPECT_FALSE(dos.exists("\\a.txt"));
    EXPECT_FALSE(dos.remove("b.txt"));
    EXPECT_FALSE(dos.exists("b.txt"));
    EXPECT_EQ(dos.rename("gone", "x").code, dos_error::kFileNotFound);
}

// A tiny file system shows a full disk; mounting needs privileges, so the test skips without.
TEST_F(DosFiles, FullDiskIsReportedWithTheBytesWritten) {
    make_dir("small");
    const std::string mnt = root_ + "/small";
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    {
        Dos& dos = make_dos("", {{'E', mnt}});
        std::uint64_t total = 0, free = 0;
        ASSERT_TRUE(dos.disk_space('E', total, free));
        EXPECT_EQ(total, 64u * 1024u);
        int h = -1;
        ASSERT_FALSE(dos.create("E:\\big.dat", 0, h));
        std::string block(200 * 1024, 'x');
        std::size_t written = 0;
        DosFault f = dos.write(h, block.data(), block.size(), written);
        EXPECT_EQ(f.code, dos_error::kDiskFull);
        EXPECT_FALSE(f.detail.empty());
        EXPECT_GT(written, 0u);
        EXPECT_LT(written, block.size());
        dos.close(h);
        dos_.reset();
    }
    ASSERT_EQ(::chdir(saved_cwd_.c_str()), 0);
    ::umount(mnt.c_str());
}

TEST_F(DosFiles, DiskSpaceOfDrives) {
    Dos& dos = make_dos();
    std::uint64_t total = 0, free = 0;
    ASSERT_TRUE(dos.disk_space(0, total, free));
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    EXPECT_TRUE(dos.disk_space('c', total, free));
    EXPECT_FALSE(dos.disk_space('Z', total, free));
}

}  // namespace
}  // namespace tessaro::pc
