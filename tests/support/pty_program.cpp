#include "support/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessaro::test_support {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kAttributesQuery = "\x1b[c";

winsize window(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    return ws;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what `fd` holds now into `into`; the bytes read.
std::size_t drain(int fd, std::string& into, const std::function<void(std::string_view)>& seen) {
    char buf[8192];
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
        const std::string_view chunk(buf, static_cast<std::size_t>(n));
        into.append(chunk);
        total += chunk.size();
        if (seen) seen(chunk);
    }
    return total;
}

}  // namespace

PtyProgram::PtyProgram() : PtyProgram(Setup{}) {}

PtyProgram::PtyProgram(Setup setup) : setup_(std::move(setup)) {
    winsize ws = window(setup_.rows, setup_.cols);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
        master_ = slave_ = -1;
        return;
    }
    ::tcgetattr(slave_, &before_);
    set_nonblocking(master_);
}

PtyProgram::~PtyProgram() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

bool PtyProgram::start(const std::string& program, const std::vector<std::string>& args) {
    // Made before the fork: the child only executes.
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return launch([&] {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    });
}

bool PtyProgram::start(const std::function<void()>& child) { return launch(child); }

bool PtyProgram::launch(const std::function<void()>& body) {
    if (master_ < 0 || pid_ > 0) return false;
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ > 0) return true;
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, 0);
    ::dup2(slave_, 1);
    ::dup2(slave_, 2);
    ::close(master_);
    if (slave_ > 2) ::close(slave_);
    if (!setup_.core_dump) {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    }
    if (!setup_.directory.empty() && ::chdir(setup_.directory.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("COLORTERM");
    ::unsetenv("NO_COLOR");
    for (const auto& [name, value] : setup_.environment) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    body();
    ::_exit(0);
}

termios PtyProgram::settings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
}

std::string PtyProgram::settings_changes() const {
    const termios now = settings();
    std::string changes;
    auto flags = [&](const char* name, tcflag_t was, tcflag_t is) {
        if (was == is) return;
        char buf[80];
        std::snprintf(buf, sizeof buf, "%s%s %#x, was %#x", changes.empty() ? "" : "; ", name,
                      static_cast<unsigned>(is), static_cast<unsigned>(was));
        changes += buf;
    };
    flags("c_iflag", before_.c_iflag, now.c_iflag);
    flags("c_oflag", before_.c_oflag, now.c_oflag);
    flags("c_cflag", before_.c_cflag, now.c_cflag);
    flags("c_lflag", before_.c_lflag, now.c_lflag);
    if (std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) != 0)
        changes += changes.empty() ? "c_cc" : "; c_cc";
    if (cfgetispeed(&now) != cfgetispeed(&before_) || cfgetospeed(&now) != cfgetospeed(&before_))
        changes += changes.empty() ? "speed" : "; speed";
    return changes;
}

bool PtyProgram::raw() const { return (settings().c_lflag & ICANON) == 0; }

void PtyProgram::read_available() {
    if (master_ >= 0) drain(master_, output_, on_output_);
    for (const Extra& e : extra_) drain(e.fd, *e.into, nullptr);
    if (answered_ || setup_.answer.empty()) return;
    if (output_.find(kAttributesQuery, query_scan_) != std::string::npos) {
        answered_ = true;
        send(setup_.answer);
    } else if (output_.size() >= kAttributesQuery.size()) {
        query_scan_ = output_.size() - (kAttributesQuery.size() - 1);
    }
}

void PtyProgram::wait_readable(int millis) {
    std::vector<pollfd> fds{{master_, POLLIN, 0}};
    for (const Extra& e : extra_) fds.push_back({e.fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), millis);
}

bool PtyProgram::pump_until(const std::function<bool()>& done, int millis) {
    const auto end = Clock::now() + std::chrono::milliseconds(millis);
    for (;;) {
        read_available();
        if (done()) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        wait_readable(static_cast<int>(std::min<long long>(left, 20)));
    }
}

void PtyProgram::pump_for(int millis) {
    pump_until([] { return false; }, millis);
}

bool PtyProgram::wrote(std::string_view bytes, std::size_t from, int millis) {
    return pump_until([&] { return output_.find(bytes, from) != std::string::npos; }, millis);
}

void PtyProgram::send(std::string_view bytes) {
    [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size());
}

void PtyProgram::resize(int rows, int cols) {
    const winsize ws = window(rows, cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);
}

void PtyProgram::signal(int sig) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

int PtyProgram::wait_end(int seconds) {
    if (pid_ <= 0) return -1;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!reaped_) {
        read_available();
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            status_ = status;
            break;
        }
        if (Clock::now() >= end) return -1;
        wait_readable(10);
    }
    read_available();
    return status_;
}

bool PtyProgram::wait_stopped(int seconds) {
    if (pid_ <= 0 || reaped_) return false;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        read_available();
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_) {
            if (WIFSTOPPED(status)) {
                pump_for(50);  // the last of what it wrote on the way
                return true;
            }
            reaped_ = true;
            status_ = status;
            read_available();
            return false;
        }
        if (Clock::now() >= end) return false;
        wait_readable(10);
    }
}

void PtyProgram::also_read(int fd, std::string* into) {
    set_nonblocking(fd);
    extra_.push_back({fd, into});
}

}  // namespace tessaro::test_support
