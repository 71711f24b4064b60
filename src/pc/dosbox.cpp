/*
 * Turns a command line that names a DOS program into one DOSBox run and brings the outcome back.
 * run_dos_program drives it all: it classifies the command, decides whether DOSBox can start,
 * fills a DosBoxPlan from the machine's drives and current directory, and has plan_refusal vet
 * that plan. Only then do dosbox_configuration and dosbox_batch turn the plan into text, pasting
 * its names in unescaped, so the check must come first. The files go into a private directory that
 * is also mounted as a drive; through it the batch file hands the exit code back to the host.
 */
#include "pc/dosbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/case_fold.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/private_directory.h"

namespace tessaro::pc {

namespace {

constexpr int kConventionalKb = 640;
constexpr const char* kEol = "\r\n";  // DOS batch files end their lines so

bool ascii_alnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The characters of a DOS file name, less "&" and "%", which a batch file would act on.
bool dos_name_char(unsigned char c) {
    // The test for zero is needed because strchr also matches the terminating zero of its list, so
    // a NUL byte would otherwise pass as a name character.
    return ascii_alnum(c) || (c != 0 && std::strchr("!#$'()-@^_`{}~", c) != nullptr);
}

// The name is split at its first dot, so a second dot falls into the extension and fails the
// character test: "A.B.C" gives the extension "B.C", three long, but the dot in it is refused.
// Without a dot, substr takes the whole name as the base.
bool dos_8_3(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    // A dot with nothing after it ("README.") is refused, though a name without any dot passes.
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (unsigned char c : base)
        if (!dos_name_char(c)) return false;
    for (unsigned char c : ext)
        if (!dos_name_char(c)) return false;
    return true;
}

// The first component of a backslash path that DOSBox cannot be given by name; empty when
// there is none. "." and ".." and a leading drive are taken as they are.
std::string unreachable_component(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' && ascii_alnum(static_cast<unsigned char>(path[0])))
        path.remove_prefix(2);
    while (!path.empty()) {
        const std::size_t cut = path.find('\\');
        const std::string_view part = path.substr(0, cut);
        // Empty parts come from a leading, doubled or trailing backslash and name nothing, so they
        // are passed over.
        if (!part.empty() && part != "." && part != ".." && !dos_8_3(part)) return std::string(part);
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return {};
}

// A character a batch line would act on: redirection, pipes, variables, a new line.
std::optional<char> batch_hazard(std::string_view text) {
    // The byte is compared as unsigned: where char is signed, a letter above 7Fh would be negative
    // and be taken for a control character. A NUL is caught by the range test before strchr could
    // match it.
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::strchr("<>|&%", c) != nullptr) return c;
    }
    return std::nullopt;
}

// A printable character is shown in quotes, a control character by its two hex digits: 1Bh splits
// into 1 and 11, giving "the control character 1Bh".
std::string shown_character(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) return std::string("\"") + c + "\"";
    static const char* hex = "0123456789ABCDEF";
    return std::string("the control character ") + hex[u >> 4] + hex[u & 15] + "h";
}

// Only a to z change; bytes of other letters stay as they are, whatever the locale.
std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string command_text(const ProgramChoice& program) {
    return program.arguments.empty() ? program.path : program.path + " " + program.arguments;
}

// Gives choose_program its view of the disk. Nothing comes back when the path has no host
// counterpart or stat fails; a file that exists but cannot be opened or read still gives a look,
// with an empty head.
std::optional<FileLook> look_up(const Dos& dos, std::string_view dos_path) {
    const std::optional<std::string> host = dos.to_host(dos_path);
    if (!host) return std::nullopt;
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0) return std::nullopt;
    FileLook look;
    const std::size_t slash = host->find_last_of('/');
    look.name = slash == std::string::npos ? *host : host->substr(slash + 1);
    look.directory = S_ISDIR(st.st_mode);
    if (S_ISREG(st.st_mode)) {
        // Only regular files are opened, as opening a pipe or device could block or have effects.
        // O_NONBLOCK covers the case where the path has become a pipe since the stat.
        const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            char head[4];
            ssize_t n;
            do {
                n = ::read(fd, head, sizeof head);
            } while (n < 0 && errno == EINTR);
            // The length is passed because the bytes are not zero-terminated and may contain
            // zeros; a file shorter than four bytes gives a shorter head.
            if (n > 0) look.head.assign(head, static_cast<std::size_t>(n));
            ::close(fd);
        }
    }
    return look;
}

// The program as the user knows it: its whole DOS path, in capitals as DOS shows names.
std::string shown_program(const Dos& dos, const ProgramChoice& choice) {
    if (choice.kind == ProgramKind::Prompt) return "COMMAND";
    // Going to the host path and back turns a relative path into a full one; if either step yields
    // nothing, the path is shown as it was given.
    if (const auto host = dos.to_host(choice.path)) {
        const std::string dos_path = dos.to_dos(*host);
        if (!dos_path.empty()) return upper_ascii(dos_path);
    }
    return upper_ascii(choice.path);
}

}  // namespace

// The order of the tests is the rule: off outranks a missing program, and a headless run never
// asks for a display.
DosBoxStart dosbox_start(bool off, bool installed, bool headless, bool display) {
    if (off) return DosBoxStart::Off;
    if (!installed) return DosBoxStart::NotInstalled;
    if (headless) return DosBoxStart::Hidden;
    return display ? DosBoxStart::Shown : DosBoxStart::NoDisplay;
}

std::string dosbox_notice(DosBoxStart start, std::string_view program) {
    switch (start) {
        case DosBoxStart::NoDisplay:
            return std::string(program) + " is a DOS program and needs a display to run in DOSBox";
        case DosBoxStart::NotInstalled:
            return std::string(program) + " is a DOS program; install the dosbox package to run it";
        default:
            return {};
    }
}

// "off" returns before any search, so path is empty then too; callers must look at off before they
// read an empty path as not installed.
DosBoxProgram dosbox_program(const char* setting, const char* path_variable) {
    DosBoxProgram program;
    const std::string name = setting && *setting ? setting : "dosbox";
    if (iequals(name, "off")) {
        program.off = true;
        return program;
    }
    program.path = find_executable(name, path_variable);
    return program;
}

bool display_present(const char* display, const char* wayland_display, const char* sdl_driver) {
    for (const char* v : {display, wayland_display, sdl_driver})
        if (v && *v) return true;
    return false;
}

int dosbox_memsize(int memory_kb) {
    if (memory_kb <= kConventionalKb) return 0;
    // Rounds up to whole megabytes: 1024 KB gives 2047 / 1024 = 1, and 1025 KB gives 2048 / 1024 =
    // 2.
    return (memory_kb + 1023) / 1024;
}

// With C and Y mapped the answer is X. The 0 for a full map is not a letter, and plan_refusal must
// stop such a plan before it is written out.
char private_drive_letter(const DriveMap& drives) {
    for (char letter = 'Y'; letter >= 'A'; --letter)
        if (drives.find(letter) == drives.end()) return letter;
    return 0;
}

std::string plan_refusal(const DosBoxPlan& plan, std::string_view program) {
    const std::string lead = std::string(program) + " was not started: ";
    // Host directories stand between quotes on the mount lines, so a quote inside one would end
    // the name early. Arguments go through batch_hazard alone, since quotes are ordinary there.
    // The return type is spelled out because the two returns differ in type.
    auto mount_hazard = [](const std::string& host) -> std::optional<char> {
        if (host.find('"') != std::string::npos) return '"';
        return batch_hazard(host);
    };
    for (const auto& [letter, host] : plan.drives)
        if (const auto c = mount_hazard(host))
            return lead + "drive " + letter + ": is " + host + ", whose name holds " +
                   shown_character(*c) + ", which DOSBox cannot mount";
    if (const auto c = mount_hazard(plan.private_directory))
        return lead + "the temporary directory " + plan.private_directory + " holds " +
               shown_character(*c) + ", which DOSBox cannot mount";
    if (plan.private_drive == 0)
        return lead + "every drive letter is mapped, and DOSBox needs one for its own files";
    // The directory ends up on the "cd" line of the configuration, so each of its components must
    // be a name DOS can spell.
    if (const std::string part = unreachable_component(plan.directory); !part.empty())
        return lead + "DOSBox cannot enter \"" + part + "\", which is not a DOS name (8 letters, a dot, 3)";
    if (plan.program.kind != ProgramKind::Prompt) {
        if (const std::string part = unreachable_component(plan.program.path); !part.empty())
            return lead + "DOSBox cannot reach \"" + part + "\", which is not a DOS name (8 letters, a dot, 3)";
        // Only the arguments are scanned here: a path whose components passed the 8.3 test has
        // none of these characters left in it.
        if (const auto c = batch_hazard(plan.program.arguments))
            return lead + "its command holds " + shown_character(*c) +
                   ", which a DOS batch file would act on";
    }
    return {};
}

// Expects a plan that plan_refusal let through. The autoexec lines run in order: the mounts come
// first, because neither the current drive nor the batch file can be reached before them.
std::string dosbox_configuration(const DosBoxPlan& plan) {
    std::string c = "# Written by Tessaro for one run of a DOS program; removed when it ends.\n";
    if (plan.hidden) c += "[sdl]\noutput=surface\n";
    if (const int mb = dosbox_memsize(plan.memory_kb); mb > 0)
        c += "[dosbox]\nmemsize=" + std::to_string(mb) + "\n";
    // No sound device to look for either: the MIDI port would go looking for one.
    if (plan.hidden) c += "[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n";
    c += "[autoexec]\n@echo off\n";
    for (const auto& [letter, host] : plan.drives)
        c += std::string("mount ") + letter + " \"" + host + "\" >NUL\n";
    c += std::string("mount ") + plan.private_drive + " \"" + plan.private_directory + "\" >NUL\n";
    // "cd" acts on the current drive, so the drive is changed first. For the root the directory is
    // empty and the next line is plain "cd \".
    c += std::string(1, plan.drive) + ":\n";
    c += "cd \\" + plan.directory + "\n";
    if (plan.program.kind == ProgramKind::Prompt) {
        // Headless, no one could type EXIT: the prompt ends at once, as a shell given no input.
        if (plan.hidden) c += "exit\n";
        else c += "echo Type EXIT to return to Tessaro.\n";
        return c;
    }
    // Without "call", DOS would not come back to this script after the batch file, and the "exit"
    // below would not be reached.
    c += std::string("call ") + plan.private_drive + ":\\" + std::string(kBatchName) + "\n";
    c += "exit\n";
    return c;
}

std::string dosbox_batch(const DosBoxPlan& plan) {
    if (plan.program.kind == ProgramKind::Prompt) return {};
    // The status file is named with its drive and root, so it lands in the private directory even
    // if the program changed the current drive or directory.
    const std::string status = std::string(1, plan.private_drive) + ":\\" + std::string(kStatusName);
    std::string b = std::string("@echo off") + kEol;
    // A batch file is called, so that its last program's exit code comes back here.
    if (plan.program.kind == ProgramKind::Batch) b += "call ";
    b += command_text(plan.program) + kEol;
    // IF ERRORLEVEL n holds for every code from n up: the first that holds, from the top,
    // is the code.
    for (int n = 255; n >= 1; --n)
        b += "if errorlevel " + std::to_string(n) + " goto s" + std::to_string(n) + kEol;
    // Reached only when no test above held, which means code 0. For code 3 the tests from 255 down
    // to 4 fail, the one for 3 holds, and control jumps to :s3.
    b += "echo 0 >" + status + kEol + "goto end" + kEol;
    // Each label's lines end with a jump to :end; otherwise control would run on into the next
    // label and overwrite the status with a higher number.
    for (int n = 1; n <= 255; ++n)
        b += ":s" + std::to_string(n) + kEol + "echo " + std::to_string(n) + " >" + status + kEol +
             "goto end" + kEol;
    b += std::string(":end") + kEol;
    return b;
}

// With an empty `how` and some output, the notice is 35 + 10 = 45 characters long, so 35 blanks
// are added and the first line of output starts at 80, the next row.
std::string dosbox_failure(std::string_view how, const std::vector<std::string>& said) {
    std::string notice = "DOSBox ended before its program did";
    if (!how.empty()) notice += " (" + std::string(how) + ")";
    notice += said.empty() ? "." : ". It said:";
    // One line of the notice a row: each is padded to the row's width.
    for (const std::string& line : said) notice += std::string(80 - notice.size() % 80, ' ') + line;
    return notice;
}

std::vector<std::string> last_lines(const std::string& path, int count) {
    std::vector<std::string> lines;
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from waiting on a
    // pipe. The file type is then checked on the descriptor, so the file examined is the one read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return lines;
    struct stat st {};
    std::string tail;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The end of the file is enough for a few lines, however much DOSBox wrote.
        constexpr off_t kTail = 8192;
        // A file of 10000 bytes is read from offset 1808. The first line found may then be only
        // the rest of a longer one.
        const off_t from = st.st_size > kTail ? st.st_size - kTail : 0;
        tail.resize(static_cast<std::size_t>(st.st_size - from));
        const ssize_t got = ::pread(fd, tail.data(), tail.size(), from);
        // Cut to what was really read, so that a short or failed read leaves no zero bytes to be
        // taken for text.
        tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    std::vector<std::string> all;
    std::size_t start = 0;
    while (start < tail.size()) {
        std::size_t end = tail.find('\n', start);
        // A last line without a newline still counts.
        if (end == std::string::npos) end = tail.size();
        std::string line = tail.substr(start, end - start);
        // This also turns the carriage return of a DOS line ending into a blank, which the
        // trimming below removes; a line of nothing but blanks becomes empty and is dropped.
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) all.push_back(line.substr(0, 80));
        start = end + 1;
    }
    // A negative count becomes 0, and keep never exceeds the lines there are, so the subtraction
    // from end() stays in range.
    const std::size_t keep = std::min<std::size_t>(all.size(), static_cast<std::size_t>(std::max(count, 0)));
    lines.assign(all.end() - static_cast<std::ptrdiff_t>(keep), all.end());
    return lines;
}

DosRun run_dos_program(Machine& machine, std::string_view command, int memory_kb) {
    DosRun run;
    const DosBoxProgram box = dosbox_program(std::getenv("TESSARO_DOSBOX"));
    // Returning with handled still false, here and for a host command below, tells the caller to
    // run the line itself.
    if (box.off) return run;
    Dos& dos = machine.dos;
    const ProgramChoice choice =
        choose_program(command, [&dos](std::string_view path) { return look_up(dos, path); });
    if (choice.kind == ProgramKind::Host) return run;
    // From here on the command is claimed: later returns leave handled true, and those before
    // run_child carry a notice.
    run.handled = true;

    const std::string shown = shown_program(dos, choice);
    const Console* console = machine.console();
    // A machine without a console counts as headless. Off was dealt with above, so false is passed
    // for it.
    const DosBoxStart start =
        dosbox_start(false, !box.path.empty(), !console || console->headless(),
                     display_present(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                     std::getenv("SDL_VIDEODRIVER")));
    run.notice = dosbox_notice(start, shown);
    if (!run.notice.empty()) return run;

    // Must live until the end of the function: DOSBox reads its configuration here, and the status
    // and log files are read from here after it has ended.
    const PrivateDirectory place("tessaro-dosbox");
    if (!place.ok()) {
        run.notice = shown + " was not started: no private directory could be made for DOSBox (" +
                     std::strerror(errno) + ")";
        return run;
    }
    DosBoxPlan plan;
    for (const auto& [letter, host] : dos.drives()) plan.drives.emplace_back(letter, host);
    plan.drive = dos.current_drive();
    plan.directory = dos.current_directory();
    plan.program = choice;
    plan.memory_kb = memory_kb;
    plan.hidden = start == DosBoxStart::Hidden;
    plan.private_drive = private_drive_letter(dos.drives());
    plan.private_directory = place.path();
    // Must stay ahead of the writing below, which relies on a usable private drive letter and on
    // names that need no escaping.
    run.notice = plan_refusal(plan, shown);
    if (!run.notice.empty()) return run;

    // Empty for the prompt, in which case no batch file is written and the configuration does not
    // call one.
    const std::string batch = dosbox_batch(plan);
    if (!place.write(kConfigurationName, dosbox_configuration(plan)) ||
        (!batch.empty() && !place.write(kBatchName, batch))) {
        run.notice = shown + " was not started: DOSBox's files could not be written in " + place.path();
        return run;
    }

    ChildRequest request;
    request.program = {box.path};
    if (plan.hidden) request.program.push_back("-noconsole");
    request.program.push_back("-conf");
    request.program.push_back(place.path() + "/" + std::string(kConfigurationName));
    // The prompt stays until the user leaves it with EXIT; a program's run ends with it.
    if (choice.kind != ProgramKind::Prompt || plan.hidden) request.program.push_back("-exit");
    request.command_line = choice.kind == ProgramKind::Prompt ? "COMMAND" : command_text(choice);
    if (const auto host = dos.to_host(std::string(1, plan.drive) + ":\\" + plan.directory))
        request.host_directory = *host;
    request.memory_kb = memory_kb;
    if (plan.hidden) {
        request.environment.emplace_back("SDL_VIDEODRIVER", "dummy");
        request.environment.emplace_back("SDL_AUDIODRIVER", "dummy");
    }
    for (const auto& [letter, host] : plan.drives)
        request.drives.push_back(std::string(1, letter) + ": " + host);
    if (choice.kind != ProgramKind::Prompt)
        request.status_file = place.path() + "/" + std::string(kStatusName);
    // DOSBox's banner and its complaints about the sound card are for no screen: the window
    // is where the program shows. They are kept, and shown only when DOSBox itself failed.
    const std::string log = place.path() + "/" + std::string(kLogName);
    if (!plan.hidden) request.output_file = log;
    run.result = machine.run_child(request);
    // A status left behind shows that the batch file got past the program, whatever code it
    // reported. Without one, a windowed run of a program is explained from the log; a hidden run
    // has no log, and the prompt never writes a status.
    const bool status_left = !request.status_file.empty() && status_in_file(request.status_file);
    if (!plan.hidden && !status_left && choice.kind != ProgramKind::Prompt)
        run.notice = dosbox_failure(describe_end(run.result), last_lines(log, kLogLinesShown));
    return run;
}

}  // namespace tessaro::pc
