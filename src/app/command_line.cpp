#include "app/command_line.h"

namespace tessaro::app {

const std::vector<OptionSpec>& option_specs() {
    static const std::vector<OptionSpec> specs{
        {"data", "DIR", "keep the data files in DIR (made when missing)"},
        {"keytest", nullptr, "show what the keyboard and mouse deliver (Esc twice ends)"},
        {"window", nullptr,
         "show the screen in a window of its own instead of the\n"
         "terminal (needs a graphical display; Alt-Enter: full screen)"},
        {"script", "FILE", "run without a terminal, fed by a script (- reads standard input)"},
        {"clock", "TIME",
         "start the clock at TIME, local, as YYYY-MM-DDTHH:MM[:SS]\n"
         "(default for scripts: 1989-12-19T09:05:00)"},
        {"dump", "FILE", "write the screen to FILE as UTF-8 text when the run ends"},
        {"child-log", "FILE", "with --script: append a record of every program run to FILE"},
        {"help", nullptr, "show this help and exit", false, 'h'},
        {"version", nullptr, "show the version and exit"},
        // Crashes on purpose once the first frame is shown: the terminal-restore tests.
        {"debug-crash", nullptr, "", true},
    };
    return specs;
}

namespace {

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// The spec a long option's name stands for; nullptr with the message when none or several.
const OptionSpec* find_long(std::string_view name, const std::vector<OptionSpec>& specs,
                            std::string& error) {
    std::vector<const OptionSpec*> prefixed;
    for (const OptionSpec& s : specs) {
        if (name == s.name) return &s;
        if (!s.hidden && !name.empty() && std::string_view(s.name).substr(0, name.size()) == name)
            prefixed.push_back(&s);
    }
    if (prefixed.size() == 1) return prefixed.front();
    if (prefixed.empty()) {
        error = "unrecognized option " + quoted("--" + std::string(name));
    } else {
        error = "option " + quoted("--" + std::string(name)) + " is ambiguous; possibilities:";
        for (const OptionSpec* s : prefixed) error += " " + quoted("--" + std::string(s->name));
    }
    return nullptr;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args,
                               const std::vector<OptionSpec>& specs) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            line.operands.insert(line.operands.end(), args.begin() + static_cast<long>(i) + 1,
                                 args.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        const OptionSpec* spec = nullptr;
        std::optional<std::string> value;
        std::string shown;  // the option as the messages name it
        if (arg[1] == '-') {
            const std::size_t eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            spec = find_long(name, specs, line.error);
            if (!spec) return line;
            shown = "--" + std::string(spec->name);
            if (eq != std::string::npos) {
                if (!spec->value) {
                    line.error = "option " + quoted(shown) + " doesn't allow an argument";
                    return line;
                }
                value = arg.substr(eq + 1);
            }
        } else {
            // Short options: one letter each, the value (when one is taken) the rest of the
            // word or the next argument.
            for (std::size_t k = 1; k < arg.size(); ++k) {
                spec = nullptr;
                for (const OptionSpec& s : specs)
                    if (s.short_name && s.short_name == arg[k]) spec = &s;
                if (!spec) {
                    line.error = "invalid option -- " + quoted(std::string(1, arg[k]));
                    return line;
                }
                shown = std::string("-") + arg[k];
                if (spec->value) {
                    if (k + 1 < arg.size()) value = arg.substr(k + 1);
                    break;
                }
                if (k + 1 < arg.size()) line.options.push_back({spec->name, std::nullopt});
            }
        }
        if (spec->value && !value) {
            if (i + 1 >= args.size()) {
                line.error = "option " + quoted(shown) + " requires an argument";
                return line;
            }
            value = args[++i];
        }
        if (spec->value && value->empty()) {
            line.error = "option " + quoted(shown) + " requires an argument";
            return line;
        }
        line.options.push_back({spec->name, std::move(value)});
    }
    return line;
}

const std::vector<Described>& environment_variables() {
    static const std::vector<Described> list{
        {"TESSARO_HOME", "the data directory, when --data does not name one"},
        {"TESSARO_DRIVES",
         "drive letters for host directories, for example\n"
         "'A=/media/floppy;D=/home/me' (C: is / unless given)"},
        {"TESSARO_ADAPTER", "mda, cga, ega or vga (the default): the display adapter"},
        {"TESSARO_SOUND", "off (or 0, no) silences the speaker"},
        {"TESSARO_CONSOLE", "window: as --window; terminal: the terminal (the default)"},
        {"TESSARO_WINDOW_SCALE", "the window's size as a whole multiple of the screen"},
        {"TESSARO_WINDOW_ASPECT", "4:3 keeps the window's picture at four by three"},
        {"TESSARO_COM1 .. TESSARO_COM4",
         "the serial device of a COM port (default /dev/ttyS0 .. /dev/ttyS3)"},
        {"TESSARO_PRINTER",
         "where printing goes: '|command' or a file (default: lp,\n"
         "else PRINTER.TXT in the data directory)"},
        {"TESSARO_PRINTER_RAW",
         "1: a print command gets the CP437 bytes unchanged (default command\n"
         "lp -o raw) instead of UTF-8 text"},
        {"TESSARO_DOSVER", "the DOS version reported (5.00; 4.00: the graphic tree)"},
        {"TESSARO_DOSBOX",
         "the DOSBox program DOS programs run in (default dosbox); off: they\n"
         "run through the command processor like the rest"},
        {"TESSARO_DATA_DIR",
         "where the manual for the help (MANUAL-M.TXT) is found when the\n"
         "data directory has none (default: the copy installed with the program)"},
        {"TESSARO_CLOCK_OFFSET",
         "set by Tessaro for its own restart (re-boot): the date and time set\n"
         "during the run; removed when read"},
        {"TESSARO_HEADLESS_RESUME",
         "set by Tessaro for its own restart under --script: where the script\n"
         "goes on; removed when read"},
        {"TESSARO_KILL_AT_WRITE",
         "N: the run kills itself before its Nth change to a file (for tests of\n"
         "what a killed copy leaves)"},
        {"HOME, XDG_DATA_HOME",
         "the user's data directory, $XDG_DATA_HOME/tessaro (default\n"
         "~/.local/share/tessaro), where the data goes when the current\n"
         "directory is not fit for it"},
        {"XDG_CACHE_HOME",
         "where the help file is built when the data directory cannot be written:\n"
         "$XDG_CACHE_HOME/tessaro (default ~/.cache/tessaro)"},
        {"TERM",
         "the terminal's kind: its terminfo entry says what it can do (colours,\n"
         "mouse, alternate screen, title); unset, or a terminal that cannot place\n"
         "the cursor, is refused; one terminfo lacks is drawn for as a vt100\n"
         "(xterm-... as xterm)"},
        {"COLORTERM", "truecolor or 24bit: 24-bit colour where the entry lacks it (xterm's kin)"},
        {"LC_ALL, LC_CTYPE, LANG", "whether the terminal takes UTF-8"},
        {"NO_COLOR",
         "set to anything: no colours at the terminal, only bold, underline,\n"
         "blink and inverse (the system's own colour settings stay as they are)"},
        {"DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER",
         "the graphical display of --window and of DOSBox"},
        {"COMSPEC, SHELL",
         "the command processor programs run through: COMSPEC when it names a\n"
         "program, else SHELL, else /bin/sh"},
        {"PATH", "where lp (printing) and the programs of the menu are found"},
        {"TMPDIR",
         "where the DOS window's start-up file for the shell and DOSBox's files\n"
         "for a DOS program are written (/tmp)"},
    };
    return list;
}

const std::vector<Described>& data_files() {
    static const std::vector<Described> list{
        {"ZEL01.DBF", "the program list: name, drive and directory, command, memory, password"},
        {"ZEL02.DBF",
         "the settings: colours, video mode, screen-saver delay, background\n"
         "pattern and company name"},
        {"ZEL03.DBF", "the phone directory"},
        {"ZEL04.DBF, ZEL04.NTX", "the appointments, and their index by date"},
        {"HELP-M.HP4",
         "the help, built from MANUAL-M.TXT on the first F1 (in the cache\n"
         "directory when the data directory cannot be written)"},
        {"MANUAL-M.TXT",
         "a manual of one's own for the help; without it the installed\n"
         "/usr/share/tessaro/MANUAL-M.TXT is used"},
        {"LOCATION.MEM", "the places and sizes of the list windows"},
        {"FONT.MEM", "the rows or the character-set font chosen"},
        {"PALETTE.MEM", "the palette's shades"},
        {"COM_PORT.MEM", "the modem's port"},
        {"USE_EXT.MEM", "whether programs may be swapped to extended memory"},
        {"notepad.txt", "the notepad's text"},
        {"PRINTER.TXT", "printouts, when lp is not installed and TESSARO_PRINTER is unset"},
        {"DIR.DBF, DIR.TXT, TEMPLATE.DBF",
         "scratch files, there only while the tree screen or a table's\n"
         "creation runs"},
    };
    return list;
}

namespace {

// "  NAME  text" with the text from column `column`, its words wrapped within 80 columns; a
// name too long for it puts the text on the next line.
void add_item(std::string& out, const std::string& name, std::string_view text, std::size_t column) {
    constexpr std::size_t kWidth = 80;
    std::string line = "  " + name;
    if (line.size() + 2 > column) {
        out += line + "\n";
        line.clear();
    }
    line.resize(column, ' ');
    bool first = true;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \n", at);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find_first_of(" \n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        if (!first && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            line.assign(column, ' ');
            first = true;
        }
        if (!first) line += ' ';
        line += word;
        first = false;
        at = end;
    }
    out += line + "\n";
}

}  // namespace

std::string usage_text(std::string_view data_line) {
    std::string out =
        "Usage: tessaro [OPTION]...\n"
        "A text-mode menu shell: keep a list of programs, pick one, and Tessaro runs it.\n"
        "\n";
    for (const OptionSpec& s : option_specs()) {
        if (s.hidden) continue;
        std::string name = "--" + std::string(s.name);
        if (s.value) name += " " + std::string(s.value);
        if (s.short_name) name = std::string("-") + s.short_name + ", " + name;
        add_item(out, name, s.help, 24);
    }
    out += "Long options may be cut short where that leaves them unique.\n"
           "\n"
           "Data files (the program list ZEL01.DBF, the settings ZEL02.DBF, the phone\n"
           "directory, appointments, notepad.txt and the .MEM settings files) are kept in\n"
           "the data directory: the one --data or TESSARO_HOME names; else the current\n"
           "directory when it holds a program list, or may be written and is neither the\n"
           "home directory nor /; else ~/.local/share/tessaro. A first start there creates\n"
           "them.\n";
    if (!data_line.empty()) out += std::string(data_line) + "\n";
    out += "\n"
           "Keys: F1 help, F2 DOS utilities, F8 maintenance, F9 directory, F10 utilities,\n"
           "Enter runs the highlighted program, Esc leaves. Ctrl-O at the main menu shows\n"
           "the last program's screen until a key is pressed. F12 stands for Scroll Lock.\n"
           "\n"
           "DOS programs: an entry whose program is a .COM, .EXE or .BAT in its directory\n"
           "runs in DOSBox (package dosbox), every drive mounted at its letter, in DOSBox's\n"
           "own window (a graphical display is needed; a script runs it unseen). COMMAND\n"
           "opens DOSBox's prompt. Other programs run through the command processor.\n"
           "\n"
           "Environment:\n";
    for (const Described& d : environment_variables()) add_item(out, d.name, d.text, 24);
    out += "\nSee tessaro(1) for the whole manual.\n";
    return out;
}

}  // namespace tessaro::app
