// What the emulated PC asks of the back end that meets the person: input, time to wait,
// showing the screen, sound, and handing the terminal to another program.
#pragma once
#include <cstdint>
#include <string>

#include "pc/process.h"

namespace tessaro::pc {

class Machine;

class Console {
public:
    virtual ~Console() = default;
    // Takes whatever input has arrived, without waiting, and feeds it to the machine.
    virtual void pump(Machine& machine) = 0;
    // The idle release of the time slice: waits up to `max_micros` for input and feeds it.
    // Headless runs take script commands here (and end the run when the script is used up).
    virtual void wait(Machine& machine, std::int64_t max_micros) = 0;
    // Video memory, cursor or mouse may have changed: show them (the back end limits the rate).
    virtual void present(Machine& machine) = 0;
    // Shows at once whatever present() held back (before a child runs, before exit).
    virtual void flush(Machine& machine) = 0;
    // One sound of the speaker (a terminal rings its bell at most once for it).
    virtual void beep() = 0;
    // Runs another program: the terminal goes to it in its normal state and comes back
    // (with a full redraw) afterwards; the headless back end captures and logs it instead.
    virtual ChildResult run_child(Machine& machine, const ChildRequest& request) = 0;
    // Shows the screen the last program left (its output) until a key is pressed, which is
    // consumed; false when no program has run yet.
    virtual bool show_program_screen(Machine&) { return false; }
    // Gives the terminal back as it was before the run (exit, re-boot).
    virtual void restore() = 0;
    virtual bool headless() const = 0;
};

// Thrown out of a headless wait when the script is used up: the run ends as if the power
// went off (main catches it, writes the dump and exits with `status`).
struct PowerOff {
    int status = 0;
    // The screen as text at the moment the power went off, when the back end took it: the
    // screens left on the way out put back what they covered, and the dump must not show that.
    std::string screen = {};
};

}  // namespace tessaro::pc
