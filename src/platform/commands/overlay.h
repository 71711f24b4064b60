// The program-swapping interface: OVERLAY runs a command line (or, when empty, an interactive
// command processor) with the system set aside, and O_USEEXT says whether the swapped system
// may be kept in extended memory. Nothing is swapped here: the child is spawned and the
// terminal handed to it, which is all the callers rely on.
#pragma once
#include <string>
#include <string_view>

#include "platform/commands/commands.h"

namespace tessaro::pc {
class Machine;
}

namespace tessaro::platform {

class Screen;

// What the DOS window's command processor gets added to its environment: the prompt that
// tells the user how to come back, and the mark that it runs under the system.
inline constexpr std::string_view kDosWindowEnvironment{
    "PROMPT=Type EXIT to return to Tessaro...$_$P$G\0OVERLAYED=Y", 58};

class Overlay {
public:
    // Command lines of this length or more are refused, as the kit refuses them.
    static constexpr std::size_t kMaxCommand = 116;

    Overlay(pc::Machine& machine, Screen& screen) : commands_(machine, screen) {}

    // OVERLAY(command, memory, extra, environment): true when the command ran. `environment`
    // holds NAME=value settings separated by CHR(0), added to the child's environment.
    bool OVERLAY(std::string_view command, int memory, std::string_view extra,
                 std::string_view environment);
    // O_USEEXT(on): returns the previous setting.
    bool O_USEEXT(bool on);
    bool use_extended() const { return use_extended_; }

    // What the last OVERLAY ran with (tests and the child log).
    const pc::ChildResult& last_result() const { return last_; }
    // The command runner beneath (the directory tree screen watches the built-in TREE).
    Commands& commands() { return commands_; }

private:
    Commands commands_;
    bool use_extended_ = false;
    pc::ChildResult last_;
};

// The NAME=value settings of an OVERLAY environment text (CHR(0) separated); parts without a
// name are left out.
Environment parse_environment(std::string_view text);

// A DOS PROMPT text in the form a POSIX shell's PS1 takes: $_ a new line, $P the current
// directory, $G ">", $L "<", $B "|", $Q "=", $$ "$", $N the drive letter, $E escape, $H
// backspace; other codes are dropped. Characters the shell would expand are left out of
// the literal parts, so the prompt cannot run anything.
std::string prompt_to_ps1(std::string_view prompt, char drive = 'C');

// The additions an interactive POSIX shell needs to behave as the DOS window: its prompt
// (PS1, from PROMPT when given) and "EXIT" in any case leaving it, through a start-up file
// named by ENV (sh, dash) and sourced by PROMPT_COMMAND (bash). `rc_path` is the start-up file
// written for it; the caller removes it when the shell has ended.
Environment interactive_shell_environment(const Environment& environment, char drive,
                                          std::string& rc_path);

}  // namespace tessaro::platform
