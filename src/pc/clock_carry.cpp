#include "pc/clock_carry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessaro::pc {

void keep_clock_offset(const SystemClock& clock) {
    if (clock.offset() == 0) {
        ::unsetenv(kClockOffsetVariable);
        return;
    }
    ::setenv(kClockOffsetVariable, std::to_string(clock.offset()).c_str(), 1);
}

bool take_clock_offset(SystemClock& clock) {
    const char* text = std::getenv(kClockOffsetVariable);
    if (!text) return false;
    long long offset = 0;
    char rest = 0;
    const bool ok = std::sscanf(text, "%lld%c", &offset, &rest) == 1;
    ::unsetenv(kClockOffsetVariable);
    if (!ok) return false;
    clock.set_now(clock.source().now() + offset);
    return true;
}

}  // namespace tessaro::pc
