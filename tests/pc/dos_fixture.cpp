#include "pc/dos_fixture.h"

#include <filesystem>

namespace tessaro::pc::testing_support {

std::string host_cwd() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

void DosTest::SetUp() {
    saved_cwd_ = host_cwd();
    char tmpl[] = "/tmp/tessaro-dos-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
}

void DosTest::TearDown() {
    dos_.reset();
    ASSERT_EQ(::chdir(saved_cwd_.c_str()), 0);
    std::error_code ec;
    // Give back write permission first so read-only test directories can go.
    for (auto& e : std::filesystem::recursive_directory_iterator(root_, ec))
        ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    std::filesystem::remove_all(root_, ec);
}

Dos& DosTest::make_dos(const std::string& start, DriveMap extra) {
    const std::string where = start.empty() ? root_ : root_ + "/" + start;
    EXPECT_EQ(::chdir(where.c_str()), 0) << where;
    DriveMap drives = std::move(extra);
    drives['C'] = root_;
    dos_ = std::make_unique<Dos>(clock_, drives);
    return *dos_;
}

void DosTest::write_file(const std::string& rel, const std::string& content) {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << content;
}

std::string DosTest::read_file(const std::string& rel) const {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void DosTest::make_dir(const std::string& rel) {
    ASSERT_EQ(::mkdir((root_ + "/" + rel).c_str(), 0755), 0) << rel;
}

}  // namespace tessaro::pc::testing_support
