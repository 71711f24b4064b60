// A console for tests with no terminal: every idle wait lets one tick of the virtual clock go
// by, so waits with a time-out end by themselves. Nothing is shown and no program is run;
// tests that need more override wait or run_child.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace tessaro::test_support {

class TickingConsole : public pc::Console {
public:
    explicit TickingConsole(pc::VirtualTime& time) : time_(time) {}
    void pump(pc::Machine&) override {}
    void wait(pc::Machine&, std::int64_t) override { time_.advance_ticks(1); }
    void present(pc::Machine&) override {}
    void flush(pc::Machine&) override {}
    void beep() override {}
    pc::ChildResult run_child(pc::Machine&, const pc::ChildRequest&) override { return {}; }
    void restore() override {}
    bool headless() const override { return true; }

private:
    pc::VirtualTime& time_;
};

}  // namespace tessaro::test_support
