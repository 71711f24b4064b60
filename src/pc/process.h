// Child programs: the command processor (COMSPEC when it names an executable, else SHELL,
// else /bin/sh) running `<shell> -c <line>`, an interactive shell for an empty line, or a
// program started directly (DOSBox for a DOS program).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::pc {

struct ChildRequest {
    std::string command_line;      // empty: an interactive command processor
    std::string host_directory;    // where it runs
    int memory_kb = 0;             // the memory figure asked for (recorded, not enforced)
    std::vector<std::pair<std::string, std::string>> environment;  // added to ours
    // A program started directly, not through the command processor: its path and arguments.
    // `command_line` then says what it runs, for the record (a DOS program's command).
    std::vector<std::string> program;
    // The DOS drives the program sees ("C: /home/me"), for the record.
    std::vector<std::string> drives;
    // A file in which the program may leave its real exit status (a decimal number): when it
    // does, that number is the status reported (DOSBox ends with 0 whatever its program did).
    std::string status_file;
    // Where the program's standard output and errors go instead of the terminal, when it is
    // not captured: a program with a window of its own (DOSBox) writes messages that belong
    // to no screen. Empty: the terminal's.
    std::string output_file;
};

struct ChildResult {
    bool ran = false;       // the command processor was started
    int exit_status = -1;   // its exit status, or -1
    int signal = 0;         // the signal that ended it, or 0
    std::string output;     // captured output, when capture was asked for
};

// How a program that was given the terminal ended, in words: "exit status 127", "killed by
// signal 9 (Killed)", "could not be started"; empty for a program that ended with status 0.
std::string describe_end(const ChildResult& result);
// The line shown under a program's output when it did not end well, with the key to press;
// empty for a program that ended with status 0.
std::string end_notice(const ChildResult& result);

// How the terminal is handed to a program that runs on it: the program runs in a process
// group of its own, which becomes the terminal's foreground group (so Ctrl-C and Ctrl-Z reach
// it alone), and the terminal comes back to ours when it ends.
struct TerminalHandover {
    int terminal_fd = -1;  // the controlling terminal; -1: a group of its own, no terminal
    // The program's group was stopped (Ctrl-Z). Called with the terminal given back to us; when
    // it returns, the terminal goes to the group again and the group continues.
    std::function<void()> on_stopped;
    // terminal_fd is the far side of a pseudo-terminal of ours: the program starts a session
    // of its own with it as its controlling terminal and its standard input, output and error.
    bool pseudo_terminal = false;
};

std::string command_processor();
// The executable a command name stands for: a name holding "/" as it is, another found on
// the PATH given (the host's when null); empty when there is none.
std::string find_executable(const std::string& name, const char* path = nullptr);
// The exit status a status file holds: a decimal number 0-255 after any blanks; nullopt when
// the file is missing or holds none.
std::optional<int> status_in_file(const std::string& path);
// Runs the request with our standard input, output and error (the terminal) when
// `capture` is false; with `capture`, stdin is /dev/null and output and errors are collected.
// With a hand-over the program gets a process group of its own (see TerminalHandover).
ChildResult run_child_process(const ChildRequest& request, bool capture,
                              const TerminalHandover* handover = nullptr);

// The process group of the program running under a hand-over now, 0 when none. Safe to call
// from a signal handler.
int running_child_group();
// From a signal handler that is about to end us: passes `sig` on to the running program's
// group, gives it up to `grace_ms` milliseconds to end, then kills what is left and collects
// it, and takes the terminal back. Does nothing when no program runs. Async-signal-safe.
void end_running_child(int sig, int grace_ms);

}  // namespace tessaro::pc
