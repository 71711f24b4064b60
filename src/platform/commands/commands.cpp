/*
 * Takes a command line apart, runs the five built-in programs itself and hands any other line to
 * the machine as a child process. TREE and CHKDSK build their report as one string, which then
 * goes to the screen or a redirection file; FORMAT, BACKUP and RESTORE talk through a console
 * object while they work. That console reads the same keyboard buffer for stop keys and for
 * answers, so it must put back the keys it doesn't use. Both ways end in a ChildResult, as a child
 * process does.
 */
#include "platform/commands/commands.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "pc/cp437.h"
#include "pc/machine.h"
#include "platform/commands/archive.h"
#include "platform/commands/command_text.h"
#include "platform/commands/tree.h"
#include "platform/io/screen.h"

namespace tessaro::platform {

using namespace commands_detail;

namespace {

// The width is a minimum: a longer number is printed in full and pushes its column to the right.
std::string right(std::uint64_t n, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*llu", width, static_cast<unsigned long long>(n));
    return buf;
}

}  // namespace

ParsedCommand parse_command(std::string_view line) {
    ParsedCommand c;
    std::string s = trim(line);
    std::size_t i = 0;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '>' && s[i] != '<' &&
           s[i] != '|' && s[i] != '/')
        ++i;
    c.name = upper(s.substr(0, i));
    std::string rest = s.substr(i);
    if (auto gt = rest.find('>'); gt != std::string::npos) {
        std::size_t j = gt + 1;
        if (j < rest.size() && rest[j] == '>') {
            c.append = true;
            ++j;
        }
        while (j < rest.size() && rest[j] == ' ') ++j;
        std::size_t k = j;
        if (j < rest.size() && rest[j] == '"') {
            // A quoted target may hold blanks (a host directory's name can).
            const std::size_t close = rest.find('"', j + 1);
            // k passes the closing quote while the output leaves it out, so no stray quote is left
            // in the arguments. With no closing quote the target takes the rest of the line.
            k = close == std::string::npos ? rest.size() : close + 1;
            c.output = rest.substr(j + 1, (close == std::string::npos ? rest.size() : close) - j - 1);
        } else {
            while (k < rest.size() && rest[k] != ' ' && rest[k] != '\t') ++k;
            c.output = rest.substr(j, k - j);
        }
        // Only the redirection is cut out; what follows its target is still an argument.
        rest = rest.substr(0, gt) + rest.substr(k);
    }
    c.arguments = trim(rest);
    return c;
}

// The result is empty when the DOS directory has no host path.
std::string current_host_directory(pc::Dos& dos) {
    std::string dos_dir = std::string(1, dos.current_drive()) + ":\\" + dos.current_directory();
    auto host = dos.to_host(dos_dir);
    return host ? *host : std::string();
}

std::string chkdsk_report(pc::Dos& dos, std::string_view arguments, bool& ok) {
    std::string a = trim(arguments);
    char drive = dos.current_drive();
    // Only the first two characters count, so "d:\x" reports on drive D; anything without a colon
    // in second place means the current drive.
    if (a.size() >= 2 && a[1] == ':') drive = static_cast<char>(std::toupper(static_cast<unsigned char>(a[0])));
    std::uint64_t total = 0, free = 0;
    ok = dos.disk_space(drive, total, free);
    // The message is returned as the report, so the caller shows or redirects it like any other
    // and learns of the failure from ok.
    if (!ok) return std::string("Invalid drive specification") + kEol;
    std::string out;
    out += kEol;
    out += std::string("Volume in drive ") + drive + " has no label" + kEol;
    out += kEol;
    out += right(total, 12) + " bytes total disk space" + kEol;
    // Both values are unsigned: were free larger than total, the difference would wrap to a huge
    // number, so 0 is shown.
    out += right(total >= free ? total - free : 0, 12) + " bytes in use" + kEol;
    out += right(free, 12) + " bytes available on disk" + kEol;
    out += kEol;
    return out;
}

BuiltInOutcome format_command(pc::Dos& dos, std::string_view arguments, BuiltInConsole& console) {
    BuiltInOutcome outcome;
    const Arguments a = split_arguments(arguments);
    if (a.words.empty()) {
        console.write(std::string("Required parameter missing") + kEol);
        outcome.exit_status = 2;
        return outcome;
    }
    const std::string& d = a.words.front();
    // A quoted empty argument gives an empty d; d[0] is then the terminating zero, and the size
    // test below refuses it.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(d[0])));
    const auto mapped = dos.drives().find(letter);
    // Exactly a letter and a colon are accepted: "C:\" is refused even when C is mapped.
    if (d.size() != 2 || d[1] != ':' || mapped == dos.drives().end()) {
        console.write(std::string("Invalid drive specification") + kEol);
        outcome.exit_status = 2;
        return outcome;
    }
    console.write(std::string(kEol) + "Drive " + letter + ": is the host directory " +
                  shown_name(mapped->second) + "." + kEol + kEol +
                  "Tessaro formats nothing: a mapped drive is a directory, and formatting it" + kEol +
                  "would destroy the files in it. Format disks with the host's own tools." + kEol +
                  kEol + "Press any key to continue . . .");
    console.wait_key();
    console.write(kEol);
    // Status 1 stands for nothing done, so a batch of commands can't take this for a finished
    // format.
    outcome.exit_status = 1;
    return outcome;
}

// The screen and the keyboard as a built-in sees them: the report at the cursor, keys straight
// from the BIOS buffer, as a DOS program reads them.
class Commands::ScreenConsole final : public BuiltInConsole {
public:
    ScreenConsole(pc::Machine& machine, Screen& screen) : machine_(machine), screen_(screen) {}

    void write(std::string_view text) override {
        screen_.out(text);
        machine_.poll();
    }

    // Once a stop key has been seen the answer stays true for the life of this console. A key may
    // go unnoticed for up to 20 ms, the shortest time between two polls.
    bool stop_requested() override {
        // Polling shows the screen; a walk asks far more often than anyone can see.
        const auto now = std::chrono::steady_clock::now();
        if (now - last_poll_ < std::chrono::milliseconds(20)) return stop_;
        last_poll_ = now;
        machine_.poll();
        // A stop key is taken out of the type-ahead; the other keys stay, in their order, for
        // the questions that follow.
        std::vector<std::uint16_t> kept;
        // The buffer is emptied before anything goes back; storing keys inside the loop would have
        // it read them again without end.
        while (const auto word = machine_.keyboard.read()) {
            const int ch = *word & 0xFF;
            // Ctrl-Break arrives as a word of zero. The whole word is compared because F1 and the
            // like also have a zero low byte, but with a scan code above it.
            if (!stop_ && (ch == 27 || ch == 3 || *word == 0))
                stop_ = true;
            else
                kept.push_back(*word);
        }
        for (std::uint16_t w : kept) machine_.keyboard.store_key(w);
        return stop_;
    }

    int wait_key() override {
        for (;;) {
            machine_.poll();
            if (auto word = machine_.keyboard.read()) {
                const int ch = *word & 0xFF;
                // 0xE0 in the low byte marks the extra keys of an extended keyboard, such as the
                // separate arrows, which have no character either.
                return ch == 0xE0 ? 0 : ch;
            }
            machine_.idle();
        }
    }

private:
    pc::Machine& machine_;
    Screen& screen_;
    std::chrono::steady_clock::time_point last_poll_{};
    bool stop_ = false;
};

// The name must match exactly after upper-casing: "tree /f" is built in, while "TREE.COM" or a
// name with a path goes to a child process.
bool Commands::built_in(std::string_view line) {
    const auto c = parse_command(line);
    return c.name == "TREE" || c.name == "CHKDSK" || c.name == "FORMAT" || c.name == "BACKUP" ||
           c.name == "RESTORE";
}

// Hands back the callback that was set before, so a caller can put it back afterwards.
Commands::Progress Commands::set_progress(Progress progress) {
    std::swap(progress, progress_);
    return progress;
}

// False means the report didn't fully reach its file. The Dos calls used here give a nonzero
// result on an error, hence the negations.
bool Commands::deliver(const ParsedCommand& command, const std::string& report) {
    if (command.output.empty()) {
        screen_.out(report);
        return true;
    }
    auto& dos = machine_.dos;
    int handle = -1;
    // Appending to a file that doesn't exist falls through to creating it.
    if (command.append && dos.exists(command.output)) {
        if (dos.open(command.output, pc::Dos::Access::Write, handle)) return false;
        std::int64_t pos = 0;
        dos.seek(handle, 0, pc::Dos::Whence::End, pos);
    } else if (dos.create(command.output, 0, handle)) {
        return false;
    }
    std::size_t written = 0;
    // A write can succeed and still take fewer bytes than asked, as on a full disk, so the count
    // is checked too.
    const bool fine = !dos.write(handle, report.data(), report.size(), written) &&
                      written == report.size();
    // Closed before the two results are combined, so the handle is released even after a failed
    // write.
    const bool closed = !dos.close(handle);
    return fine && closed;
}

pc::ChildResult Commands::run_built_in(const ParsedCommand& command) {
    pc::ChildResult result;
    ScreenConsole console(machine_, screen_);
    // Cleared first because CHKDSK never sets it, yet the exit status below reads it: an earlier
    // stopped run would otherwise make CHKDSK return 1.
    stopped_ = false;
    if (command.name == "FORMAT" || command.name == "BACKUP" || command.name == "RESTORE") {
        const BuiltInOutcome o =
            command.name == "FORMAT"   ? format_command(machine_.dos, command.arguments, console)
            : command.name == "BACKUP" ? backup_command(machine_.dos, command.arguments, console)
                                       : restore_command(machine_.dos, command.arguments, console);
        stopped_ = o.stopped;
        // FORMAT has already waited for a key itself.
        if (command.name != "FORMAT") {
            // The report stays up until it has been read: the menu comes back over it.
            console.write(std::string(kEol) + "Press any key to continue . . .");
            console.wait_key();
        }
        result.ran = true;
        result.exit_status = o.exit_status;
        return result;
    }
    bool ok = false;
    std::string report;
    if (command.name == "TREE") {
        // Only DOS version 4.0 exactly selects this form.
        const bool graphic_form =
            machine_.dos.version_major() == 4 && machine_.dos.version_minor() == 0;
        // Progress is reported on each call, before the stop check, which limits its own polling.
        const KeepGoing keep_going = [this, &console](std::uint64_t done) {
            if (progress_) progress_(done);
            return !console.stop_requested();
        };
        report = tree_report(machine_.dos, command.arguments, graphic_form, ok, keep_going, &stopped_);
        // Whatever tree_report returned is dropped when the path is bad; the message takes its
        // place and may be redirected like a report.
        if (!ok) report = std::string("Invalid path") + kEol;
    } else {
        report = chkdsk_report(machine_.dos, command.arguments, ok);
    }
    if (!deliver(command, report)) {
        // The redirection file could not be written: as the command processor does, nothing
        // counts as run.
        result.ran = false;
        result.exit_status = 1;
        return result;
    }
    result.ran = true;
    // A stopped TREE still has its report delivered, but returns 1 like a failed one.
    result.exit_status = ok && !stopped_ ? 0 : 1;
    return result;
}

// A child gets the line trimmed but otherwise whole, redirection signs included; only built-ins
// have theirs taken apart here.
pc::ChildResult Commands::run(std::string_view line, int memory_kb, const Environment& environment) {
    if (built_in(line)) return run_built_in(parse_command(line));
    pc::ChildRequest request;
    request.command_line = trim(line);
    request.host_directory = current_host_directory(machine_.dos);
    request.memory_kb = memory_kb;
    request.environment = environment;
    return machine_.run_child(request);
}

}  // namespace tessaro::platform
