// File services: rename, copy (never onto its own source), erase, whole-file read and write
// that replace a file only once the new text is complete.
#include "platform/file_services.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include "support/file_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tessaro::platform;
using tessaro::test_support::slurp;

namespace {

class FileServicesTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (mounted_) ::umount2((dir_ + "/mnt").c_str(), MNT_DETACH);
    }
    std::string path(const std::string& n) const { return dir_ + "/" + n; }
    void put(const std::string& n, const std::string& text) { tessaro::test_support::write_file(path(n), text); }
    tessaro::test_support::TempDir scratch_{"tessaro-fs"};
    const std::string dir_ = scratch_.string();
    bool mounted_ = false;
    FileServices files_{[this](std::string_view n, int& code) -> std::optional<std::string> {
        if (n.rfind("Q:", 0) == 0) {
            code = 15;
            return std::nullopt;
        }
        return dir_ + "/" + std::string(n);
    }};
};

ErrorKind kind_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeFault& e) {
        return e.error().kind;
    }
    return static_cast<ErrorKind>(-1);
}

TEST_F(FileServicesTest, RenameCopyErase) {
    put("A.TXT", "alpha");
    put("B.TXT", "beta");
    EXPECT_TRUE(files_.exists("A.TXT"));
    EXPECT_TRUE(files_.exists("A.TXT   "));
    EXPECT_FALSE(files_.exists("NONE.TXT"));
    fs::create_directory(path("SUB"));
    EXPECT_FALSE(files_.exists("SUB"));

    EXPECT_EQ(kind_of([&] { files_.rename("A.TXT", "B.TXT"); }), ErrorKind::Other);  // target exists
    EXPECT_EQ(kind_of([&] { files_.rename("NONE.TXT", "C.TXT"); }), ErrorKind::Open);
    files_.rename("A.TXT", "C.TXT");
    EXPECT_FALSE(fs::exists(path("A.TXT")));
    EXPECT_EQ(slurp(path("C.TXT")), "alpha");

    files_.copy("C.TXT", "B.TXT");  // replaces the target
    EXPECT_EQ(slurp(path("B.TXT")), "alpha");
    EXPECT_EQ(slurp(path("C.TXT")), "alpha");
    EXPECT_EQ(kind_of([&] { files_.copy("C.TXT", "C.TXT"); }), ErrorKind::Other);
    EXPECT_EQ(kind_of([&] { files_.copy("C.TXT", "./C.TXT"); }), ErrorKind::Other);
    EXPECT_EQ(slurp(path("C.TXT")), "alpha");
    EXPECT_EQ(kind_of([&] { files_.copy("NONE.TXT", "D.TXT"); }), ErrorKind::Open);
    EXPECT_FALSE(fs::exists(path("D.TXT")));

    files_.erase("B.TXT");
    EXPECT_FALSE(fs::exists(path("B.TXT")));
    EXPECT_EQ(kind_of([&] { files_.erase("B.TXT"); }), ErrorKind::Open);
    EXPECT_EQ(kind_of([&] { files_.erase("Q:\\X.TXT"); }), ErrorKind::Open);
}

TEST_F(FileServicesTest, WholeFileText) {
    EXPECT_EQ(files_.read_text("NOTEPAD.TXT"), "");  // missing reads as empty
    std::string text("line 1\r\nline 2\n\x1A", 16);
    files_.write_text("notepad.txt", text);
    EXPECT_EQ(files_.read_text("notepad.txt"), text);
    files_.write_text("notepad.txt", "");
    EXPECT_EQ(fs::file_size(path("notepad.txt")), 0u);
    RuntimeError err;
    EXPECT_FALSE(files_.try_write_text("NODIR/x.txt", "x", &err));
    EXPECT_EQ(err.operation, "MEMOWRIT");
}

TEST_F(FileServicesTest, FullDiskKeepsTheOldFile) {
    fs::create_directory(path("mnt"));
    if (::mount("tmpfs", path("mnt").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    mounted_ = true;
    files_.write_text("mnt/NOTE.TXT", "the old text");
    RuntimeError err;
    EXPECT_FALSE(files_.try_write_text("mnt/NOTE.TXT", std::string(200 * 1024, 'x'), &err));
    EXPECT_EQ(err.kind, ErrorKind::Write);
    EXPECT_EQ(err.cause, "Disk full");
    EXPECT_EQ(slurp(path("mnt/NOTE.TXT")), "the old text");
    put("BIG.TXT", std::string(200 * 1024, 'y'));
    EXPECT_EQ(kind_of([&] { files_.copy("BIG.TXT", "mnt/NOTE.TXT"); }), ErrorKind::Write);
    EXPECT_EQ(slurp(path("mnt/NOTE.TXT")), "the old text");
    int entries = 0;
    for (auto& e : fs::directory_iterator(path("mnt"))) (void)e, ++entries;
    EXPECT_EQ(entries, 1);  // no temporary file left behind
}

}  // namespace
