// Tessaro's entry point: reads the options, builds the emulated PC on a console back end (the
// terminal, a window of its own, or the headless script driver), runs the system and gives the
// terminal back.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/data_place.h"
#include "app/system.h"
#include "console/headless/headless_console.h"
#include "console/headless/screen_text.h"
#include "pc/clock.h"
#include "pc/clock_carry.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "platform/tables/data_directory.h"

#if __has_include("console/terminal/terminal_console.h")
#include "console/terminal/terminal_console.h"
#define TESSARO_HAVE_TERMINAL 1
#endif

#ifdef TESSARO_HAVE_WINDOW
#include "console/window_module.h"
#endif

#ifndef TESSARO_VERSION
#define TESSARO_VERSION "0.0.0"
#endif

namespace {

using namespace tessaro;

// Where a script run's virtual clock starts unless --clock says otherwise.
constexpr const char* kDefaultScriptClock = "1989-12-19T09:05:00";

struct Options {
    bool help = false;
    bool version = false;
    bool keytest = false;
    bool window = false;
    bool debug_crash = false;
    std::optional<std::string> data;
    std::optional<std::string> script;
    std::optional<std::string> clock;
    std::optional<std::string> dump;
    std::optional<std::string> child_log;
};

// What the program says on its standard output or error. C's streams, not C++'s: a program
// that never sets those up starts faster and smaller.
void say(std::FILE* to, const std::string& text) { std::fwrite(text.data(), 1, text.size(), to); }

bool parse_options(int argc, char** argv, Options& o, std::string& error) {
    const app::CommandLine line =
        app::parse_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (!line.error.empty()) {
        error = line.error;
        return false;
    }
    if (!line.operands.empty()) {
        error = "unexpected argument '" + line.operands.front() + "'";
        return false;
    }
    struct Flag {
        const char* name;
        bool Options::*field;
    };
    static const Flag kFlags[] = {{"help", &Options::help},       {"version", &Options::version},
                                  {"keytest", &Options::keytest}, {"window", &Options::window},
                                  {"debug-crash", &Options::debug_crash}};
    struct Valued {
        const char* name;
        std::optional<std::string> Options::*field;
    };
    static const Valued kValued[] = {{"data", &Options::data},   {"script", &Options::script},
                                     {"clock", &Options::clock}, {"dump", &Options::dump},
                                     {"child-log", &Options::child_log}};
    for (const app::ParsedOption& p : line.options) {
        for (const Flag& f : kFlags)
            if (p.name == f.name) o.*(f.field) = true;
        for (const Valued& v : kValued)
            if (p.name == v.name) o.*(v.field) = p.value;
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
        say(stderr, "tessaro: " + error + "\nTry 'tessaro --help' for more information.\n");
        return 2;
    }
    if (o.help) {
        const app::DataPlace place = app::choose_data_place(app::data_place_facts(o.data));
        say(stdout, app::usage_text("Here that is " + place.directory + " (" + place.why + ")."));
        return 0;
    }
    if (o.version) {
        say(stdout, std::string("tessaro " TESSARO_VERSION "\n") + std::string(app::kCopyright) + "\n" +
                        std::string(app::kLicence) + "\n");
        return 0;
    }
    if (!o.script && !o.window) {
        const char* chosen = std::getenv("TESSARO_CONSOLE");
        o.window = chosen && std::string_view(chosen) == "window";
    }
#ifdef TESSARO_HAVE_WINDOW
    // Opened only now: a run in a terminal never maps the libraries of the window.
    const console::WindowModule* window = nullptr;
#endif
    if (o.window) {
#ifdef TESSARO_HAVE_WINDOW
        window = console::load_window_module(TESSARO_VERSION, &error);
        if (!window) {
            say(stderr, "tessaro: --window: " + error + "\n");
            return 2;
        }
        if (std::string why; !window->display_available(&why)) {
            say(stderr, "tessaro: --window: " + why + "\n");
            return 2;
        }
#else
        say(stderr, "tessaro: this build has no window back end (SDL2 and libvterm were not"
                    " found when it was built)\n");
        return 2;
#endif
    }

    // The system changes the host's working directory as it changes DOS directories: files
    // named on the command line are fixed to where the run started.
    for (std::optional<std::string>* path : {&o.dump, &o.child_log}) {
        if (*path) **path = absolute_path(**path);
    }
    // Where the data files are, chosen before anything changes directory, and made on first
    // use (only its own missing directories, private to the user).
    const app::DataPlace place = app::choose_data_place(app::data_place_facts(o.data));
    if (!o.keytest && !o.debug_crash && !platform::make_directories(place.directory)) {
        say(stderr, "tessaro: cannot make the data directory " + place.directory + ": " +
                        std::strerror(errno) + "\n");
        return 1;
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
        console = window->open(machine, &error);
        if (!console) {
            say(stderr, "tessaro: " + error + "\n");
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
        say(stderr, "tessaro: " + error + "\n");
        return o.script ? 2 : 1;  // a bad script is a usage fault
    }
    machine.attach(console.get());

    app::SystemOptions system;
    system.data_directory = place.directory;
    system.cache_directory = app::cache_place();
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
    if (!failure.empty()) say(stderr, "tessaro: " + failure + "\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
