// The terminal is given back as it was, whatever way Tessaro ends: run `tessaro --keytest` on
// a pseudo-terminal (an xterm-256color), end it by a signal, a crash, a stop and continue, or
// its own Esc, and compare the terminal settings with those from before (what `stty -a`
// shows), and the window title with the one before.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "console/terminal/terminfo.h"
#include "support/pty_program.h"

namespace {

using tessaro::test_support::PtyProgram;

bool binary_present() { return ::access(TESSARO_BINARY, X_OK) == 0; }

// `tessaro` with `args` on an 80 x 25 terminal; a crash leaves no core file behind.
class Session : public PtyProgram {
  public:
    explicit Session(const std::vector<std::string>& args) : PtyProgram(setup()) {
        start(TESSARO_BINARY, args);
    }

    // Tessaro took the terminal: it entered the alternate screen, answered the queries and set
    // raw mode — or has already given the terminal back (a run that crashes after its first
    // frame can be over before a loaded machine lets us look at the mode).
    bool entered() {
        return pump_until([&] {
            const std::size_t in = output().find("\x1b[?1049h");
            if (in == std::string::npos || !answered()) return false;
            return raw() || output().find("\x1b[?1049l", in) != std::string::npos;
        });
    }

    void expect_settings_as_before(const char* when) const {
        EXPECT_EQ(settings_changes(), "") << when;
    }
    // What came after the last time the terminal was taken gives it back.
    void expect_restore_bytes(const char* when) const {
        std::size_t taken = output().rfind("\x1b[?1049h");
        ASSERT_NE(taken, std::string::npos) << when;
        std::string after = output().substr(taken);
        for (const char* s : {"\x1b[?1049l", "\x1b[?25h", "\x1b[?1000l", "\x1b[?1002l",
                              "\x1b[?1003l", "\x1b[?1004l", "\x1b[?1006l", "\x1b[?2004l",
                              "\x1b[0m"}) {
            EXPECT_NE(after.find(s), std::string::npos) << when << ": missing " << (s + 1);
        }
        // leaving the alternate screen, as the terminal's description says to, comes last:
        // the mode resets act on it
        const auto xterm = tessaro::console::terminal::read_terminfo("xterm-256color");
        ASSERT_TRUE(xterm) << "no xterm-256color in the terminfo database";
        const std::string rmcup = xterm->string("rmcup");
        ASSERT_NE(rmcup.find("\x1b[?1049l"), std::string::npos);
        EXPECT_EQ(after.rfind(rmcup), after.size() - rmcup.size()) << when;
        // Tessaro's window title, set after the title before was pushed (xterm's smcup does
        // that), is taken off again: the last push and pop are a pair around it.
        const std::size_t title = after.find("\x1b]2;Tessaro\x1b\\");
        EXPECT_NE(title, std::string::npos) << when;
        EXPECT_LT(after.find("\x1b[22;"), title) << when;
        EXPECT_GT(after.rfind("\x1b[23;"), title) << when;
    }

  private:
    static Setup setup() {
        Setup s;
        s.core_dump = false;
        return s;
    }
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
        return s.output().find("\x1b[?1049h", mark) != std::string::npos && s.raw();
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
