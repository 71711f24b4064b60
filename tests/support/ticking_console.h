// A console for tests with no terminal: every idle wait lets one tick of the virtual clock go
// by, so waits with a time-out end by themselves. Nothing is shown and no program is run;
// tests that need more override wait or run_child.
#pragma once

#include <cstdint>

#include "pc/machine.h"
#include "support/quiet_console.h"

namespace tessaro::test_support {

class TickingConsole : public QuietConsole {
public:
    explicit TickingConsole(pc::VirtualTime& time) : time_(time) {}
    void wait(pc::Machine&, std::int64_t) override { time_.advance_ticks(1); }

private:
    pc::VirtualTime& time_;
};

}  // namespace tessaro::test_support
