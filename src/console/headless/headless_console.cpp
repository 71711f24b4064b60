#include "console/headless/headless_console.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "console/headless/child_log.h"
#include "console/headless/screen_text.h"
#include "console/keymap.h"

namespace tessaro::console {
namespace {

// A system that polls this often without ever waiting would never see the script again;
// the console then takes the next command as if it had waited (and says so once).
constexpr std::uint64_t kBusyPolls = 1'000'000;

// The cells of the rows shown now, and back.
std::vector<std::uint8_t> screen_cells(const pc::ScreenSnapshot& screen) {
    return {screen.cells, screen.cells + static_cast<std::size_t>(screen.rows * screen.columns) * 2};
}
void put_cells(pc::VideoAdapter& video, const std::vector<std::uint8_t>& cells) {
    video.write(0, cells);
}

// What a terminal shows after a program ran: the screen it found (its cells' attributes
// kept, as a terminal keeps the colours it drew), its output from the row of the cursor on
// (UTF-8 through code page 437, tabs to the next eighth column, long lines wrapped, in the
// terminal's plain colours), the last rows kept when it is longer than the screen, and the
// notice, if any, on the line after it.
void draw_program_screen(pc::VideoAdapter& video, const std::vector<std::uint8_t>& before,
                         int cursor_row, const std::string& output, const std::string& notice) {
    constexpr int kColumns = pc::VideoAdapter::kColumns;
    constexpr std::uint8_t kPlain = 0x07;
    const int rows = video.rows();
    // Each line's characters, and its attributes (empty: plain).
    struct Line {
        std::string text, attrs;
    };
    std::vector<Line> lines;
    for (int r = 0; r < cursor_row && r < rows; ++r) {
        Line line;
        for (int c = 0; c < kColumns; ++c) {
            const std::size_t at = static_cast<std::size_t>((r * kColumns + c) * 2);
            line.text += static_cast<char>(before[at]);
            line.attrs += static_cast<char>(before[at + 1]);
        }
        lines.push_back(std::move(line));
    }
    // Each line of output, as wide lines wrap on a terminal.
    std::string_view rest = output;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view raw = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string line;
        for (char ch : pc::utf8_to_cp437(raw)) {
            if (ch == '\t') {
                do line += ' ';
                while (line.size() % 8 != 0);
            } else {
                line += ch;
            }
        }
        do {
            lines.push_back({line.substr(0, kColumns), {}});
            line.erase(0, std::min<std::size_t>(line.size(), kColumns));
        } while (!line.empty());
    }
    if (!notice.empty()) lines.push_back({notice.substr(0, kColumns), {}});
    const std::size_t first = lines.size() > static_cast<std::size_t>(rows)
                                  ? lines.size() - static_cast<std::size_t>(rows)
                                  : 0;
    for (int r = 0; r < rows; ++r) {
        const std::size_t at = first + static_cast<std::size_t>(r);
        const Line line = at < lines.size() ? lines[at] : Line{};
        for (int c = 0; c < kColumns; ++c) {
            const auto i = static_cast<std::size_t>(c);
            const std::uint8_t ch = i < line.text.size() ? static_cast<std::uint8_t>(line.text[i]) : ' ';
            const std::uint8_t attr = i < line.attrs.size() ? static_cast<std::uint8_t>(line.attrs[i]) : kPlain;
            video.put(r, c, ch, attr);
        }
    }
}

// "cursor on at row 11, column 23" or "cursor off at row 4, column 0": where the text
// cursor is and whether the adapter shows it.
std::string cursor_text(const pc::ScreenSnapshot& screen) {
    return std::string("cursor ") + (screen.cursor_visible ? "on" : "off") + " at row " +
           std::to_string(screen.cursor_row) + ", column " + std::to_string(screen.cursor_col);
}

// The standard output or error as a C++ stream, made only when a headless run is: a program
// with no <iostream> of its own never sets up the standard C++ streams, which a run in a
// terminal would pay for at every start. Written through C's streams, in order with them.
class StdioBuffer final : public std::streambuf {
public:
    explicit StdioBuffer(std::FILE* file) : file_(file) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file_));
    }
    int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

private:
    std::FILE* file_;
};

std::ostream& standard_stream(std::FILE* file) {
    static StdioBuffer out_buffer(stdout), err_buffer(stderr);
    static std::ostream out(&out_buffer), err(&err_buffer);
    return file == stdout ? out : err;
}

class HeadlessConsole final : public pc::Console {
public:
    HeadlessConsole(pc::VirtualTime& time, std::unique_ptr<ScriptSource> script,
                    const HeadlessOptions& options)
        : time_(time),
          script_(std::move(script)),
          out_(options.out ? *options.out : standard_stream(stdout)),
          err_(options.err ? *options.err : standard_stream(stderr)),
          child_log_(options.child_log_path) {}

    void pump(pc::Machine& machine) override {
        if (++polls_since_wait_ < kBusyPolls) return;
        if (!busy_warned_) {
            err_ << "tessaro: the system polled " << kBusyPolls
                 << " times without waiting; taking the next script command\n";
            busy_warned_ = true;
        }
        take_input(machine);
    }

    void wait(pc::Machine& machine, std::int64_t) override { take_input(machine); }
    void present(pc::Machine&) override {}
    void flush(pc::Machine&) override { out_.flush(); }
    void beep() override {}  // every sound stays in the speaker's log for `sounds`

    pc::ChildResult run_child(pc::Machine& machine, const pc::ChildRequest& request) override {
        // What a terminal would show: the screen as the program found it, its output from the
        // cursor's row on.
        const pc::ScreenSnapshot screen = pc::screen_snapshot(machine.video);
        last_.before = screen_cells(screen);
        last_.cursor_row = screen.cursor_row;
        pc::ChildResult result = pc::run_child_process(request, /*capture=*/true);
        last_.output = result.output;
        last_.notice = pc::end_notice(result);
        have_last_ = true;
        if (!last_.notice.empty()) show_last(machine);
        if (!child_log_.empty()) {
            const std::string record = format_child_record(
                ++runs_, request, machine.dos.to_dos(request.host_directory), result);
            if (!append_child_record(child_log_, record) && !log_warned_) {
                err_ << "tessaro: cannot write the child log " << child_log_ << "\n";
                log_warned_ = true;
            }
        }
        return result;
    }

    // Keeps the run's place in the script and its virtual time for a re-boot, which starts
    // the program again with the same arguments.
    void restore() override {
        out_.flush();
        const std::string place =
            std::to_string(script_->lines_taken()) + " " + std::to_string(time_.now());
        ::setenv(kResumeVariable, place.c_str(), 1);
    }

    bool headless() const override { return true; }

    bool show_program_screen(pc::Machine& machine) override {
        if (!have_last_) return false;
        show_last(machine);
        return true;
    }

private:
    // The last program's screen until a key, then the screen as it was.
    void show_last(pc::Machine& machine) {
        const std::vector<std::uint8_t> now = screen_cells(pc::screen_snapshot(machine.video));
        draw_program_screen(machine.video, last_.before, last_.cursor_row, last_.output,
                            last_.notice);
        while (!machine.keyboard.check()) machine.idle();
        machine.keyboard.read();
        put_cells(machine.video, now);
    }

    struct ProgramScreen {
        std::vector<std::uint8_t> before;
        int cursor_row = 0;
        std::string output, notice;
    } last_;
    bool have_last_ = false;

    void take_input(pc::Machine& machine) {
        polls_since_wait_ = 0;
        release_held(machine);
        if (current_) {
            step(machine);
            return;
        }
        for (;;) {
            std::optional<ScriptCommand> cmd;
            try {
                cmd = script_->next();
            } catch (const ScriptError& e) {
                err_ << "tessaro: " << e.message << "\n";
                power_off(machine, 2);
            }
            if (!cmd) {
                out_.flush();
                power_off(machine, 0);
            }
            if (!cmd->input()) {
                run_output(machine, *cmd);
                continue;
            }
            current_ = std::move(cmd);
            progress_ = 0;
            step(machine);
            return;
        }
    }

    // One step of the input command in progress; it is done when its last step is taken.
    void step(pc::Machine& machine) {
        using K = ScriptCommand::Kind;
        const ScriptCommand& c = *current_;
        bool done = true;
        switch (c.kind) {
            case K::Key:
            case K::Type:
                press(machine, c.keys[progress_]);
                done = progress_ + 1 >= c.keys.size();
                break;
            case K::Tick:
                time_.advance_ticks(1);
                done = progress_ + 1 >= static_cast<std::size_t>(c.count);
                break;
            case K::Mouse: machine.mouse.move_to_cell(c.row, c.col); break;
            case K::Press: machine.mouse.press(c.button); break;
            case K::Release: machine.mouse.release(c.button); break;
            case K::Wheel:
                machine.mouse.turn_wheel(c.count < 0 ? -1 : 1);
                done = progress_ + 1 >= static_cast<std::size_t>(c.count < 0 ? -c.count : c.count);
                break;
            case K::Click:
                // The system sees the button held for one wait, then released.
                if (progress_ == 0) {
                    machine.mouse.move_to_cell(c.row, c.col);
                    machine.mouse.press(pc::button::kLeft);
                    done = false;
                } else {
                    machine.mouse.release(pc::button::kLeft);
                }
                break;
            default: break;
        }
        ++progress_;
        if (done) current_.reset();
    }

    void press(pc::Machine& machine, KeyEvent ev) {
        auto& kb = machine.keyboard;
        switch (ev.key) {
            case Key::ScrollLock: kb.toggle(pc::shift::kScrollLock); return;
            case Key::NumLock: kb.toggle(pc::shift::kNumLock); return;
            case Key::CapsLock: kb.toggle(pc::shift::kCapsLock); return;
            default: break;
        }
        std::uint8_t held = 0;
        if (ev.modifiers & mods::kShift) held |= pc::shift::kLeftShift;
        if (ev.modifiers & mods::kCtrl) held |= pc::shift::kCtrl;
        if (ev.modifiers & mods::kAlt) held |= pc::shift::kAlt;
        if (held) {
            kb.set_shift_state(kb.shift_state() | held);
            held_ = held;
        }
        // Caps Lock turns the case of letters round, with or without Shift, as the BIOS does.
        if (ev.key == Key::Char && (kb.shift_state() & pc::shift::kCapsLock) &&
            !(ev.modifiers & (mods::kCtrl | mods::kAlt)) && ev.ch < 0x80 &&
            std::isalpha(static_cast<int>(ev.ch))) {
            const bool shifted =
                std::isupper(static_cast<int>(ev.ch)) || (ev.modifiers & mods::kShift);
            const int c = static_cast<int>(ev.ch);
            ev.ch = static_cast<char32_t>(shifted ? std::tolower(c) : std::toupper(c));
            ev.modifiers &= static_cast<std::uint8_t>(~mods::kShift);
        }
        if (auto word = key_word(ev))
            machine.press_key(*word);
        else if (untypable(ev))
            machine.refuse_key();
    }

    // Modifier keys held for a key are let go at the next step of the script.
    void release_held(pc::Machine& machine) {
        if (!held_) return;
        auto& kb = machine.keyboard;
        kb.set_shift_state(kb.shift_state() & static_cast<std::uint8_t>(~held_));
        held_ = 0;
    }

    // The run ends here, with the screen as `screen` would print it now.
    [[noreturn]] static void power_off(const pc::Machine& machine, int status) {
        throw pc::PowerOff{status, screen_text(pc::screen_snapshot(machine.video))};
    }

    void run_output(pc::Machine& machine, const ScriptCommand& c) {
        using K = ScriptCommand::Kind;
        const pc::ScreenSnapshot screen = pc::screen_snapshot(machine.video);
        switch (c.kind) {
            case K::Screen: out_ << screen_text(screen); break;
            case K::Attrs: out_ << attribute_row_text(screen, c.row) << "\n"; break;
            case K::Sounds:
                for (const pc::SoundEvent& s : machine.speaker.take_log()) {
                    if (s.frequency == 0) out_ << "bell\n";
                    else out_ << "sound " << s.frequency << " " << s.ticks << "\n";
                }
                break;
            case K::Cursor:
                out_ << cursor_text(screen) << "\n";
                break;
            case K::ExpectCursor: {
                const bool same = c.hidden ? !screen.cursor_visible
                                           : screen.cursor_visible && screen.cursor_row == c.row &&
                                                 screen.cursor_col == c.col;
                if (!same) {
                    out_.flush();
                    err_ << "tessaro: script line " << c.line << ": expect failed: wanted the cursor "
                         << (c.hidden ? std::string("off")
                                      : "on at row " + std::to_string(c.row) + ", column " +
                                            std::to_string(c.col))
                         << ", found it " << cursor_text(screen).substr(7) << "\n";
                    power_off(machine, 3);
                }
                break;
            }
            case K::Expect: {
                if (c.row >= screen.rows) {
                    out_.flush();
                    err_ << "tessaro: script line " << c.line << ": expect failed at row "
                         << c.row << ": the screen has " << screen.rows << " rows\n";
                    power_off(machine, 3);
                }
                std::string wanted, found;
                bool same = true;
                for (std::size_t i = 0; i < c.text.size(); ++i) {
                    const auto w = static_cast<std::uint8_t>(c.text[i]);
                    const std::uint8_t f = screen.char_at(c.row, c.col + static_cast<int>(i));
                    // Byte 0 is drawn as a blank, so a wanted blank matches it.
                    if (w != f && !(w == 0x20 && f == 0x00)) same = false;
                    wanted += pc::cp437_utf8(w);
                    found += pc::cp437_utf8(f);
                }
                if (!same) {
                    out_.flush();
                    err_ << "tessaro: script line " << c.line << ": expect failed at row "
                         << c.row << ", column " << c.col << ": wanted \"" << wanted
                         << "\", found \"" << found << "\"\n";
                    power_off(machine, 3);
                }
                break;
            }
            default: break;
        }
        out_.flush();
    }

    pc::VirtualTime& time_;
    std::unique_ptr<ScriptSource> script_;
    std::ostream& out_;
    std::ostream& err_;
    std::string child_log_;
    std::optional<ScriptCommand> current_;
    std::size_t progress_ = 0;
    std::uint8_t held_ = 0;
    std::uint64_t polls_since_wait_ = 0;
    bool busy_warned_ = false;
    bool log_warned_ = false;
    int runs_ = 0;
};

}  // namespace

std::unique_ptr<pc::Console> make_headless_console(pc::Machine& machine,
                                                   std::unique_ptr<ScriptSource> script,
                                                   const HeadlessOptions& options,
                                                   std::string* error) {
    auto* time = dynamic_cast<pc::VirtualTime*>(&machine.clock.source());
    if (!time) {
        if (error) *error = "a headless run needs the virtual clock";
        return nullptr;
    }
    machine.mouse.set_installed(true);
    return std::make_unique<HeadlessConsole>(*time, std::move(script), options);
}

std::unique_ptr<pc::Console> make_headless_console(pc::Machine& machine,
                                                   const HeadlessOptions& options,
                                                   std::string* error) {
    std::unique_ptr<ScriptSource> script;
    if (options.script_path == "-") {
        script = script_from_fd(0);
    } else {
        std::ifstream in(options.script_path, std::ios::binary);
        if (!in) {
            if (error) *error = "cannot read the script " + options.script_path;
            return nullptr;
        }
        std::ostringstream text;
        text << in.rdbuf();
        try {
            script = script_from_text(text.str(), options.resume_lines);
        } catch (const ScriptError& e) {
            if (error) *error = options.script_path + ": " + e.message;
            return nullptr;
        }
    }
    return make_headless_console(machine, std::move(script), options, error);
}

}  // namespace tessaro::console
