// The headless back end: no terminal. The system runs on a virtual clock and is fed a script
// whenever it waits for input; the screen is read from video memory, programs it runs are
// captured and logged, sounds are kept for the script to print.
#pragma once
#include <iosfwd>
#include <memory>
#include <string>

#include "console/headless/script.h"
#include "pc/console.h"
#include "pc/machine.h"

namespace tessaro::console {

struct HeadlessOptions {
    std::string script_path;     // a file, or "-" for standard input
    std::string child_log_path;  // empty: programs run are not logged
    std::ostream* out = nullptr; // where `screen`, `attrs` and `sounds` print (null: stdout)
    std::ostream* err = nullptr; // where failures are reported (null: stderr)
    int resume_lines = 0;        // script lines already run before a re-boot
};

// Null with a message in `error` when the script cannot be read or has a bad line, or the
// machine does not run on a virtual clock. Switches the mouse driver on.
std::unique_ptr<pc::Console> make_headless_console(pc::Machine& machine,
                                                   const HeadlessOptions& options,
                                                   std::string* error);
// The same over a script already at hand (tests).
std::unique_ptr<pc::Console> make_headless_console(pc::Machine& machine,
                                                   std::unique_ptr<ScriptSource> script,
                                                   const HeadlessOptions& options,
                                                   std::string* error);

// The name of the environment variable that carries a headless run's place across a re-boot
// ("<script lines run> <virtual clock in microseconds>"), set when the console is restored.
inline constexpr const char* kResumeVariable = "TESSARO_HEADLESS_RESUME";

}  // namespace tessaro::console
