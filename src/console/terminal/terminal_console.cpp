#include "console/terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/terminal/input_decoder.h"
#include "console/terminal/key_delivery.h"
#include "console/terminal/renderer.h"
#include "console/terminal/tty_session.h"
#include "console/terminal/vt_font.h"
#include "pc/machine.h"

namespace tessaro::console {

namespace {

using terminal::InputEvent;

constexpr std::int64_t kFrameMicros = 16'000;   // about 60 frames a second
constexpr std::int64_t kEscapeMicros = 30'000;  // a lone ESC after this much quiet
constexpr std::int64_t kCompareMicros = 250'000;  // cells compared at least this often
constexpr std::int64_t kProbeMicros = 300'000;  // how long the start-up queries may take
// Kitty flags: disambiguate, report event types, alternate keys, all keys as escapes,
// associated text: modifier keys and the lock state become visible.
constexpr int kKittyFlags = 1 | 2 | 4 | 8 | 16;

std::int64_t now_micros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

class TerminalConsole final : public pc::Console {
  public:
    TerminalConsole(pc::Machine& machine, std::unique_ptr<terminal::TtySession> tty)
        : tty_(std::move(tty)),
          keys_(machine.keyboard, [&machine](std::uint16_t w) { machine.press_key(w); }),
          sound_(pc::sound_enabled_by_environment()) {
        start(machine);
    }
    ~TerminalConsole() override { restore(); }

    void pump(pc::Machine& m) override {
        if (restored_) return;
        check_signals(m);
        read_input(m);
        settle(m);
    }

    void wait(pc::Machine& m, std::int64_t max_micros) override {
        if (restored_) return;
        std::int64_t deadline = now_micros() + std::max<std::int64_t>(max_micros, 0);
        for (;;) {
            check_signals(m);
            if (read_input(m)) break;
            settle(m);
            std::int64_t now = now_micros();
            std::int64_t timeout = deadline - now;
            if (decoder_.pending()) timeout = std::min(timeout, escape_deadline_ - now);
            if (dirty_) timeout = std::min(timeout, last_frame_ + kFrameMicros - now);
            if (timeout <= 0) {
                if (now >= deadline) break;
                continue;
            }
            struct pollfd fds[2] = {{tty_->fd(), POLLIN, 0}, {tty_->wake_fd(), POLLIN, 0}};
            struct timespec ts {
                static_cast<time_t>(timeout / 1'000'000),
                    static_cast<long>((timeout % 1'000'000) * 1000)
            };
            int r = ::ppoll(fds, 2, &ts, nullptr);
            if (r < 0 && errno != EINTR) break;
            if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
                !(fds[0].revents & POLLIN)) {
                hang_up();
            }
            if (now_micros() >= deadline && r == 0) {
                settle(m);
                break;
            }
        }
        settle(m);
    }

    void present(pc::Machine& m) override {
        if (restored_) return;
        dirty_ = true;
        if (now_micros() - last_frame_ >= kFrameMicros) draw(m);
    }

    void flush(pc::Machine& m) override {
        if (restored_) return;
        dirty_ = true;
        draw(m);
    }

    // The machine calls this once per sound of its speaker.
    void beep() override {
        if (sound_ && !restored_) tty_->write_all("\a");
    }

    pc::ChildResult run_child(pc::Machine& m, const pc::ChildRequest& request) override {
        if (restored_) return pc::run_child_process(request, false);
        flush(m);
        tty_->leave();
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
        pc::ChildResult result = pc::run_child_process(request, false);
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
        take_back(m);
        return result;
    }

    void restore() override {
        if (restored_) return;
        restored_ = true;
        if (tty_) {
            tty_->leave();
            tty_.reset();
        }
    }

    bool headless() const override { return false; }

  private:
    void start(pc::Machine& m) {
        const char* colorterm = std::getenv("COLORTERM");
        const char* term = std::getenv("TERM");
        renderer_.set_color_mode(terminal::color_mode_from_environment(colorterm, term));
        tty_->enter();
        update_size();
        m.mouse.set_installed(true);
        probe(m);
        redraw_all();
        dirty_ = true;
    }

    // Asks what the terminal can do; the DA1 answer comes last, after any other answer.
    void probe(pc::Machine& m) {
        decoder_.set_expect_replies(true);
        std::string queries =
            "\x1b[?2026$p"  // synchronized output?
            "\x1b[?u";      // kitty keyboard flags?
        // 24-bit colour (the RGB capability)? The Linux console would print the question.
        const char* term = std::getenv("TERM");
        if (!(term && std::string_view(term).substr(0, 5) == "linux"))
            queries += "\x1bP+q524742\x1b\\";
        queries += "\x1b[c";  // primary device attributes: answered last
        tty_->write_all(queries);
        std::int64_t deadline = now_micros() + kProbeMicros;
        while (!probe_done_) {
            std::int64_t left = deadline - now_micros();
            if (left <= 0) break;
            struct pollfd pfd = {tty_->fd(), POLLIN, 0};
            int r = ::poll(&pfd, 1, static_cast<int>((left + 999) / 1000));
            if (r < 0 && errno != EINTR) break;
            if (r > 0) read_input(m);
        }
        // a slow terminal's answers may still come: strings are expected until DA1 is in
    }

    void on_reply(const terminal::ReplyInput& r) {
        using K = terminal::ReplyInput::Kind;
        switch (r.kind) {
            case K::ModeReport:
                if (r.a == 2026) renderer_.set_synchronized(r.b == 1 || r.b == 2);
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
                renderer_.set_color_mode(terminal::ColorMode::TrueColor);
                break;
            case K::DeviceAttributes:
                probe_done_ = true;
                decoder_.set_expect_replies(false);
                break;
            case K::WindowSize:
                break;
        }
    }

    // Reads whatever has arrived; true when a key or mouse action was delivered.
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
        if (got_bytes && decoder_.pending()) escape_deadline_ = now_micros() + kEscapeMicros;
        return handle(m);
    }

    // Delivers the decoded events; true when input for the machine was among them.
    bool handle(pc::Machine& m) {
        bool input = false;
        std::int64_t now = now_micros();
        for (const InputEvent& e : events_) {
            if (auto* k = std::get_if<terminal::KeyInput>(&e)) {
                keys_.deliver(*k, now);
                input = true;
            } else if (auto* mi = std::get_if<terminal::MouseInput>(&e)) {
                mouse(m, *mi);
                input = true;
            } else if (auto* f = std::get_if<terminal::FocusInput>(&e)) {
                if (!f->gained) keys_.release_all();
            } else if (auto* r = std::get_if<terminal::ReplyInput>(&e)) {
                on_reply(*r);
            }
        }
        events_.clear();
        return input;
    }

    void mouse(pc::Machine& m, const terminal::MouseInput& in) {
        using K = terminal::MouseInput::Kind;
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
    void settle(pc::Machine& m) {
        std::int64_t now = now_micros();
        if (decoder_.pending() && now >= escape_deadline_) {
            decoder_.timeout(events_);
            handle(m);
        }
        keys_.tick(now);
        if (dirty_ && now - last_frame_ >= kFrameMicros) draw(m);
    }

    void check_signals(pc::Machine& m) {
        if (!tty_) return;
        terminal::TtySession::Events e = tty_->take_events();
        if (e.resumed) {
            tty_->enter(true);
            redraw_all();
            keys_.release_all();
            e.resized = true;
        }
        if (e.resized) {
            update_size();
            force_ = true;
            dirty_ = true;
            draw(m);
        }
    }

    void update_size() {
        int rows = 25, cols = 80;
        if (tty_->size(rows, cols)) renderer_.set_terminal_size(rows, cols);
    }

    void take_back(pc::Machine& m) {
        tty_->enter();
        decoder_.reset();
        keys_.release_all();
        m.mouse.release(pc::button::kLeft | pc::button::kRight | pc::button::kMiddle);
        update_size();
        redraw_all();
        flush(m);
    }

    void draw(pc::Machine& m) {
        if (!tty_) return;
        vt_font_.follow(tty_->fd(), m.video);
        // nothing to show when the screen, the cursor and the mouse are as last drawn
        DrawState key{m.video.generation(),
                      m.mouse.generation(),
                      m.mouse.x(),
                      m.mouse.y(),
                      m.mouse.cursor_shown() && m.mouse.installed(),
                      m.mouse.screen_mask(),
                      m.mouse.cursor_mask()};
        dirty_ = false;
        last_frame_ = now_micros();
        // Unchanged generations mean nothing to show; now and then the cells are compared
        // anyway, for memory written through a pointer kept from earlier.
        bool check_due = last_frame_ - last_compare_ >= kCompareMicros;
        if (drawn_once_ && key == last_key_ && !force_ && !check_due) return;
        last_key_ = key;
        last_compare_ = last_frame_;
        drawn_once_ = true;
        out_.clear();
        renderer_.render(terminal::frame_of(m.video, m.mouse), out_);
        if (!out_.empty()) tty_->write_all(out_);
        force_ = false;
    }

    void redraw_all() {
        renderer_.invalidate();
        force_ = true;
    }

    void hang_up() {
        // the terminal is gone: end as a hang-up ends a program, the terminal restored
        ::raise(SIGHUP);
        // SIGHUP was ignored when we started: end anyway rather than spin on a dead terminal
        restore();
        std::_Exit(128 + SIGHUP);
    }

    struct DrawState {
        std::uint64_t video_generation, mouse_generation;
        int x, y;
        bool shown;
        std::uint16_t screen_mask, cursor_mask;
        bool operator==(const DrawState&) const = default;
    };

    std::unique_ptr<terminal::TtySession> tty_;
    terminal::InputDecoder decoder_;
    terminal::Renderer renderer_;
    terminal::KeyDelivery keys_;
    terminal::VtFont vt_font_;
    bool sound_;
    int hand_row_ = -1, hand_col_ = -1;  // where the terminal last put the pointer
    std::vector<InputEvent> events_;
    std::string out_;
    bool restored_ = false;
    bool kitty_ = false;
    bool probe_done_ = false;
    bool dirty_ = false;
    bool drawn_once_ = false;
    bool force_ = true;
    DrawState last_key_{};
    std::int64_t last_frame_ = 0;
    std::int64_t last_compare_ = 0;
    std::int64_t escape_deadline_ = 0;
};

}  // namespace

std::unique_ptr<pc::Console> make_terminal_console(pc::Machine& machine, std::string* error) {
    auto tty = terminal::TtySession::open(error);
    if (!tty) return nullptr;
    return std::make_unique<TerminalConsole>(machine, std::move(tty));
}

}  // namespace tessaro::console
