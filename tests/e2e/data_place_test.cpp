// Where a real run keeps its data: started at the root it goes to the user's data directory
// (made private on first use) and says so on the title screen; --data keeps it out of the
// directory the user works in; a read-only data directory still gets its help (F1) from the
// cache directory.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/harness.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tessaro::e2e {
namespace {

using test_support::slurp;

struct Outcome {
    int status;
    std::string out, err, dump;
};

Outcome start(const test_support::TempDir& place, const fs::path& cwd, const std::string& script,
          std::vector<std::string> args, std::map<std::string, std::string> env) {
    test_support::write_file(place / "script", script);
    std::vector<std::string> argv{TESSARO_BINARY, "--script", place.file("script"), "--dump",
                                  place.file("dump"), "--clock", "1989-12-19T09:05:00"};
    argv.insert(argv.end(), args.begin(), args.end());
    env.emplace("HOME", place.file("home"));
    env.emplace("XDG_DATA_HOME", "");
    env.emplace("XDG_CACHE_HOME", "");
    env.emplace("TESSARO_HOME", "");
    const int status = run_program(cwd, argv, env, 60, "/dev/null", place / "out", place / "err");
    return {status, slurp(place / "out"), slurp(place / "err"), slurp(place / "dump")};
}

constexpr const char* kToTheHelp =
    "tick 1\n"
    "screen\n"
    "key Enter Enter\n"
    "tick 5\n"
    "key F1\n"
    "tick 10\n"
    "expect 4 4 \"MAIN MENU\"\n";

TEST(DataPlace, StartedAtTheRootTheDataGoesToTheUsersDataDirectory) {
    if (fs::exists("/ZEL01.DBF")) GTEST_SKIP() << "the root holds a program list already";
    test_support::TempDir place("tessaro-place");
    fs::create_directory(place / "home");
    const Outcome r = start(place, "/", kToTheHelp, {}, {});
    EXPECT_EQ(r.status, 0) << r.err << r.dump;
    EXPECT_EQ(r.err, "");
    const fs::path data = place / "home/.local/share/tessaro";
    for (const char* f : {"ZEL01.DBF", "ZEL02.DBF", "ZEL03.DBF", "HELP-M.HP4"})
        EXPECT_TRUE(fs::exists(data / f)) << f;
    EXPECT_FALSE(fs::exists("/ZEL01.DBF"));
    for (const fs::path& made : {place / "home/.local", data}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    // The title screen says where the data went, inside its frame.
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t end = r.out.find('\n', at);
        rows.push_back(r.out.substr(at, end - at));
        at = end == std::string::npos ? r.out.size() : end + 1;
    }
    ASSERT_GT(rows.size(), 12u) << r.out;
    EXPECT_NE(rows[11].find("Data files: " + fs::canonical(data).string()), std::string::npos)
        << r.out;
    EXPECT_EQ(rows[11].rfind("░░░░░│", 0), 0u) << rows[11];
}

TEST(DataPlace, TheDataOptionKeepsTheTablesOutOfTheWorkingDirectory) {
    test_support::TempDir place("tessaro-place");
    fs::create_directories(place / "home");
    fs::create_directories(place / "work");
    fs::create_directories(place / "menu");
    const Outcome r = start(place, place / "work", kToTheHelp, {"--data", "../menu"}, {});
    EXPECT_EQ(r.status, 0) << r.err << r.dump;
    EXPECT_TRUE(fs::exists(place / "menu/ZEL01.DBF"));
    EXPECT_TRUE(fs::is_empty(place / "work"));
    EXPECT_FALSE(fs::exists(place / "home/.local"));
    // Started in the data directory itself, the title screen has nothing to add.
    const Outcome here = start(place, place / "menu", "tick 1\nscreen\n", {}, {});
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(here.out.find("Data files:"), std::string::npos) << here.out;
}

// A program list shared read-only: root ignores permission bits, so the directory is a
// read-only bind mount of itself there.
class ReadOnlyData : public ::testing::Test {
protected:
    ~ReadOnlyData() override {
        if (mounted_) ::umount2(data_.c_str(), MNT_DETACH);
    }
    bool make_read_only() {
        if (::geteuid() != 0) return ::chmod(data_.c_str(), 0555) == 0;
        if (::mount(data_.c_str(), data_.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        mounted_ = true;
        return ::mount(nullptr, data_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }
    test_support::TempDir place_{"tessaro-place"};
    const std::string data_ = place_.file("shared");
    bool mounted_ = false;
};

TEST_F(ReadOnlyData, HelpIsBuiltInTheCacheDirectory) {
    fs::create_directories(place_ / "home");
    fs::create_directories(data_);
    const Outcome first = start(place_, data_, "key Enter Enter\ntick 5\n", {}, {});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(fs::exists(fs::path(data_) / "ZEL01.DBF"));
    if (!make_read_only()) GTEST_SKIP() << "no way to make a directory read-only here";

    const std::string cache = place_.file("cache");
    const Outcome r = start(place_, place_ / "home", kToTheHelp, {"--data", data_},
                        {{"XDG_CACHE_HOME", cache}});
    EXPECT_EQ(r.status, 0) << r.err << r.dump;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(cache + "/tessaro/HELP-M.HP4"));
    EXPECT_FALSE(fs::exists(fs::path(data_) / "HELP-M.HP4"));
    if (::geteuid() != 0) ::chmod(data_.c_str(), 0755);  // so the scratch folder can go
}

}  // namespace
}  // namespace tessaro::e2e
