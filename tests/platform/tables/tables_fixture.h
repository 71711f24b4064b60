// Work areas over tables in a scratch directory: every file name stands for itself there, and
// today is 1989-12-19.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/tables/work_areas.h"
#include "support/temp_dir.h"

namespace tessaro::platform::testing {

class TablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        areas_ = std::make_unique<WorkAreas>(
            [this](std::string_view n, int&) { return std::optional<std::string>(dir_ + "/" + std::string(n)); },
            [] { return TableDate{1989, 12, 19}; }, errors_);
        areas_->set_context(&vars_, nullptr);
    }
    // The tables are closed before their directory goes.
    void TearDown() override { areas_.reset(); }
    std::string path(const std::string& n) const { return dir_ + "/" + n; }

    test_support::TempDir scratch_{"tessaro-tables"};
    const std::string dir_ = scratch_.string();
    ErrorHandler errors_;
    Variables vars_;
    std::unique_ptr<WorkAreas> areas_;
};

}  // namespace tessaro::platform::testing
