// The terminal back end on a real pseudo-terminal: a forked process builds the emulated PC on
// it and reports what reaches the machine; this side plays the terminal.
#include "console/terminal/terminal_console.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "console/screen_model.h"
#include "console/terminal/terminfo.h"
#include "pc/machine.h"
#include "support/pty_program.h"

namespace tessaro::console {
namespace {

using test_support::PtyProgram;

// The machine side: reports every key word (with the shift state) and mouse change on
// `report`; F1 rings the bell, F2 runs `stty -g` as a child program, F10 ends.
// Before "ready" it reports how often it slept while the console was made ("slept N").
// Its screen is text on every row, so that a repaint is a frame big enough to go in
// synchronized output.
[[noreturn]] void run_machine(int report) {
    pc::Machine m(pc::make_host_time(), pc::AdapterType::VGA, pc::DriveMap{{'C', "/"}});
    std::string error;
    // Only the console's making counts: what came before (the machine, the program's own
    // pages read in under load) is no wait for the terminal. The terminal's description is
    // read once first, so that a page-in of the terminfo file under load does not count.
    if (const char* term = std::getenv("TERM")) terminal::read_terminfo(term);
    struct rusage before {}, after {};
    ::getrusage(RUSAGE_SELF, &before);
    auto con = make_terminal_console(m, &error);
    ::getrusage(RUSAGE_SELF, &after);
    if (!con) {
        dprintf(report, "error %s\n", error.c_str());
        ::_exit(2);
    }
    dprintf(report, "slept %ld\n", after.ru_nvcsw - before.ru_nvcsw);
    m.attach(con.get());
    m.mouse.reset();
    m.mouse.show();
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            m.video.put(r, c, static_cast<std::uint8_t>('A' + (r + c) % 26), 0x1F);
    dprintf(report, "ready\n");
    int row = -1, col = -1, buttons = -1;
    for (;;) {
        m.idle();
        if (m.mouse.row() != row || m.mouse.col() != col || m.mouse.buttons() != buttons) {
            row = m.mouse.row();
            col = m.mouse.col();
            buttons = m.mouse.buttons();
            dprintf(report, "mouse %d %d %d\n", row, col, buttons);
        }
        while (auto w = m.keyboard.read()) {
            dprintf(report, "key %04X %02X\n", *w, m.keyboard.shift_state());
            if (*w == 0x3B00) m.speaker.bell();
            if (*w == 0x3C00) {
                pc::ChildRequest rq;
                rq.command_line = "printf 'child<%s>' \"$(stty -g)\"";
                rq.host_directory = "/";
                pc::ChildResult r = m.run_child(rq);
                dprintf(report, "child %d\n", r.exit_status);
            }
            if (*w == 0x4400) {
                con->restore();
                ::_exit(0);
            }
        }
    }
}

// What `stty -g` prints for these settings, in its format.
std::string stty_g_of(const termios& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%x:%x:%x:%x", t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag);
    std::string s = buf;
    for (int i = 0; i < NCCS; ++i) {
        std::snprintf(buf, sizeof buf, ":%x", t.c_cc[i]);
        s += buf;
    }
    return s;
}

// The machine side on a pseudo-terminal of `rows` x `cols` whose device attributes answer is
// `answer` (empty: the terminal never answers); this side reads its reports.
class PtyMachine {
  public:
    explicit PtyMachine(std::string answer = "\x1b[?62;22c", int rows = 25, int cols = 80)
        : pty_(setup(std::move(answer), rows, cols)) {
        int p[2];
        if (::pipe(p) != 0) return;
        pty_.start([&] {
            ::close(p[0]);
            run_machine(p[1]);
        });
        ::close(p[1]);
        report_.fd = p[0];
        pty_.also_read(report_.fd, &reports_);
    }

    std::string stty_g() const { return stty_g_of(pty_.settings()); }

    bool wait_for(const std::function<bool()>& done, int millis = 5000) {
        return pty_.pump_until(done, millis);
    }
    bool reported(const std::string& line) {
        return wait_for([&] { return reports_.find(line + "\n") != std::string::npos; });
    }
    bool shown(const std::string& bytes, std::size_t from = 0) { return pty_.wrote(bytes, from); }
    void send(const std::string& s) { pty_.send(s); }
    void resize(int rows, int cols) { pty_.resize(rows, cols); }
    int end() {
        send("\x1b[21~");  // F10
        return pty_.wait_end();
    }

    const std::string& output() const { return pty_.output(); }
    const std::string& reports() const { return reports_; }
    std::string stty_before() const { return stty_g_of(pty_.settings_before()); }

  private:
    static PtyProgram::Setup setup(std::string answer, int rows, int cols) {
        PtyProgram::Setup s;
        s.rows = rows;
        s.cols = cols;
        s.answer = std::move(answer);
        s.environment = {{"TESSARO_SOUND", "on"}};
        return s;
    }
    // The read end of the report pipe, closed after the machine has been ended.
    struct Descriptor {
        int fd = -1;
        ~Descriptor() {
            if (fd >= 0) ::close(fd);
        }
    } report_;
    std::string reports_;
    PtyProgram pty_;
};

TEST(TerminalConsole, KeysAndMouseReachTheMachine) {
    PtyMachine t;
    ASSERT_TRUE(t.reported("ready")) << t.reports();
    t.send("a");
    EXPECT_TRUE(t.reported("key 1E61 20"));
    t.send("\x1b[1;2A");  // Shift-Up: the keypad 8 word with left Shift held
    EXPECT_TRUE(t.reported("key 4838 22"));
    t.send("\x03");  // Ctrl-C is a key, not an interrupt
    EXPECT_TRUE(t.reported("key 2E03 24"));
    t.send("\x1b");
    EXPECT_TRUE(t.reported("key 011B 20")) << "a lone Esc arrives after its timeout";
    t.send("\x1b[24~");  // F12: Scroll Lock toggles
    EXPECT_TRUE(t.reported("key 8600 30"));
    t.send("\x1b[<0;5;3M");
    EXPECT_TRUE(t.reported("mouse 2 4 1"));
    t.send("\x1b[<32;300;3M\x1b[<0;300;3m");  // dragged off the screen: held at the edge
    EXPECT_TRUE(t.reported("mouse 2 79 0")) << t.reports();
    int status = t.end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(t.stty_g(), t.stty_before());
}

TEST(TerminalConsole, AChildGetsTheTerminalInItsNormalState) {
    PtyMachine t;
    ASSERT_TRUE(t.reported("ready"));
    std::size_t mark = t.output().size();
    t.send("\x1bOQ");  // F2
    ASSERT_TRUE(t.reported("child 0")) << t.reports();
    ASSERT_TRUE(t.shown("\x1b[2J", mark));
    std::string seg = t.output().substr(mark);
    std::size_t left = seg.find("\x1b[?1049l"), ran = seg.find("child<"),
                back = seg.find("\x1b[?1049h");
    ASSERT_NE(ran, std::string::npos) << seg;
    EXPECT_LT(left, ran);
    EXPECT_LT(ran, back);
    // focus reports go off for the child and on again after it
    EXPECT_LT(seg.find("\x1b[?1004l"), ran);
    EXPECT_NE(seg.find("\x1b[?1004h", ran), std::string::npos);
    EXPECT_NE(seg.find("\x1b[2J", back), std::string::npos) << "redrawn in full afterwards";
    // the settings the child saw (its `stty -g`) are those from before Tessaro started
    std::string child_g = seg.substr(ran + 6, seg.find('>', ran) - ran - 6);
    EXPECT_EQ(child_g, t.stty_before());
    EXPECT_NE(t.stty_g(), t.stty_before()) << "raw again after the child";
    int status = t.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(t.stty_g(), t.stty_before());
}

TEST(TerminalConsole, BellResizeAndSmallTerminal) {
    PtyMachine t;
    ASSERT_TRUE(t.reported("ready"));
    std::size_t mark = t.output().size();
    t.send("\x1bOP");  // F1 rings
    ASSERT_TRUE(t.reported("key 3B00 20"));
    EXPECT_TRUE(t.shown("\a", mark));
    mark = t.output().size();
    t.resize(20, 60);
    EXPECT_TRUE(t.shown("Terminal is 60x20; Tessaro needs 80x25", mark));
    mark = t.output().size();
    t.resize(30, 100);
    ASSERT_TRUE(t.shown("\x1b[2J", mark));
    EXPECT_TRUE(t.shown("ABCDEFGHIJKLMNOPQRSTUVWXYZ", mark));
    int status = t.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TerminalConsole, KittyAndSynchronizedOutputWhenTheTerminalAnswers) {
    PtyMachine t("\x1b[?2026;2$y\x1b[?0u\x1bP1+r524742\x1b\\\x1b[?62;22c");
    ASSERT_TRUE(t.reported("ready"));
    EXPECT_TRUE(t.shown("\x1b[>31u"));
    EXPECT_TRUE(t.shown("\x1b[?2026h"));
    EXPECT_TRUE(t.shown("38;2;"));  // 24-bit colour from the capability answer
    t.send("\x1b[57441;2u");        // left Shift down
    t.send("\x1b[1;2A");            // Up with Shift
    EXPECT_TRUE(t.reported("key 4838 02")) << t.reports();  // Num Lock off: kitty says so
    t.send("\x1b[57441;1:3u\x1b[97;65u");                   // Shift up; 'a' with Caps Lock on
    EXPECT_TRUE(t.reported("key 1E41 40")) << t.reports();
    int status = t.end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string& out = t.output();
    std::size_t pop = out.rfind("\x1b[<u"), leave = out.rfind("\x1b[?1049l");
    ASSERT_NE(pop, std::string::npos);
    EXPECT_LT(pop, leave) << "the kitty flags are popped on the alternate screen";
    EXPECT_EQ(t.stty_g(), t.stty_before());
}

// The machine's mouse driver is reset and shown at start: its pointer would sit at row 12,
// column 40. The terminal has reported no mouse yet, so no block may be drawn there; once
// the mouse is used the pointer is drawn where it is, and not while the window is without
// the focus.
TEST(TerminalConsole, ThePointerWaitsForTheMouseAndHidesWithoutTheFocus) {
    PtyMachine t;
    ASSERT_TRUE(t.reported("ready"));
    auto drawn_at = [&](int row, int col) {
        testing::ScreenModel screen(25, 80);
        screen.feed(t.output());
        return screen.background(row, col) != screen.background(row, col + 1);
    };
    ASSERT_TRUE(t.shown("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    t.send("a");
    ASSERT_TRUE(t.reported("key 1E61 20"));  // a frame has gone out since
    EXPECT_FALSE(drawn_at(12, 40)) << "a block where no mouse has been";
    t.send("\x1b[<35;6;6M");  // the pointer moved to row 5, column 5
    ASSERT_TRUE(t.reported("mouse 5 5 0"));
    EXPECT_TRUE(t.wait_for([&] { return drawn_at(5, 5); })) << "drawn once the mouse is used";
    t.send("\x1b[O");  // focus out
    EXPECT_TRUE(t.wait_for([&] { return !drawn_at(5, 5); })) << "hidden without the focus";
    t.send("\x1b[I");
    EXPECT_TRUE(t.wait_for([&] { return drawn_at(5, 5); })) << "back with the focus";
    EXPECT_FALSE(drawn_at(12, 40));
    int status = t.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Keys typed faster than the system takes them (a paste the terminal does not bracket, a fast
// link, a tool that types) wait for the BIOS buffer and arrive whole, as a bracketed paste
// does; a character no PC key types is refused with the bell.
TEST(TerminalConsole, ABurstOfKeysArrivesWholeAndAnUntypableCharacterBeeps) {
    PtyMachine t;
    ASSERT_TRUE(t.reported("ready"));
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t p = t.reports().find(what); p != std::string::npos;
             p = t.reports().find(what, p + 1))
            ++n;
        return n;
    };
    t.send(std::string(40, 'a'));  // one read: more than the buffer holds
    EXPECT_TRUE(t.wait_for([&] { return count("key 1E61") == 40; })) << t.reports();
    t.send("\x1b[200~" + std::string(40, 'b') + "\x1b[201~");
    EXPECT_TRUE(t.wait_for([&] { return count("key 3062") == 40; })) << t.reports();
    EXPECT_EQ(t.output().find('\a'), std::string::npos) << "nothing was refused";
    const std::size_t mark = t.output().size();
    t.send("x\xE2\x82\xACy");  // x, the euro sign, y
    ASSERT_TRUE(t.wait_for([&] { return t.output().find('\a', mark) != std::string::npos; }))
        << "the euro sign beeps";
    EXPECT_TRUE(t.reported("key 2D78 20"));
    EXPECT_TRUE(t.reported("key 1579 20"));
    int status = t.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Nothing waits for the terminal's answers to the start-up queries: the console is made
// without sleeping once, even on a terminal that never answers, and the first frame follows.
TEST(TerminalConsole, StartUpDoesNotWaitForTheTerminalsAnswers) {
    PtyMachine t("");
    ASSERT_TRUE(t.reported("ready")) << t.reports();
    EXPECT_TRUE(t.reported("slept 0")) << t.reports();
    EXPECT_TRUE(t.shown("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    t.send("a");
    EXPECT_TRUE(t.reported("key 1E61 20"));
    int status = t.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Answers that come after the first frame are still taken: the kitty flags are pushed, and
// 24-bit colour repaints the screen in it.
TEST(TerminalConsole, AnswersAfterTheFirstFrameAreTaken) {
    PtyMachine t("");
    ASSERT_TRUE(t.reported("ready"));
    ASSERT_TRUE(t.shown("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    EXPECT_EQ(t.output().find("38;2;"), std::string::npos) << "256 colours at first";
    const std::size_t mark = t.output().size();
    t.send("\x1b[?0u\x1bP1+r524742\x1b\\\x1b[?62;22c");
    EXPECT_TRUE(t.shown("\x1b[>31u", mark));
    EXPECT_TRUE(t.shown("38;2;", mark));
    EXPECT_TRUE(t.shown("ABCDEFGHIJKLMNOPQRSTUVWXYZ", mark)) << "the screen drawn again";
    t.send("\x1b[97;1u");  // a kitty report: 'a'
    EXPECT_TRUE(t.reported("key 1E61 00")) << t.reports();
    int status = t.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace tessaro::console
