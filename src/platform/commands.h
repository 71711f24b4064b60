// Command execution: a DOS command line runs through the command processor (the terminal is
// handed to it), except TREE and CHKDSK, which the host lacks and which are built in here. The
// built-ins honour ">FILE" and ">>FILE" redirection ("TREE>DIR.TXT", "TREE \>DIR.TXT"); without
// it their report appears on the screen at the cursor.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/process.h"

namespace tessaro::pc {
class Machine;
class Dos;
}  // namespace tessaro::pc

namespace tessaro::platform {

class Screen;

using Environment = std::vector<std::pair<std::string, std::string>>;

// A command line taken apart the way the built-ins need it.
struct ParsedCommand {
    std::string name;       // the first word, upper case ("TREE")
    std::string arguments;  // what follows it, without the redirection
    std::string output;     // the file after ">" or ">>", empty when none
    bool append = false;    // ">>"
};
ParsedCommand parse_command(std::string_view line);

// The TREE report. `start` is a DOS path ("" for the default: the root of the current drive in
// the path-list form, the current directory in the graphic form). Path list (DOS 3.x form):
// one "Path: \DIR" paragraph per directory, depth first, each with its sub-directories. Graphic
// (DOS 4.00 form): the header, the start directory, then one line per directory drawn with line
// characters. Lines end with CR LF, as DOS writes them. Empty when the start is not a
// directory (and `ok` false).
std::string tree_report(pc::Dos& dos, std::string_view start, bool graphic, bool& ok);
// The CHKDSK report for the current drive (or the drive named in `arguments`).
std::string chkdsk_report(pc::Dos& dos, std::string_view arguments, bool& ok);

class Commands {
public:
    Commands(pc::Machine& machine, Screen& screen) : machine_(machine), screen_(screen) {}

    // Runs a command line (empty: an interactive command processor) in the DOS current
    // directory with the environment additions. `ran` in the result is true when the command
    // (or built-in) was started.
    pc::ChildResult run(std::string_view line, int memory_kb, const Environment& environment);

    // Whether a line names a built-in (TREE, CHKDSK).
    static bool built_in(std::string_view line);
    pc::Machine& machine() { return machine_; }

private:
    pc::ChildResult run_built_in(const ParsedCommand& command);
    bool deliver(const ParsedCommand& command, const std::string& report);

    pc::Machine& machine_;
    Screen& screen_;
};

// The host directory of the DOS current drive and directory ("" when it cannot be resolved).
std::string current_host_directory(pc::Dos& dos);

}  // namespace tessaro::platform
