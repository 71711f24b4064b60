// The data directory's names: bare while the DOS current directory is the data directory, a
// DOS path into it once the user has gone elsewhere; the writable place when the data
// directory is read-only; and the mkdir -p that makes a first run's directories.
#include "platform/tables/data_directory.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "pc/clock.h"
#include "pc/dos.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tessaro;
using platform::DataDirectory;

namespace {

class DataDirectoryTest : public ::testing::Test {
protected:
    DataDirectoryTest() {
        char buf[PATH_MAX];
        saved_cwd_ = ::getcwd(buf, sizeof buf) ? buf : "/";
        fs::create_directories(scratch_ / "Data");
        fs::create_directories(scratch_ / "Work");
        // C: is the scratch directory, and the run starts in its data directory.
        EXPECT_EQ(::chdir((root_ + "/Data").c_str()), 0);
    }
    ~DataDirectoryTest() override {
        if (mounted_) ::umount2(mounted_->c_str(), MNT_DETACH);
        if (::chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_cwd_;
    }
    // The directory made read-only: a read-only file system as root (who may write anything
    // else), its permissions otherwise. False when neither can be had.
    bool make_read_only(const std::string& dir) {
        if (::geteuid() != 0) return ::chmod(dir.c_str(), 0555) == 0;
        if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) return false;
        mounted_ = dir;
        return true;
    }

    test_support::TempDir scratch_{"tessaro-data"};
    const std::string root_ = fs::canonical(scratch_.path()).string();
    std::string saved_cwd_;
    std::optional<std::string> mounted_;
    pc::SystemClock clock_{std::make_unique<pc::VirtualTime>(0)};
};

TEST_F(DataDirectoryTest, UnsetNamesEveryFileAsItStands) {
    pc::Dos dos(clock_, {{'C', root_}});
    DataDirectory data(dos);
    EXPECT_FALSE(data.is_set());
    EXPECT_TRUE(data.is_current());
    EXPECT_EQ(data.file("ZEL01.DBF"), "ZEL01.DBF");
    EXPECT_EQ(data.scratch_file("HELP-M.HP4"), "HELP-M.HP4");
}

TEST_F(DataDirectoryTest, BareNamesHereAndAPathFromElsewhere) {
    pc::Dos dos(clock_, {{'C', root_}, {'D', root_ + "/Work"}});
    DataDirectory data(dos);
    ASSERT_TRUE(data.set(root_ + "/Data/"));
    EXPECT_EQ(data.host(), root_ + "/Data");
    EXPECT_TRUE(data.is_current());
    EXPECT_EQ(data.file("ZEL01.DBF"), "ZEL01.DBF");

    // The user goes to another directory, then another drive: the tables stay where they are.
    ASSERT_FALSE(dos.change_directory("C:\\Work"));
    EXPECT_FALSE(data.is_current());
    EXPECT_EQ(data.file("ZEL01.DBF"), "C:\\Data\\ZEL01.DBF");
    ASSERT_FALSE(dos.set_current_drive('D'));
    EXPECT_EQ(data.file("ZEL01.DBF"), "C:\\Data\\ZEL01.DBF");
    EXPECT_EQ(dos.to_host(data.file("ZEL01.DBF")), root_ + "/Data/ZEL01.DBF");
    EXPECT_EQ(dos.to_host(data.file(".")), root_ + "/Data");
}

TEST_F(DataDirectoryTest, ADirectoryOnNoDriveOrMissingIsRefused) {
    pc::Dos dos(clock_, {{'C', root_ + "/Work"}, {'D', root_ + "/Data"}});
    DataDirectory data(dos);
    std::string why;
    EXPECT_FALSE(data.set(root_, {}, &why));
    EXPECT_NE(why.find("is on no drive"), std::string::npos) << why;
    EXPECT_FALSE(data.set(root_ + "/Gone", {}, &why));
    EXPECT_NE(why.find("no such directory"), std::string::npos) << why;
    EXPECT_FALSE(data.is_set());
    // A name with a backslash cannot be spelt on its drive.
    fs::create_directories(scratch_ / "Data" / "a\\b");
    EXPECT_FALSE(data.set(root_ + "/Data/a\\b", {}, &why));
    EXPECT_NE(why.find("cannot be named"), std::string::npos) << why;
}

TEST_F(DataDirectoryTest, AReadOnlyDataDirectoryWritesItsOwnFilesToTheCache) {
    pc::Dos dos(clock_, {{'C', root_}});
    DataDirectory data(dos);
    const std::string cache = root_ + "/Home/.cache/tessaro";
    ASSERT_TRUE(data.set(root_ + "/Data", cache));
    EXPECT_TRUE(data.writable());
    EXPECT_EQ(data.scratch_file("HELP-M.HP4"), "HELP-M.HP4");
    EXPECT_FALSE(fs::exists(cache)) << "made before it was needed";

    if (!make_read_only(root_ + "/Data")) GTEST_SKIP() << "no way to make a directory read-only";
    EXPECT_FALSE(data.writable());
    EXPECT_EQ(data.scratch_file("HELP-M.HP4"), "C:\\Home\\.cache\\tessaro\\HELP-M.HP4");
    ASSERT_TRUE(fs::is_directory(cache));
    struct stat st {};
    ASSERT_EQ(::stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The user's data is still named in the data directory.
    EXPECT_EQ(data.file("ZEL01.DBF"), "ZEL01.DBF");
}

TEST(MakeDirectories, MakesWhatIsMissingAndLeavesTheRest) {
    test_support::TempDir scratch("tessaro-mkdir");
    const std::string base = scratch.string();
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    EXPECT_TRUE(platform::make_directories(base + "/a/b/c"));
    EXPECT_TRUE(fs::is_directory(base + "/a/b/c"));
    struct stat st {};
    ASSERT_EQ(::stat((base + "/a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(base.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "a directory that was there is not changed";
    EXPECT_TRUE(platform::make_directories(base + "/a/b/c/")) << "all there already";

    test_support::write_file(base + "/file", "");
    errno = 0;
    EXPECT_FALSE(platform::make_directories(base + "/file/sub"));
    EXPECT_EQ(errno, ENOTDIR);
}

}  // namespace
