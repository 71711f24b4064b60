#include "console/terminal/tty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "console/terminal/vt_font.h"
#include "pc/private_directory.h"
#include "pc/process.h"

namespace tessaro::console::terminal {

namespace {

// Room for the longest restore string a terminfo entry could make of sane capabilities.
constexpr std::size_t kRestoreMax = 1024;

// Everything a signal handler may touch: plain data, written before the handlers can run.
struct SignalState {
    int fd = -1;
    struct termios saved {};
    char restore[2][kRestoreMax] = {};
    std::size_t restore_len[2] = {0, 0};
    volatile sig_atomic_t which = 0;   // which restore string is in force
    volatile sig_atomic_t active = 0;  // the terminal is in our mode
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t resumed = 0;
    volatile sig_atomic_t replies_pending = 0;  // answers to our queries still to come
    volatile sig_atomic_t handed = 0;  // given to another program, or to a wait for a key
    std::int64_t replies_deadline = 0;          // CLOCK_MONOTONIC microseconds
    int pipe_r = -1, pipe_w = -1;
};
SignalState g_state;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGBUS, SIGFPE,  SIGILL, SIGABRT};

void write_raw(int fd, const char* p, std::size_t n) {
    int spins = 0;
    while (n > 0 && spins < 1000) {
        ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EAGAIN) {
            struct pollfd pfd = {fd, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
            ++spins;
        } else if (w < 0 && errno == EINTR) {
            ++spins;
        } else {
            return;
        }
    }
}

std::int64_t monotonic_micros() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// Async-signal-safe: reads and drops input until the device attributes answer (ESC [ ? ...
// c, which comes after every other answer) has gone by or the time for answers is over.
void drop_pending_replies() {
    if (!g_state.replies_pending) return;
    int state = 0;  // 0 nothing, 1 ESC, 2 ESC [, 3 ESC [ ? and parameters
    char buf[256];
    for (;;) {
        const std::int64_t left = g_state.replies_deadline - monotonic_micros();
        if (left <= 0) break;
        struct pollfd pfd = {g_state.fd, POLLIN, 0};
        int r = ::poll(&pfd, 1, static_cast<int>((left + 999) / 1000));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        ssize_t n = ::read(g_state.fd, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == '\x1b') state = 1;
            else if (state == 1) state = c == '[' ? 2 : 0;
            else if (state == 2) state = c == '?' ? 3 : 0;
            else if (state == 3 && c == 'c') {
                g_state.replies_pending = 0;
                return;
            } else if (state == 3 && !((c >= '0' && c <= '9') || c == ';')) state = 0;
        }
    }
    g_state.replies_pending = 0;
}

// Async-signal-safe: the terminal back to normal.
void restore_terminal_now() {
    restore_console_font_now();
    if (!g_state.active || g_state.fd < 0) return;
    drop_pending_replies();
    int w = g_state.which;
    write_raw(g_state.fd, g_state.restore[w], g_state.restore_len[w]);
    ::tcsetattr(g_state.fd, TCSANOW, &g_state.saved);
    g_state.active = 0;
}

void wake() {
    if (g_state.pipe_w >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t r = ::write(g_state.pipe_w, &b, 1);
    }
}

// How long a program that runs when we are told to end may take to end on the same signal.
constexpr int kChildGraceMs = 1000;

void on_fatal(int sig) {
    if (pc::running_child_group() != 0) {
        // A program has the terminal: it ends first (not left behind without its terminal),
        // and the terminal is put back whatever the program left it in.
        const bool passable = sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT;
        pc::end_running_child(passable ? sig : SIGTERM, kChildGraceMs);
    }
    // A DOS program's DOSBox files go with it.
    pc::remove_private_directories_now();
    // Given away, the terminal may be in whatever mode the program or the wait left it in.
    if (g_state.handed) g_state.active = 1;
    restore_terminal_now();
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

void on_stop(int) {
    int saved_errno = errno;
    bool was_active = g_state.active;
    restore_terminal_now();
    ::kill(::getpid(), SIGSTOP);
    // continued: the main loop takes the terminal back and redraws
    if (was_active) g_state.resumed = 1;
    wake();
    errno = saved_errno;
}

void on_continue(int) {
    int saved_errno = errno;
    g_state.resumed = 1;
    wake();
    errno = saved_errno;
}

void on_resize(int) {
    int saved_errno = errno;
    g_state.resized = 1;
    wake();
    errno = saved_errno;
}

void on_ignored(int) {}

void set_handler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

void set_restore_string(const std::string& s) {
    // fill the idle slot, then switch: a handler sees one whole string or the other
    int next = 1 - g_state.which;
    std::size_t n = s.size() < kRestoreMax ? s.size() : kRestoreMax;
    std::memcpy(g_state.restore[next], s.data(), n);
    g_state.restore_len[next] = n;
    g_state.which = next;
}

}  // namespace

std::unique_ptr<TtySession> TtySession::open(const TerminalProfile& profile, std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<TtySession> {
        if (error) *error = what;
        return nullptr;
    };
    // Started from a service, a cron job or a pipeline under setsid: there is no terminal to
    // draw on, and the way out is another back end.
    auto no_terminal = [&](const std::string& cause) {
        return fail("no terminal to run in (" + cause +
                    "); use --window for a window of its own, or --script FILE to run without "
                    "a screen");
    };
    if (g_state.fd >= 0) return fail("the terminal is already in use");
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return no_terminal(std::string("cannot open /dev/tty: ") + std::strerror(errno));
    struct termios t {};
    if (::tcgetattr(fd, &t) != 0) {
        int e = errno;
        ::close(fd);
        return no_terminal(std::string("/dev/tty is not a terminal: ") + std::strerror(e));
    }
    int p[2];
    if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(fd);
        return fail("cannot create a pipe");
    }
    std::unique_ptr<TtySession> s(new TtySession(profile));
    s->fd_ = fd;
    g_state.fd = fd;
    g_state.saved = t;
    g_state.pipe_r = p[0];
    g_state.pipe_w = p[1];
    g_state.active = 0;
    set_restore_string(restore_sequence(profile, false));
    s->install_handlers();
    return s;
}

TtySession::~TtySession() {
    leave();
    remove_handlers();
    ::close(fd_);
    ::close(g_state.pipe_r);
    ::close(g_state.pipe_w);
    g_state = SignalState{};
}

int TtySession::wake_fd() const {
    return g_state.pipe_r;
}

bool TtySession::active() const {
    return g_state.active != 0;
}

// Dispositions found at start, put back when the session ends. A termination signal that
// was ignored when we started (nohup, a background job) stays ignored.
struct sigaction g_previous[NSIG];
bool g_ignored[NSIG];

bool ignorable(int sig) {
    return sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT;
}

void take_signal(int sig, void (*handler)(int)) {
    ::sigaction(sig, nullptr, &g_previous[sig]);
    g_ignored[sig] = ignorable(sig) && g_previous[sig].sa_handler == SIG_IGN;
    if (!g_ignored[sig]) set_handler(sig, handler);
}

void TtySession::install_handlers() {
    for (int sig : kFatalSignals) take_signal(sig, on_fatal);
    take_signal(SIGTSTP, on_stop);
    take_signal(SIGCONT, on_continue);
    take_signal(SIGWINCH, on_resize);
}

void TtySession::remove_handlers() {
    for (int sig : kFatalSignals) ::sigaction(sig, &g_previous[sig], nullptr);
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) ::sigaction(sig, &g_previous[sig], nullptr);
}

void TtySession::child_signals(bool child_running) {
    g_state.handed = child_running ? 1 : 0;
    for (int sig : {SIGINT, SIGQUIT}) {
        if (g_ignored[sig]) continue;
        // a handler that does nothing (not SIG_IGN): exec gives the child the default back
        set_handler(sig, child_running ? on_ignored : on_fatal);
    }
    // a stop typed for the child stops us with it; the shell's fg continues both
    set_handler(SIGTSTP, child_running ? SIG_DFL : on_stop);
}

void TtySession::set_kitty_flags(int flags) {
    kitty_flags_ = flags;
    set_restore_string(restore_sequence(profile_, flags != 0));
}

void TtySession::enter(bool again) {
    if (g_state.active && !again) return;
    struct termios raw = g_state.saved;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // Ctrl-C and Ctrl-\ are keys for the system (ISIG stays for Ctrl-Z, which suspends as a
    // terminal user expects)
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // mark active first: a signal between the two steps still restores
    g_state.active = 1;
    ::tcsetattr(fd_, TCSANOW, &raw);
    std::string s = enter_sequence(profile_);
    if (kitty_flags_ != 0) s += "\x1b[>" + std::to_string(kitty_flags_) + "u";
    write_all(s);
    entered_ = true;
}

void TtySession::leave() {
    if (!g_state.active) return;
    // block the handled signals so a handler does not restore a second time halfway
    sigset_t set, old;
    sigfillset(&set);
    ::sigprocmask(SIG_BLOCK, &set, &old);
    restore_terminal_now();
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    entered_ = false;
}

void TtySession::wait_for_key() {
    struct termios now {};
    if (::tcgetattr(fd_, &now) != 0) return;
    struct termios keys = now;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    const sig_atomic_t handed = g_state.handed;
    g_state.handed = 1;
    ::tcsetattr(fd_, TCSANOW, &keys);
    char buf[64];
    for (;;) {
        struct pollfd pfd = {fd_, POLLIN, 0};
        const int r = ::poll(&pfd, 1, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) break;
        if (::read(fd_, buf, sizeof buf) > 0) break;
    }
    // The rest of a key's sequence, and anything typed with it.
    struct timespec settle {0, 30 * 1000 * 1000};
    ::nanosleep(&settle, nullptr);
    ::tcflush(fd_, TCIFLUSH);
    ::tcsetattr(fd_, TCSANOW, &now);
    g_state.handed = handed;
}

void TtySession::drop_typed_input() { ::tcflush(fd_, TCIFLUSH); }

bool TtySession::write_all(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EAGAIN) {
            struct pollfd pfd = {fd_, POLLOUT, 0};
            if (::poll(&pfd, 1, 1000) == 0) return false;  // the terminal stopped reading
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

bool TtySession::size(int& rows, int& cols) const {
    struct winsize ws {};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

void TtySession::expect_replies(std::int64_t within_micros) {
    g_state.replies_deadline = monotonic_micros() + within_micros;
    g_state.replies_pending = 1;
}

void TtySession::replies_in() { g_state.replies_pending = 0; }

bool TtySession::replies_expected() const {
    return g_state.replies_pending != 0 && monotonic_micros() < g_state.replies_deadline;
}

bool TtySession::events_pending() const {
    return g_state.resized != 0 || g_state.resumed != 0;
}

TtySession::Events TtySession::take_events() {
    char buf[64];
    while (::read(g_state.pipe_r, buf, sizeof buf) > 0) {
    }
    Events e;
    if (g_state.resized) {
        g_state.resized = 0;
        e.resized = true;
    }
    if (g_state.resumed) {
        g_state.resumed = 0;
        e.resumed = true;
    }
    return e;
}

}  // namespace tessaro::console::terminal
