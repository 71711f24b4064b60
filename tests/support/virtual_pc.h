// An emulated PC on a virtual clock, for tests that drive time and keys themselves: the clock
// starts at 1989-12-19 09:05:00 local and moves only with `time->advance_ticks`.
#pragma once

#include <memory>
#include <utility>

#include "pc/clock.h"
#include "pc/machine.h"

namespace tessaro::test_support {

inline pc::LocalMicros test_start() { return pc::from_civil(1989, 12, 19, 9, 5, 0); }

struct VirtualPc {
    explicit VirtualPc(pc::DriveMap drives, pc::AdapterType adapter = pc::AdapterType::VGA) {
        auto t = std::make_unique<pc::VirtualTime>(test_start());
        time = t.get();
        machine = std::make_unique<pc::Machine>(std::move(t), adapter, std::move(drives));
    }
    pc::VirtualTime* time = nullptr;  // owned by the machine
    std::unique_ptr<pc::Machine> machine;
};

}  // namespace tessaro::test_support
