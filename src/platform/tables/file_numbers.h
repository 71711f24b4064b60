// Numbers that come from files (a table's numeric fields, a memory-variable file's numbers,
// and the shared variables set from them) are doubles of any size: a damaged or foreign file
// may hold 1e300 where a row number belongs, and converting such a double straight to an int
// is undefined. Every such number becomes an int through one of these two.
#pragma once
#include <optional>

namespace tessaro::platform {

// The number truncated toward zero when it is finite and the result lies in [lo, hi];
// nullopt otherwise, and the caller's default stands in for the refused value.
std::optional<int> int_in_range(double value, int lo, int hi);

// The number truncated toward zero and brought into [lo, hi] (infinities to the nearer end);
// `if_nan` when it is not a number at all.
int clamp_to_int(double value, int lo, int hi, int if_nan);

}  // namespace tessaro::platform
