#include "console/terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/display.h"
#include "console/terminal/input_decoder.h"
#include "console/terminal/key_delivery.h"
#include "console/terminal/renderer.h"
#include "console/terminal/terminal_profile.h"
#include "console/terminal/tty_session.h"
#include "console/terminal/vt_font.h"
#include "pc/machine.h"
#include "pc/screen_snapshot.h"

namespace tessaro::console {

namespace {

using terminal::InputEvent;

constexpr std::int64_t kEscapeMicros = 30'000;  // a lone ESC after this much quiet
// A poll in the middle of work looks for input at most this often (a wait looks at once).
constexpr std::int64_t kPumpMicros = 1'000;
// How long answers to the start-up queries may take before the terminal is given back anyway.
constexpr std::int64_t kReplyMicros = 300'000;
// Kitty flags: disambiguate, report event types, alternate keys, all keys as escapes,
// associated text: modifier keys and the lock state become visible.
constexpr int kKittyFlags = 1 | 2 | 4 | 8 | 16;

std::int64_t now_micros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

class TerminalConsole final : public pc::Console {
  public:
    TerminalConsole(pc::Machine& machine, std::unique_ptr<terminal::TtySession> tty,
                    terminal::TerminalProfile profile)
        : profile_(std::move(profile)),
          tty_(std::move(tty)),
          display_([this](std::string_view bytes) { tty_->write_all(bytes); }),
          // Typed and pasted keys alike wait in the machine's host queue for the buffer.
          keys_(machine.keyboard, [&machine](std::uint16_t w) { machine.strike_key(w); },
                [&machine] { machine.refuse_key(); }),
          sound_(pc::sound_enabled_by_environment()) {
        start(machine);
    }
    ~TerminalConsole() override { restore(); }

    void pump(pc::Machine& m) override {
        if (restored_) return;
        check_signals(m);
        if (now_micros() - last_read_ >= kPumpMicros) read_input(m);
        settle(m);
    }

    // Sleeps until input, the deadline or a time-driven piece of work of our own (the Esc
    // timeout, the end of a modifier's hold, a held-back frame); input is read until the
    // terminal has no more once per wake-up.
    void wait(pc::Machine& m, std::int64_t max_micros) override {
        if (restored_) return;
        const std::int64_t start = now_micros();
        const std::int64_t deadline =
            start + std::clamp<std::int64_t>(max_micros, 0, std::int64_t{1} << 40);
        for (;;) {
            check_signals(m);
            std::int64_t now = now_micros();
            std::int64_t wake = deadline;
            if (decoder_.pending()) wake = std::min(wake, escape_deadline_);
            wake = std::min({wake, display_.frame_deadline(), keys_.deadline()});
            if (wake > now) {
                const std::int64_t timeout = wake - now;
                struct pollfd fds[2] = {{tty_->fd(), POLLIN, 0}, {tty_->wake_fd(), POLLIN, 0}};
                struct timespec ts {
                    static_cast<time_t>(timeout / 1'000'000),
                        static_cast<long>((timeout % 1'000'000) * 1000)
                };
                int r = ::ppoll(fds, 2, &ts, nullptr);
                if (r < 0 && errno != EINTR) break;
                if (r > 0 && (fds[1].revents & POLLIN)) take_signals(m, tty_->take_events());
                if (r > 0 && (fds[0].revents & POLLIN)) {
                    if (read_input(m)) break;
                } else if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
                    hang_up();
                } else if (r >= 0) {
                    last_read_ = now_micros();  // the terminal had nothing: no read needed
                }
            }
            if (settle(m)) break;
            if (now_micros() >= deadline) break;
        }
    }

    void present(pc::Machine& m) override {
        if (restored_ || !tty_) return;
        follow_font(m);
        display_.present(m, now_micros());
    }

    void flush(pc::Machine& m) override {
        if (restored_ || !tty_) return;
        follow_font(m);
        display_.flush(m, now_micros());
    }

    // The machine calls this once per sound of its speaker.
    void beep() override {
        if (sound_ && !restored_) tty_->write_all("\a");
    }

    pc::ChildResult run_child(pc::Machine& m, const pc::ChildRequest& request) override {
        if (restored_) return pc::run_child_process(request, false);
        flush(m);
        await_replies(m);
        tty_->leave();
        // The program's output follows what the screen shows now (the loading message), on the
        // screen the user sees while it runs.
        show_on_normal_screen(m);
        tty_->child_signals(true);
        // the child gets the terminal as its standard input, output and error
        int saved[3] = {-1, -1, -1};
        bool replaced[3] = {false, false, false};
        int term = -1;
        for (int fd = 0; fd < 3; ++fd) {
            if (::isatty(fd)) continue;
            if (term < 0) term = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (term < 0) break;
            saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);  // -1 when it was not open at all
            replaced[fd] = ::dup2(term, fd) == fd;
        }
        pc::TerminalHandover handover;
        handover.terminal_fd = tty_->fd();
        // Ctrl-Z stopped the program: we stop with it, as a shell's job does; the shell's
        // fg continues us, and the program after us.
        handover.on_stopped = [] { ::raise(SIGSTOP); };
        pc::ChildResult result = pc::run_child_process(request, false, &handover);
        for (int fd = 0; fd < 3; ++fd) {
            if (!replaced[fd]) continue;
            if (saved[fd] >= 0) {
                ::dup2(saved[fd], fd);
                ::close(saved[fd]);
            } else {
                ::close(fd);
            }
        }
        if (term >= 0) ::close(term);
        tty_->child_signals(false);
        ran_program_ = true;
        // A program that did not end well is said so under its output, until a key.
        if (const std::string notice = pc::end_notice(result); !notice.empty()) {
            tty_->write_all("\r\n" + notice);
            tty_->wait_for_key();
            tty_->write_all("\r\n");
        }
        // Keys typed for the program that it did not read are not the menu's.
        tty_->drop_typed_input();
        take_back(m);
        return result;
    }

    bool show_program_screen(pc::Machine& m) override {
        if (restored_ || !tty_ || !ran_program_) return false;
        flush(m);
        await_replies(m);
        // The normal screen still holds what the last program left there.
        tty_->leave();
        tty_->wait_for_key();
        take_back(m);
        return true;
    }

    void restore() override {
        if (restored_) return;
        restored_ = true;
        if (tty_) {
            tty_->leave();
            // Said again where it stays: the screen drawn since covered it.
            if (!profile_.notice.empty()) tty_->write_all("tessaro: " + profile_.notice + "\n");
            tty_.reset();
        }
    }

    bool headless() const override { return false; }

  private:
    void start(pc::Machine& m) {
        terminal::configure_renderer(profile_, renderer());
        renderer().set_charset(terminal::charset_from_environment());
        tty_->enter();
        update_size();
        // The mouse driver says there is a mouse where the terminal reports one.
        m.mouse.set_installed(profile_.mouse != terminal::TerminalProfile::Mouse::None);
        probe();
        display_.redraw_all();
    }

    terminal::Renderer& renderer() { return display_.renderer(); }

    // Asks what the terminal can do, where its description says it answers such questions.
    // Nothing waits for the answers: they are taken as they come, whenever input is read (a
    // terminal that never answers changes nothing). The DA1 answer comes last, after any other
    // answer; reply strings are expected until it is in.
    void probe() {
        if (profile_.queries.empty()) return;
        decoder_.set_expect_replies(true);
        tty_->write_all(profile_.queries);
        tty_->expect_replies(kReplyMicros);
    }

    // Before the terminal goes to a child: the answers still on their way are read here, not
    // by the child.
    void await_replies(pc::Machine& m) {
        while (tty_->replies_expected()) {
            struct pollfd pfd = {tty_->fd(), POLLIN, 0};
            int r = ::poll(&pfd, 1, 10);
            if (r < 0 && errno != EINTR) break;
            if (r > 0) read_input(m);
        }
    }

    void on_reply(const terminal::ReplyInput& r) {
        using K = terminal::ReplyInput::Kind;
        switch (r.kind) {
            case K::ModeReport:
                if (r.a == 2026) renderer().set_synchronized(r.b == 1 || r.b == 2);
                break;
            case K::KittyFlags:
                if (!kitty_) {
                    kitty_ = true;
                    decoder_.set_kitty(true);
                    tty_->set_kitty_flags(kKittyFlags);
                    tty_->write_all("\x1b[>" + std::to_string(kKittyFlags) + "u");
                }
                break;
            case K::TrueColor:
                if (!profile_.monochrome) display_.set_color_mode(terminal::ColorMode::TrueColor);
                break;
            case K::DeviceAttributes:
                decoder_.set_expect_replies(false);
                tty_->replies_in();
                break;
            case K::WindowSize:
                break;
        }
    }

    // Reads whatever has arrived, until the terminal has no more; true when a key or mouse
    // action was delivered.
    bool read_input(pc::Machine& m) {
        if (!tty_) return false;
        char buf[4096];
        events_.clear();
        bool got_bytes = false;
        for (;;) {
            ssize_t n = ::read(tty_->fd(), buf, sizeof buf);
            if (n > 0) {
                decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), events_);
                got_bytes = true;
                continue;
            }
            if (n == 0 || (n < 0 && errno == EIO)) hang_up();
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        last_read_ = now_micros();
        if (got_bytes && decoder_.pending()) escape_deadline_ = last_read_ + kEscapeMicros;
        return handle(m);
    }

    // Delivers the decoded events; true when input for the machine was among them.
    bool handle(pc::Machine& m) {
        bool input = false;
        std::int64_t now = now_micros();
        for (const InputEvent& e : events_) {
            if (auto* k = std::get_if<terminal::KeyInput>(&e)) {
                keys_.deliver(*k, now);
                display_.key_arrived();
                input = true;
            } else if (auto* mi = std::get_if<terminal::MouseInput>(&e)) {
                mouse(m, *mi);
                input = true;
            } else if (auto* f = std::get_if<terminal::FocusInput>(&e)) {
                if (!f->gained) keys_.release_all();
                display_.set_focus(f->gained);
            } else if (auto* r = std::get_if<terminal::ReplyInput>(&e)) {
                on_reply(*r);
            }
        }
        events_.clear();
        return input;
    }

    void mouse(pc::Machine& m, const terminal::MouseInput& in) {
        using K = terminal::MouseInput::Kind;
        display_.mouse_reported();
        if (in.kind == K::WheelUp || in.kind == K::WheelDown) {
            m.mouse.turn_wheel(in.kind == K::WheelUp ? -1 : 1);
            return;
        }
        int row = std::clamp(in.row, 0, m.video.rows() - 1);
        int col = std::clamp(in.col, 0, m.video.columns() - 1);
        // the driver counts motion from the hand's moves, so only a real move goes to it
        if (row != hand_row_ || col != hand_col_) {
            m.mouse.move_to_cell(row, col);
            hand_row_ = row;
            hand_col_ = col;
        }
        if (in.kind == K::Press) m.mouse.press(in.button);
        if (in.kind == K::Release)
            m.mouse.release(in.button
                                ? in.button
                                : pc::button::kLeft | pc::button::kRight | pc::button::kMiddle);
    }

    // Time-driven work: the Esc timeout, the end of a short modifier hold, a due frame.
    // True when it gave the machine input (an Esc, a modifier let go).
    bool settle(pc::Machine& m) {
        std::int64_t now = now_micros();
        bool input = false;
        if (decoder_.pending() && now >= escape_deadline_) {
            decoder_.timeout(events_);
            input = handle(m);
        }
        if (keys_.tick(now)) input = true;
        follow_font(m);
        display_.settle(m, now);
        return input;
    }

    void check_signals(pc::Machine& m) {
        if (tty_ && tty_->events_pending()) take_signals(m, tty_->take_events());
    }

    void take_signals(pc::Machine& m, terminal::TtySession::Events e) {
        if (e.resumed) {
            tty_->enter(true);
            display_.redraw_all();
            keys_.release_all();
            e.resized = true;
        }
        if (e.resized) {
            update_size();
            display_.flush(m, now_micros());
        }
    }

    void update_size() {
        int rows = 25, cols = 80;
        if (tty_->size(rows, cols)) display_.set_terminal_size(rows, cols);
    }

    // Before anything is drawn: a font the adapter loaded goes to a Linux console's own font.
    void follow_font(pc::Machine& m) {
        if (tty_) vt_font_.follow(tty_->fd(), pc::screen_snapshot(m.video));
    }

    // The emulated screen as it is now, painted on the terminal's normal screen with the
    // cursor where the emulated one is, the colours reset after it.
    void show_on_normal_screen(pc::Machine& m) {
        terminal::Renderer paint;
        terminal::configure_renderer(profile_, paint);
        paint.set_color_mode(renderer().color_mode());
        paint.set_charset(renderer().charset());
        paint.set_terminal_size(renderer().terminal_rows(), renderer().terminal_cols());
        pc::ScreenSnapshot screen = pc::screen_snapshot(m.video);
        screen.row_generations = nullptr;
        screen.cursor_visible = true;
        std::string out;
        paint.render(screen, out);
        out += "\x1b[0m";
        tty_->write_all(out);
    }

    void take_back(pc::Machine& m) {
        tty_->enter();
        decoder_.reset();
        keys_.release_all();
        display_.set_focus(true);  // the terminal says again only when the focus moves
        m.mouse.release(pc::button::kLeft | pc::button::kRight | pc::button::kMiddle);
        update_size();
        display_.redraw_all();
        flush(m);
    }

    void hang_up() {
        // the terminal is gone: end as a hang-up ends a program, the terminal restored
        ::raise(SIGHUP);
        // SIGHUP was ignored when we started: end anyway rather than spin on a dead terminal
        restore();
        std::_Exit(128 + SIGHUP);
    }

    const terminal::TerminalProfile profile_;
    std::unique_ptr<terminal::TtySession> tty_;
    terminal::Display display_;
    terminal::InputDecoder decoder_;
    terminal::KeyDelivery keys_;
    terminal::VtFont vt_font_;
    bool sound_;
    bool ran_program_ = false;  // the normal screen holds a program's output
    int hand_row_ = -1, hand_col_ = -1;  // where the terminal last put the pointer
    std::vector<InputEvent> events_;
    bool restored_ = false;
    bool kitty_ = false;
    std::int64_t last_read_ = 0;
    std::int64_t escape_deadline_ = 0;
};

}  // namespace

std::unique_ptr<pc::Console> make_terminal_console(pc::Machine& machine, std::string* error) {
    terminal::TerminalProfile profile = terminal::profile_from_environment();
    // A terminal that cannot move the cursor as the renderer does would get escape codes
    // drawn as text.
    if (!profile.refusal.empty()) {
        if (error) *error = profile.refusal;
        return nullptr;
    }
    auto tty = terminal::TtySession::open(profile, error);
    if (!tty) return nullptr;
    if (!profile.notice.empty()) std::fprintf(stderr, "tessaro: %s\n", profile.notice.c_str());
    return std::make_unique<TerminalConsole>(machine, std::move(tty), std::move(profile));
}

}  // namespace tessaro::console
