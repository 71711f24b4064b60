// A scratch directory tree for DOS tests, and the host's cwd put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/clock.h"
#include "pc/dos.h"
#include "support/temp_dir.h"

namespace tessaro::pc::testing_support {

std::string host_cwd();

class DosTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the Dos with drive C at the scratch root (and any extra drives), starting in
    // `start` below the root.
    Dos& make_dos(const std::string& start = "", DriveMap extra = {});
    void write_file(const std::string& rel, const std::string& content);
    std::string read_file(const std::string& rel) const;
    void make_dir(const std::string& rel);

    test_support::TempDir scratch_{"tessaro-dos"};
    const std::string root_ = scratch_.string();
    std::string saved_cwd_;
    SystemClock clock_{std::make_unique<VirtualTime>(from_civil(1989, 12, 19, 9, 0, 0))};
    std::unique_ptr<Dos> dos_;
};

}  // namespace tessaro::pc::testing_support
