// The terminal is given back as it was, whatever way Tessaro ends: run `tessaro --keytest` on
// a pseudo-terminal, end it by a signal, a crash, a stop and continue, or its own Esc, and
// compare the terminal settings with those from before (what `stty -a` shows).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool binary_present() {
    if (::access(TESSARO_BINARY, X_OK) != 0) return false;
    return true;
}

class Session {
  public:
    explicit Session(std::vector<std::string> args) {
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
        ::tcgetattr(slave_, &before_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            ::dup2(slave_, 0);
            ::dup2(slave_, 1);
            ::dup2(slave_, 2);
            ::close(master_);
            ::close(slave_);
            struct rlimit no_core {
                0, 0
            };
            ::setrlimit(RLIMIT_CORE, &no_core);
            ::setenv("TERM", "xterm-256color", 1);
            // A UTF-8 terminal, whatever the locale the tests run in
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::unsetenv("COLORTERM");
            std::vector<char*> argv;
            std::string bin = TESSARO_BINARY;
            argv.push_back(bin.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(bin.c_str(), argv.data());
            ::_exit(127);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Session() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }

    // Reads what Tessaro writes until `done` holds or the time is up; answers the device
    // attributes query at once so start-up does not wait for it.
    bool pump_until(const std::function<bool()>& done, int millis = 5000) {
        auto end = Clock::now() + std::chrono::milliseconds(millis);
        while (!done()) {
            if (Clock::now() > end) return false;
            struct pollfd p = {master_, POLLIN, 0};
            ::poll(&p, 1, 20);
            read_available();
        }
        return true;
    }
    void read_available() {
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            output_.append(buf, static_cast<std::size_t>(n));
        }
        if (!answered_ && output_.find("\x1b[c") != std::string::npos) {
            answered_ = true;
            send("\x1b[?62;22c");
        }
    }
    void send(const std::string& s) {
        [[maybe_unused]] auto r = ::write(master_, s.data(), s.size());
    }

    bool raw_now() const {
        struct termios t {};
        ::tcgetattr(slave_, &t);
        return (t.c_lflag & ICANON) == 0;
    }
    // Tessaro took the terminal: it entered the alternate screen, answered the queries and set
    // raw mode — or has already given the terminal back (a run that crashes after its first
    // frame can be over before a loaded machine lets us look at the mode).
    bool entered() {
        return pump_until([&] {
            const std::size_t in = output_.find("\x1b[?1049h");
            if (in == std::string::npos || !answered_) return false;
            return raw_now() || output_.find("\x1b[?1049l", in) != std::string::npos;
        });
    }
    // Waits for the end; returns the wait status.
    int wait_end() {
        int status = 0;
        auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            read_available();
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                read_available();
                return status;
            }
            ::usleep(10'000);
        }
        return -1;
    }
    bool wait_stopped() {
        int status = 0;
        auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            read_available();
            if (::waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_ && WIFSTOPPED(status)) {
                ::usleep(50'000);
                read_available();
                return true;
            }
            ::usleep(10'000);
        }
        return false;
    }

    void expect_settings_as_before(const char* when) const {
        struct termios now {};
        ::tcgetattr(slave_, &now);
        EXPECT_EQ(now.c_iflag, before_.c_iflag) << when;
        EXPECT_EQ(now.c_oflag, before_.c_oflag) << when;
        EXPECT_EQ(now.c_cflag, before_.c_cflag) << when;
        EXPECT_EQ(now.c_lflag, before_.c_lflag) << when;
        EXPECT_EQ(std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc), 0) << when;
        EXPECT_EQ(cfgetispeed(&now), cfgetispeed(&before_)) << when;
    }
    // What came after the last time the terminal was taken gives it back.
    void expect_restore_bytes(const char* when) const {
        std::size_t taken = output_.rfind("\x1b[?1049h");
        ASSERT_NE(taken, std::string::npos) << when;
        std::string after = output_.substr(taken);
        for (const char* s : {"\x1b[?1049l", "\x1b[?25h", "\x1b[?1000l", "\x1b[?1002l",
                              "\x1b[?1003l", "\x1b[?1004l", "\x1b[?1006l", "\x1b[?2004l",
                              "\x1b[0m"}) {
            EXPECT_NE(after.find(s), std::string::npos) << when << ": missing " << (s + 1);
        }
        // leaving the alternate screen comes last: the mode resets act on it
        EXPECT_EQ(after.rfind("\x1b[?1049l"), after.size() - 8) << when;
    }

    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

  private:
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool answered_ = false;
    struct termios before_ {};
    std::string output_;
};

TEST(TerminalRestore, EverySignalAndACrashGiveTheTerminalBack) {
    if (!binary_present()) GTEST_SKIP() << "no tessaro binary at " << TESSARO_BINARY;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int send;   // signal to send once running; 0: none
        int ended;  // the signal that ends it
    };
    const Case cases[] = {
        {"SIGTERM", {"--keytest"}, SIGTERM, SIGTERM},
        {"SIGHUP", {"--keytest"}, SIGHUP, SIGHUP},
        {"SIGINT", {"--keytest"}, SIGINT, SIGINT},
        {"SIGQUIT", {"--keytest"}, SIGQUIT, SIGQUIT},
        {"crash", {"--keytest", "--debug-crash"}, 0, SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(c.args);
        ASSERT_TRUE(s.entered()) << "Tessaro did not take the terminal:\n" << s.output();
        ::usleep(100'000);  // let a first frame go out
        if (c.send) ::kill(s.pid(), c.send);
        int status = s.wait_end();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.ended);
        s.expect_settings_as_before(c.what);
        s.expect_restore_bytes(c.what);
    }
}

TEST(TerminalRestore, CtrlZAndContinueGiveBackAndRetakeTheTerminal) {
    if (!binary_present()) GTEST_SKIP() << "no tessaro binary at " << TESSARO_BINARY;
    Session s({"--keytest"});
    ASSERT_TRUE(s.entered()) << s.output();
    ::usleep(100'000);
    s.send("\x1a");  // Ctrl-Z
    ASSERT_TRUE(s.wait_stopped());
    s.expect_settings_as_before("stopped");
    s.expect_restore_bytes("stopped");

    std::size_t mark = s.output().size();
    ::kill(s.pid(), SIGCONT);  // what the shell's fg does
    ASSERT_TRUE(s.pump_until([&] {
        return s.output().find("\x1b[?1049h", mark) != std::string::npos && s.raw_now();
    })) << "not taken back after SIGCONT";
    // and redrawn in full
    ASSERT_TRUE(
        s.pump_until([&] { return s.output().find("\x1b[2J", mark) != std::string::npos; }));

    ::kill(s.pid(), SIGTERM);
    s.wait_end();
    s.expect_settings_as_before("ended");
    s.expect_restore_bytes("ended");
}

TEST(TerminalRestore, NormalEndGivesTheTerminalBack) {
    if (!binary_present()) GTEST_SKIP() << "no tessaro binary at " << TESSARO_BINARY;
    Session s({"--keytest"});
    ASSERT_TRUE(s.entered()) << s.output();
    // Esc twice ends the key test; a pause after each so each is a lone Esc
    s.send("\x1b");
    ::usleep(150'000);
    s.read_available();
    s.send("\x1b");
    int status = s.wait_end();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << s.output();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    s.expect_settings_as_before("normal end");
    s.expect_restore_bytes("normal end");
}

}  // namespace
