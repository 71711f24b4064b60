// Numbers from files into ints: in range they are truncated toward zero as before; anything
// else (too large for an int by far, infinite, not a number) is refused or clamped, never
// converted.
#include "platform/tables/file_numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>

using namespace tessaro::platform;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FileNumbers, InRangeOrRefused) {
    struct Case {
        double value;
        int lo, hi;
        std::optional<int> want;
    };
    const Case cases[] = {
        {6, 0, 49, 6},
        {6.9, 0, 49, 6},      // truncated, as the old conversion did
        {-0.5, 0, 49, 0},     // truncates to 0, inside
        {-1.5, 0, 49, std::nullopt},
        {49.99, 0, 49, 49},
        {50, 0, 49, std::nullopt},
        {3e9, INT_MIN, INT_MAX, std::nullopt},  // LOCATION.MEM's MX_TR1 of 3e9
        {1e300, 1, 23, std::nullopt},           // FONT.MEM's MX_1
        {1e19, 0, 9999, std::nullopt},          // an N(19) MEMORY field
        {-1e19, 0, 9999, std::nullopt},
        {2147483647.0, INT_MIN, INT_MAX, INT_MAX},
        {-2147483648.0, INT_MIN, INT_MAX, INT_MIN},
        {2147483648.0, INT_MIN, INT_MAX, std::nullopt},
        {kInf, INT_MIN, INT_MAX, std::nullopt},
        {-kInf, INT_MIN, INT_MAX, std::nullopt},
        {kNaN, INT_MIN, INT_MAX, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(int_in_range(c.value, c.lo, c.hi), c.want) << c.value;
}

TEST(FileNumbers, Clamped) {
    struct Case {
        double value;
        int want;
    };
    // Into [-1000, 1000], -1000 for NaN.
    const Case cases[] = {
        {14, 14},     {14.7, 14},    {-14.7, -14},  {1000, 1000}, {1000.5, 1000},
        {3e9, 1000},  {-3e9, -1000}, {1e300, 1000}, {kInf, 1000}, {-kInf, -1000},
        {kNaN, -1000},
    };
    for (const Case& c : cases) EXPECT_EQ(clamp_to_int(c.value, -1000, 1000, -1000), c.want) << c.value;
}

}  // namespace
