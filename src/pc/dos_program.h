// Which program a menu entry's command names. The first word is looked up as DOS looks up a
// command in the current directory: the name as given, then with .COM, .EXE and .BAT, without
// regard to case. A file found that way that DOS could start (a .COM, an .EXE with its MZ
// header, a .BAT) is a DOS program, run in DOSBox; anything else is the host's, run through its
// command processor. COMMAND alone is DOSBox's own prompt.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::pc {

enum class ProgramKind {
    Host,    // the host's command processor runs the line
    Program, // a .COM or .EXE
    Batch,   // a .BAT (called, so the exit code comes back from it)
    Prompt,  // COMMAND alone: DOSBox's own prompt
};

// What the lookup sees of a name in a directory.
struct FileLook {
    std::string name;        // the name as the directory spells it
    bool directory = false;
    std::string head;        // its first bytes (up to 4; fewer when the file is shorter)
};
// Looks a DOS path up relative to the entry's directory ("VRN4.COM", "..\BIN\X.EXE",
// "C:\DOS\BASIC.BAT"), without regard to case; nullopt when nothing of that name is there.
using FileLookUp = std::function<std::optional<FileLook>(std::string_view dos_path)>;

struct ProgramChoice {
    ProgramKind kind = ProgramKind::Host;
    // The DOS path to start: the directory part as written and the file's own spelling
    // ("..\BIN\vrn4.exe"); "COMMAND" for DOSBox's command processor with arguments; empty for
    // Host and Prompt.
    std::string path;
    std::string arguments;   // what follows the first word, blanks around it dropped
};

// The choice for a command line (a PROGRAM field, blank-padded or not). A first word holding
// "/" is a host path and never looked up: DOS names use "\", and a host command found only
// on the host's PATH is the host's anyway, so PATH is never consulted.
ProgramChoice choose_program(std::string_view command, const FileLookUp& look);

// Whether a file DOS would start: .BAT by name; .COM unless it is a host executable (ELF or
// "#!"); .EXE when it begins with "MZ" (or "ZM", which DOS takes too).
std::optional<ProgramKind> dos_kind(std::string_view name, std::string_view head);

}  // namespace tessaro::pc
