// Tessaro's entry point: reads the options, builds the emulated PC on a console back end (the
// terminal, a window of its own, or the headless script driver), runs the system and gives the
// terminal back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/system.h"
#include "console/headless/headless_console.h"
#include "console/headless/screen_text.h"
#include "pc/clock.h"
#include "pc/clock_carry.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/video.h"

#if __has_include("console/terminal/terminal_console.h")
#include "console/terminal/terminal_console.h"
#define TESSARO_HAVE_TERMINAL 1
#endif

#ifdef TESSARO_HAVE_WINDOW
#include "console/window/window_console.h"
#endif

#ifndef TESSARO_VERSION
#define TESSARO_VERSION "0.0.0"
#endif

namespace {

using namespace tessaro;

// Where a script run's virtual clock starts unless --clock says otherwise.
constexpr const char* kDefaultScriptClock = "1989-12-19T09:05:00";

constexpr const char* kUsage =
    "Usage: tessaro [OPTION]...\n"
    "A text-mode menu shell: keep a list of programs, pick one, and Tessaro runs it.\n"
    "\n"
    "  --keytest             show what the keyboard and mouse deliver (Esc twice ends)\n"
    "  --window              show the screen in a window of its own instead of the\n"
    "                        terminal (needs a graphical display; Alt-Enter: full screen)\n"
    "  --script FILE|-       run without a terminal, fed by a script (- reads standard input)\n"
    "  --clock YYYY-MM-DDTHH:MM[:SS]\n"
    "                        start the clock at this local time (default for scripts:\n"
    "                        1989-12-19T09:05:00)\n"
    "  --dump FILE           write the screen to FILE as UTF-8 text when the run ends\n"
    "  --child-log FILE      with --script: append a record of every program run to FILE\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Data files (the program list ZEL01.DBF, the settings ZEL02.DBF, the phone\n"
    "directory, appointments, notepad.txt and the .MEM settings files) are kept in\n"
    "the directory Tessaro is started in; a first start there creates them.\n"
    "\n"
    "Keys: F1 help, F2 DOS utilities, F8 maintenance, F9 directory, F10 utilities,\n"
    "Enter runs the highlighted program, Esc leaves. Ctrl-O at the main menu shows\n"
    "the last program's screen until a key is pressed. F12 stands for Scroll Lock.\n"
    "\n"
    "Environment:\n"
    "  TESSARO_DRIVES      drive letters for host directories, for example\n"
    "                      'A=/media/floppy;D=/home/me' (C: is / unless given)\n"
    "  TESSARO_ADAPTER     mda, cga, ega or vga (the default) display adapter\n"
    "  TESSARO_SOUND       off (or 0, no) silences the speaker\n"
    "  TESSARO_CONSOLE     window: as --window; terminal: the terminal (the default)\n"
    "  TESSARO_WINDOW_SCALE  the window's size as a whole multiple of the screen\n"
    "  TESSARO_WINDOW_ASPECT 4:3 keeps the window's picture at four by three\n"
    "  TESSARO_COM1..4     the serial device of a COM port (default /dev/ttyS0..3)\n"
    "  TESSARO_PRINTER     where printing goes: '|command' or a file (default: lp,\n"
    "                      else PRINTER.TXT in the data directory)\n"
    "  TESSARO_DOSVER      the DOS version reported (5.00; 4.00: the graphic tree)\n"
    "  TESSARO_DATA_DIR    where the manual for the help (MANUAL-M.TXT) is found when the\n"
    "                      data directory has none (default: the installed copy)\n"
    "  COMSPEC, SHELL      the command processor programs run through (/bin/sh)\n";

struct Options {
    bool help = false;
    bool version = false;
    bool keytest = false;
    bool window = false;
    bool debug_crash = false;
    std::optional<std::string> script;
    std::optional<std::string> clock;
    std::optional<std::string> dump;
    std::optional<std::string> child_log;
};

bool parse_options(int argc, char** argv, Options& o, std::string& error) {
    struct Valued {
        const char* name;
        std::optional<std::string> Options::*field;
    };
    static const Valued kValued[] = {
        {"--script", &Options::script},
        {"--clock", &Options::clock},
        {"--dump", &Options::dump},
        {"--child-log", &Options::child_log},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") { o.help = true; continue; }
        if (arg == "--version") { o.version = true; continue; }
        if (arg == "--keytest") { o.keytest = true; continue; }
        if (arg == "--window") { o.window = true; continue; }
        if (arg == "--debug-crash") { o.debug_crash = true; continue; }
        bool matched = false;
        for (const Valued& v : kValued) {
            const std::string_view name = v.name;
            std::optional<std::string> value;
            if (arg == name) {
                if (i + 1 >= argc) {
                    error = std::string(name) + " needs a value";
                    return false;
                }
                value = argv[++i];
            } else if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                       arg[name.size()] == '=') {
                value = std::string(arg.substr(name.size() + 1));
            } else {
                continue;
            }
            if (value->empty()) {
                error = std::string(name) + " needs a value";
                return false;
            }
            o.*(v.field) = std::move(value);
            matched = true;
            break;
        }
        if (!matched) {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    if (o.window && o.script) {
        error = "--window and --script cannot be used together";
        return false;
    }
    if (o.child_log && !o.script) {
        error = "--child-log needs --script";
        return false;
    }
    if (o.clock) {
        pc::LocalMicros t = 0;
        if (!pc::parse_local_time(o.clock->c_str(), t)) {
            error = "--clock wants a time like 1989-12-19T09:05:00, not " + *o.clock;
            return false;
        }
    }
    return true;
}

// A headless run's place before a re-boot: script lines already run and the virtual time.
struct Resume {
    int lines = 0;
    pc::LocalMicros time = 0;
};

std::optional<Resume> take_resume() {
    const char* value = std::getenv(console::kResumeVariable);
    if (!value) return std::nullopt;
    Resume r;
    long long t = 0;
    const bool ok = std::sscanf(value, "%d %lld", &r.lines, &t) == 2 && r.lines >= 0;
    ::unsetenv(console::kResumeVariable);  // the system's own children must not see it
    if (!ok) return std::nullopt;
    r.time = t;
    return r;
}

std::string absolute_path(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

bool write_dump(const std::string& path, const std::string& screen) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << screen;
    out.flush();
    return static_cast<bool>(out);
}

int run(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parse_options(argc, argv, o, error)) {
        std::cerr << "tessaro: " << error << "\n\n" << kUsage;
        return 2;
    }
    if (o.help) {
        std::cout << kUsage;
        return 0;
    }
    if (o.version) {
        std::cout << "tessaro " << TESSARO_VERSION << "\n";
        return 0;
    }
    if (!o.script && !o.window) {
        const char* chosen = std::getenv("TESSARO_CONSOLE");
        o.window = chosen && std::string_view(chosen) == "window";
    }
    if (o.window) {
#ifdef TESSARO_HAVE_WINDOW
        if (std::string why; !console::display_available(&why)) {
            std::cerr << "tessaro: --window: " << why << "\n";
            return 2;
        }
#else
        std::cerr << "tessaro: this build has no window back end (SDL2 and libvterm were not"
                     " found when it was built)\n";
        return 2;
#endif
    }

    // The system changes the host's working directory as it changes DOS directories: files
    // named on the command line are fixed to where the run started.
    for (std::optional<std::string>* path : {&o.dump, &o.child_log}) {
        if (*path) **path = absolute_path(**path);
    }

    pc::Machine::set_restart_argv(argc, argv);
    const std::optional<Resume> resume = take_resume();
    std::unique_ptr<pc::TimeSource> time;
    if (o.script) {
        pc::LocalMicros start = 0;
        pc::parse_local_time(o.clock ? o.clock->c_str() : kDefaultScriptClock, start);
        if (resume) start = resume->time;
        time = std::make_unique<pc::VirtualTime>(start);
    } else {
        time = pc::make_host_time();
    }
    pc::Machine machine(std::move(time), pc::adapter_from_environment(),
                        pc::drives_from_environment());
    if (o.clock && !o.script) {
        pc::LocalMicros t = 0;
        pc::parse_local_time(o.clock->c_str(), t);
        machine.clock.set_now(t);
    }
    // After a re-boot the date and time set during the run still hold.
    pc::take_clock_offset(machine.clock);

    std::unique_ptr<pc::Console> console;
    if (o.script) {
        console::HeadlessOptions h;
        h.script_path = *o.script;
        if (o.child_log) h.child_log_path = *o.child_log;
        if (resume && *o.script != "-") h.resume_lines = resume->lines;
        console = console::make_headless_console(machine, h, &error);
    } else if (o.window) {
#ifdef TESSARO_HAVE_WINDOW
        console = console::make_window_console(machine, console::window_options_from_environment(),
                                               &error);
        if (!console) {
            std::cerr << "tessaro: " << error << "\n";
            return 2;
        }
#endif
    } else {
#ifdef TESSARO_HAVE_TERMINAL
        console = console::make_terminal_console(machine, &error);
#else
        error = "this build has no terminal back end; use --script";
#endif
    }
    if (!console) {
        std::cerr << "tessaro: " << error << "\n";
        return o.script ? 2 : 1;  // a bad script is a usage fault
    }
    machine.attach(console.get());

    app::SystemOptions system;
    system.key_tester = o.keytest;
    system.debug_crash = o.debug_crash;
    int status = 0;
    std::string failure;
    std::string screen_at_end;  // taken by the back end when the power went off
    try {
        const app::SystemEnd end = app::run_system(machine, system);
        status = end.status;
        failure = end.reason;
    } catch (const pc::PowerOff& off) {
        status = off.status;
        screen_at_end = off.screen;
    } catch (const std::exception& e) {
        failure = e.what();
        status = 1;
    } catch (...) {
        failure = "the run ended on an unknown fault";
        status = 1;
    }
    console->flush(machine);
    if (screen_at_end.empty()) screen_at_end = console::screen_text(pc::screen_snapshot(machine.video));
    if (o.dump && !write_dump(*o.dump, screen_at_end)) {
        failure = "cannot write the screen dump " + *o.dump;
        if (status == 0) status = 1;
    }
    console->restore();
    machine.attach(nullptr);
    if (!failure.empty()) std::cerr << "tessaro: " << failure << "\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
