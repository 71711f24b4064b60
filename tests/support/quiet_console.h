// The part every test console shares: nothing is shown, no sound is made, no program is run
// and the run counts as headless. A test console derives from it and supplies the idle wait,
// overriding the rest only where it records or does something.
#pragma once

#include "pc/console.h"
#include "pc/machine.h"

namespace tessaro::test_support {

class QuietConsole : public pc::Console {
public:
    void pump(pc::Machine&) override {}
    void present(pc::Machine&) override {}
    void flush(pc::Machine&) override {}
    void beep() override {}
    pc::ChildResult run_child(pc::Machine&, const pc::ChildRequest&) override { return {}; }
    void restore() override {}
    bool headless() const override { return true; }
};

}  // namespace tessaro::test_support
