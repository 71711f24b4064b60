// The terminal back end: the emulated PC shown in the terminal Tessaro runs in, fed by its
// keyboard and mouse, with the terminal handed to other programs and given back on exit.
#pragma once
#include <memory>
#include <string>

#include "pc/console.h"

namespace tessaro::pc {
class Machine;
}

namespace tessaro::console {

// Takes the controlling terminal (raw mode, alternate screen, mouse, as far as its terminfo
// description has them) and asks it what it can do where it answers such questions. Null
// with a message in `error` when there is no usable terminal (/dev/tty cannot be opened, TERM
// is unset, or names one that cannot place the cursor). The caller attaches the console and
// calls restore() at the end.
std::unique_ptr<pc::Console> make_terminal_console(pc::Machine& machine, std::string* error);

}  // namespace tessaro::console
