// What the program runs once the PC and its console stand: the system itself, or the key
// tester that shows what the keyboard and mouse deliver.
#pragma once

namespace tessaro::pc {
class Machine;
}

namespace tessaro::app {

struct SystemOptions {
    bool key_tester = false;   // run the key tester instead of the system
    bool debug_crash = false;  // crash on purpose once the first frame is shown (restore tests)
};

// Runs until the system ends; the result is the program's exit status.
int run_system(pc::Machine& machine, const SystemOptions& options);

}  // namespace tessaro::app
