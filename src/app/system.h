// What the program runs once the PC and its console stand: the system itself, or the key
// tester that shows what the keyboard and mouse deliver.
#pragma once
#include <string>

namespace tessaro::pc {
class Machine;
}

namespace tessaro::app {

struct SystemOptions {
    std::string data_directory;   // where the data files are (host path); empty: here
    std::string cache_directory;  // the help file's place when that cannot be written
    bool key_tester = false;   // run the key tester instead of the system
    bool debug_crash = false;  // crash on purpose once the first frame is shown (restore tests)
};

struct SystemEnd {
    int status = 0;      // the program's exit status
    std::string reason;  // why it could not go on, when status is not 0 (one line)
};

// Runs until the system ends.
SystemEnd run_system(pc::Machine& machine, const SystemOptions& options);

}  // namespace tessaro::app
