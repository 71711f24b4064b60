// DOS programs run in DOSBox. A run gets a configuration written for it in a private
// directory: every mapped drive mounted at its letter, that directory mounted at a letter no
// drive has, the entry's drive made current and its directory entered, and a batch file there
// that starts the program and writes its exit code (ERRORLEVEL) back into the directory.
// TESSARO_DOSBOX names another DOSBox-compatible program, or "off" (DOS programs then go to the
// host's command processor like any other command).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/dos.h"
#include "pc/dos_program.h"
#include "pc/process.h"

namespace tessaro::pc {

class Machine;

// How DOSBox is started for a run, or why it is not.
enum class DosBoxStart {
    Hidden,        // no one looks (headless): SDL's dummy video and sound drivers
    Shown,         // there is a display: DOSBox opens its window, the run waits for it
    NoDisplay,     // a terminal without a display: nothing runs
    NotInstalled,  // no such program: nothing runs
    Off,           // TESSARO_DOSBOX=off: the host's command processor runs the line
};
DosBoxStart dosbox_start(bool off, bool installed, bool headless, bool display);
// What the user is told when the start does not happen (NoDisplay, NotInstalled); empty for
// the others. `program` is the program's DOS path ("C:\VRN4\VRN4.EXE").
std::string dosbox_notice(DosBoxStart start, std::string_view program);

// The program TESSARO_DOSBOX (`setting`, "dosbox" when null or empty) names, found on the
// PATH given (the host's when null); `path` empty when it is not installed.
struct DosBoxProgram {
    bool off = false;
    std::string path;
};
DosBoxProgram dosbox_program(const char* setting, const char* path_variable = nullptr);

// Whether a window can be opened: DISPLAY or WAYLAND_DISPLAY, or a video driver named in
// SDL_VIDEODRIVER (the values given; nulls for unset).
bool display_present(const char* display, const char* wayland_display, const char* sdl_driver);

// One run, as the configuration and the batch file say it.
struct DosBoxPlan {
    std::vector<std::pair<char, std::string>> drives;  // every mapped drive: letter, host directory
    char drive = 'C';                // made current
    std::string directory;           // entered below its root: "VRN4\DATA", "" for the root
    ProgramChoice program;
    int memory_kb = 0;               // the entry's MEMORY
    bool hidden = false;             // headless: no window, no sound
    char private_drive = 0;          // the run's own directory, where the batch file lies
    std::string private_directory;   // its host directory
};

// DOSBox's memsize (megabytes) for the entry's MEMORY: enough for the kilobytes asked when
// that is more than conventional memory (640 KB), else 0, DOSBox's own size.
int dosbox_memsize(int memory_kb);
// A letter for the run's own directory: the last from Y down that no drive has (Z: is
// DOSBox's own); 0 when every one is taken.
char private_drive_letter(const DriveMap& drives);
// What keeps the plan from being written into DOSBox's files without a fault: a name DOSBox
// cannot reach (not a DOS 8.3 name), a character a batch file or a mount line would act on
// (< > | & % and control characters; a quote in a host directory). Empty when nothing does.
std::string plan_refusal(const DosBoxPlan& plan, std::string_view program);
// The configuration file's text, and the batch file's (empty for the prompt, which has none).
std::string dosbox_configuration(const DosBoxPlan& plan);
std::string dosbox_batch(const DosBoxPlan& plan);
inline constexpr std::string_view kBatchName = "RUN.BAT";
inline constexpr std::string_view kStatusName = "STATUS.TXT";
inline constexpr std::string_view kConfigurationName = "dosbox.conf";
inline constexpr std::string_view kLogName = "dosbox.log";
inline constexpr int kLogLinesShown = 6;

// What the user is told when DOSBox ran but its program never reported back (DOSBox could
// not start it, or ended first): how DOSBox ended ("exit status 1"; empty when it ended
// well) and the last of what it said, one line each.
std::string dosbox_failure(std::string_view how, const std::vector<std::string>& said);
// The last `count` non-empty lines of a file (none when it cannot be read), each cut to 80
// characters, control characters shown as blanks.
std::vector<std::string> last_lines(const std::string& path, int count);

// Runs a menu entry's command in DOSBox when it names a DOS program, in the DOS current
// drive and directory (the entry's). `handled` is false when the command is the host's (or
// TESSARO_DOSBOX is off); a run that did not happen leaves its reason in `notice`.
struct DosRun {
    bool handled = false;
    std::string notice;
    ChildResult result;
};
DosRun run_dos_program(Machine& machine, std::string_view command, int memory_kb);

}  // namespace tessaro::pc
