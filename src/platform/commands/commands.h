// Command execution: a DOS command line runs through the command processor (the terminal is
// handed to it), except the DOS programs the host lacks, which are built in here: TREE,
// CHKDSK, FORMAT (which explains and formats nothing: a mapped drive is a directory),
// BACKUP and RESTORE (one standard tar archive on the destination drive). TREE and CHKDSK
// honour ">FILE" and ">>FILE" redirection ("TREE>DIR.TXT", "TREE \>DIR.TXT"; a name with
// blanks in double quotes); otherwise a built-in's report appears on the screen at the cursor.
// Esc, Ctrl-C and Ctrl-Break stop the long ones (TREE, BACKUP, RESTORE) cleanly.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/process.h"
#include "platform/commands/built_in.h"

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

// The CHKDSK report for the current drive (or the drive named in `arguments`).
std::string chkdsk_report(pc::Dos& dos, std::string_view arguments, bool& ok);

// FORMAT drive: formats nothing. For a mapped drive it says which host directory the drive
// is and that disks are formatted with the host's own tools, then waits for a key.
BuiltInOutcome format_command(pc::Dos& dos, std::string_view arguments, BuiltInConsole& console);

class Commands {
public:
    Commands(pc::Machine& machine, Screen& screen) : machine_(machine), screen_(screen) {}

    // Runs a command line (empty: an interactive command processor) in the DOS current
    // directory with the environment additions. `ran` in the result is true when the command
    // (or built-in) was started.
    pc::ChildResult run(std::string_view line, int memory_kb, const Environment& environment);

    // Whether a line names a built-in (TREE, CHKDSK, FORMAT, BACKUP, RESTORE).
    static bool built_in(std::string_view line);
    pc::Machine& machine() { return machine_; }

    // Told how far a long built-in has got (TREE: the directories listed so far), between its
    // checks of the keyboard; the directory tree screen counts them in its box. Returns the
    // observer set before.
    using Progress = std::function<void(std::uint64_t done)>;
    Progress set_progress(Progress progress);
    // Whether the last built-in was stopped by the user.
    bool stopped() const { return stopped_; }

private:
    class ScreenConsole;
    pc::ChildResult run_built_in(const ParsedCommand& command);
    bool deliver(const ParsedCommand& command, const std::string& report);

    pc::Machine& machine_;
    Screen& screen_;
    Progress progress_;
    bool stopped_ = false;
};

// The host directory of the DOS current drive and directory ("" when it cannot be resolved).
std::string current_host_directory(pc::Dos& dos);

}  // namespace tessaro::platform
