// Command execution: a DOS command line runs through the command processor (the terminal is
// handed to it), except the DOS programs the host lacks, which are built in here: TREE,
// CHKDSK, FORMAT (which explains and formats nothing: a mapped drive is a directory),
// BACKUP and RESTORE (one standard tar archive on the destination drive). TREE and CHKDSK
// honour ">FILE" and ">>FILE" redirection ("TREE>DIR.TXT", "TREE \>DIR.TXT"); otherwise a
// built-in's report appears on the screen at the cursor. Esc, Ctrl-C and Ctrl-Break stop the
// long ones (TREE, BACKUP, RESTORE) cleanly.
#pragma once
#include <cstdint>
#include <functional>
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

// Asked now and then while a long built-in works, with how much it has done (directories
// listed); false stops it.
using KeepGoing = std::function<bool(std::uint64_t done)>;

// What a built-in talks through: its report goes out as text (lines end with CR LF), and it
// reads keys. Commands supplies the screen and the keyboard; tests supply their own.
class BuiltInConsole {
public:
    virtual ~BuiltInConsole() = default;
    virtual void write(std::string_view text) = 0;
    // Polled while a program works: true once Esc, Ctrl-C or Ctrl-Break has been pressed.
    virtual bool stop_requested() = 0;
    // Waits for a key; its character (0 for a key without one, such as F1).
    virtual int wait_key() = 0;
};

// The TREE report. `start` is a DOS path ("" for the default: the root of the current drive in
// the path-list form, the current directory in the graphic form). Path list (DOS 3.x form):
// one "Path: \DIR" paragraph per directory, depth first, each with its sub-directories. Graphic
// (DOS 4.00 form): the header, the start directory, then one line per directory drawn with line
// characters. Lines end with CR LF, as DOS writes them. Empty when the start is not a
// directory (and `ok` false). The walk stays on the start's file system (a mount point is
// listed but not entered) and follows no symbolic link. When `keep_going` says no, the walk
// ends there (`*stopped` true) and the report holds what was listed.
std::string tree_report(pc::Dos& dos, std::string_view start, bool graphic, bool& ok,
                        const KeepGoing& keep_going = {}, bool* stopped = nullptr);
// The CHKDSK report for the current drive (or the drive named in `arguments`).
std::string chkdsk_report(pc::Dos& dos, std::string_view arguments, bool& ok);

// The outcome of a built-in that works on files (exit status: 0 done, 1 stopped by the user
// or nothing to do, 2 an error).
struct BuiltInOutcome {
    int exit_status = 0;
    std::uint64_t files = 0;  // files archived or restored
    std::uint64_t bytes = 0;
    std::uint64_t failed = 0;  // files that could not be read or written
    bool stopped = false;
};

// FORMAT drive: formats nothing. For a mapped drive it says which host directory the drive
// is and that disks are formatted with the host's own tools, then waits for a key.
BuiltInOutcome format_command(pc::Dos& dos, std::string_view arguments, BuiltInConsole& console);

// The archive BACKUP writes, in the destination directory.
inline constexpr std::string_view kBackupArchive = "BACKUP.TAR";

// BACKUP source destination [/S]: the files matching `source` (a DOS path with a wildcard
// mask, a directory, or one file; with /S its subdirectories too, on the same file system,
// no symbolic links followed) go into one tar archive (GNU form), BACKUP.TAR, in the root of the
// destination drive (or the destination directory when one is named). Members are named by
// their path from the source drive's root ("DOS/UTIL/X.COM"), so ordinary tools restore the
// same tree. A line per file and a total are written; the archive replaces an older one only
// once it is complete, or when the user stops the run (then it holds the files done so far).
// A run that fails (disk full) leaves the older archive as it was.
BuiltInOutcome backup_command(pc::Dos& dos, std::string_view arguments, BuiltInConsole& console);

// RESTORE drive: target [/S]: the members of the drive's BACKUP.TAR whose directory is the
// target's (with /S, also those below it) and whose name matches the target's mask are put
// back under the target drive at their own paths. Each file is written to a temporary name
// and renamed into place; the user is asked before a file newer than the archived copy is
// replaced. Members that name no plain file, or a path leading out of the drive, are skipped.
BuiltInOutcome restore_command(pc::Dos& dos, std::string_view arguments, BuiltInConsole& console);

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
