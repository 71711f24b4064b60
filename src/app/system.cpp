#include "app/system.h"

#include "app/keytest/key_tester.h"
#include "pc/machine.h"

namespace tessaro::app {

int run_system(pc::Machine& machine, const SystemOptions& options) {
    // The key tester is all there is to run until the system's start-up takes its place.
    KeyTesterOptions tester;
    tester.crash_after_first_frame = options.debug_crash;
    return run_key_tester(machine, tester);
}

}  // namespace tessaro::app
