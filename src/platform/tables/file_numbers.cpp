#include "platform/tables/file_numbers.h"

#include <cmath>

namespace tessaro::platform {

std::optional<int> int_in_range(double value, int lo, int hi) {
    if (!std::isfinite(value)) return std::nullopt;
    // Compared as doubles, before any conversion: every int is exact as a double.
    const double t = std::trunc(value);
    if (t < static_cast<double>(lo) || t > static_cast<double>(hi)) return std::nullopt;
    return static_cast<int>(t);
}

int clamp_to_int(double value, int lo, int hi, int if_nan) {
    if (std::isnan(value)) return if_nan;
    const double t = std::trunc(value);
    if (t <= static_cast<double>(lo)) return lo;
    if (t >= static_cast<double>(hi)) return hi;
    return static_cast<int>(t);
}

}  // namespace tessaro::platform
