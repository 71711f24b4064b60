// Everything a running system works with: the run time over the emulated PC, the extension
// library over the run time, and the toolkit context the screens draw through.
#pragma once
#include "extlib/library.h"
#include "platform/runtime/runtime.h"
#include "ui/toolkit.h"

namespace tessaro::pc {
class Machine;
}

namespace tessaro::app {

struct Shell {
    // Builds the run time and starts the library (video state, keyboard driver, mouse).
    explicit Shell(pc::Machine& machine);
    // Takes the library's hooks out again.
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    platform::Runtime rt;
    extlib::Library lib;
    ui::Toolkit tk;
};

}  // namespace tessaro::app
