#include "console/terminal/terminfo.h"

// term.h defines macros for every capability name (lines, columns, bell...): nothing else
// is included after it.
#include <curses.h>
#include <term.h>

namespace tessaro::console::terminal {

namespace {

bool valid(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

}  // namespace

std::optional<TerminalDescription> read_terminfo(const std::string& name) {
    // A name with a slash would be a path to a file of anyone's choosing.
    if (name.empty() || name.size() > 128 || name.find('/') != std::string::npos) return {};
    TERMINAL* before = cur_term;
    int status = 0;
    // No terminal descriptor: the size and modes of the terminal are not looked at here.
    if (::setupterm(name.c_str(), -1, &status) != OK) {
        cur_term = before;
        return {};
    }
    TerminalDescription d;
    d.name = name;
    for (const char* const* cap = kDescriptionFlags; *cap; ++cap)
        if (::tigetflag(*cap) > 0) d.flags.emplace(*cap);
    for (const char* const* cap = kDescriptionNumbers; *cap; ++cap)
        if (const int n = ::tigetnum(*cap); n >= 0) d.numbers.emplace(*cap, n);
    for (const char* const* cap = kDescriptionStrings; *cap; ++cap)
        if (const char* s = ::tigetstr(*cap); valid(s)) d.strings.emplace(*cap, s);
    TERMINAL* read = cur_term;
    ::set_curterm(before);
    ::del_curterm(read);
    return d;
}

std::string with_parameters(const std::string& cap, int p1, int p2) {
    const char* s = ::tiparm(cap.c_str(), p1, p2);
    return valid(s) ? std::string(s) : std::string();
}

}  // namespace tessaro::console::terminal
