#include "pc/dos_fixture.h"

#include "support/file_text.h"

namespace tessaro::pc::testing_support {

std::string host_cwd() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

void DosTest::SetUp() {
    saved_cwd_ = host_cwd();
}

void DosTest::TearDown() {
    dos_.reset();
    ASSERT_EQ(::chdir(saved_cwd_.c_str()), 0);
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
    test_support::write_file(root_ + "/" + rel, content);
}

std::string DosTest::read_file(const std::string& rel) const {
    return test_support::slurp(root_ + "/" + rel);
}

void DosTest::make_dir(const std::string& rel) {
    ASSERT_EQ(::mkdir((root_ + "/" + rel).c_str(), 0755), 0) << rel;
}

}  // namespace tessaro::pc::testing_support
