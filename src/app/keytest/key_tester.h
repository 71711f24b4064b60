// The key tester: shows the 256 characters of code page 437, the 128 colour combinations, and
// for every key and mouse event what the PC delivers (key word, the run time's key code, the
// shift state, mouse position, buttons and motion). Esc twice in a row ends it.
#pragma once

namespace tessaro::pc {
class Machine;
}

namespace tessaro::app {

struct KeyTesterOptions {
    bool crash_after_first_frame = false;
};

// Returns the exit status (0).
int run_key_tester(pc::Machine& machine, const KeyTesterOptions& options);

}  // namespace tessaro::app
