// The run's clock offset (what the date and time services set; the host clock never changes)
// carried over a re-boot, which starts the program again in place of this process: the
// offset is left in the environment just before, and taken from it (and removed, so that no
// program the system runs sees it) when the new start builds its clock.
#pragma once

#include "pc/clock.h"

namespace tessaro::pc {

inline constexpr const char* kClockOffsetVariable = "TESSARO_CLOCK_OFFSET";

// Leaves the clock's offset for the next start (nothing when it is 0).
void keep_clock_offset(const SystemClock& clock);
// Gives the clock the offset a re-boot left and removes it; false when there was none.
bool take_clock_offset(SystemClock& clock);

}  // namespace tessaro::pc
