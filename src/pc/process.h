// Child programs: the command processor (COMSPEC when it names an executable, else SHELL,
// else /bin/sh) running `<shell> -c <line>`, or an interactive shell for an empty line.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tessaro::pc {

struct ChildRequest {
    std::string command_line;      // empty: an interactive command processor
    std::string host_directory;    // where it runs
    int memory_kb = 0;             // the memory figure asked for (recorded, not enforced)
    std::vector<std::pair<std::string, std::string>> environment;  // added to ours
};

struct ChildResult {
    bool ran = false;       // the command processor was started
    int exit_status = -1;   // its exit status, or -1
    int signal = 0;         // the signal that ended it, or 0
    std::string output;     // captured output, when capture was asked for
};

std::string command_processor();
// Runs the request with our standard input, output and error (the terminal) when
// `capture` is false; with `capture`, stdin is /dev/null and output and errors are collected.
ChildResult run_child_process(const ChildRequest& request, bool capture);

}  // namespace tessaro::pc
