// The terminfo database read through libtinfo, the low-level half of ncurses: a terminal's
// description by name, without initialising curses or touching the terminal.
#pragma once
#include <optional>
#include <string>

#include "console/terminal/terminal_profile.h"

namespace tessaro::console::terminal {

// The entry for `name` (TERMINFO, ~/.terminfo, TERMINFO_DIRS and the system's database, as
// ncurses searches them), with the capabilities a description holds; none when there is
// no such entry.
std::optional<TerminalDescription> read_terminfo(const std::string& name);

// A parameterised capability with its parameters put in (terminfo's tparm).
std::string with_parameters(const std::string& cap, int p1, int p2 = 0);

}  // namespace tessaro::console::terminal
