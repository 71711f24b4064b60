// The toolkit's test bench: the run time's bench (tests/platform/runtime_bench.h: an emulated
// PC on a virtual clock with a mouse, the run time, a scripted console that hands the system
// one input step each time it waits) with the extension library started on it, the toolkit,
// and the colours the system's start-up gives its public variables.
#pragma once
#include <memory>

#include "extlib/library.h"
#include "platform/runtime_bench.h"
#include "ui/toolkit.h"

namespace tessaro::ui::testing {

using platform::testing::ScriptConsole;
using platform::testing::ScriptUsedUp;

class ToolkitTest : public platform::testing::RuntimeTest {
public:
    ToolkitTest();
    ~ToolkitTest() override;

protected:
    std::unique_ptr<extlib::Library> lib_;
    std::unique_ptr<Toolkit> tk_;
};

}  // namespace tessaro::ui::testing
