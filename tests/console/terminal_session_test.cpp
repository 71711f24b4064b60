// Whole sessions of Tessaro on a pseudo-terminal, seen as a person at the terminal sees them:
// the first start in an empty directory, moving and resizing the list window with the keys
// and the mouse (and finding it there at the next start), running entries that print, that
// are killed by a signal and that look at the terminal settings, and a terminal smaller
// than the screen. A small screen model reads what Tessaro writes back into rows of text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/tessaro_terminal.h"
#include "console/screen_model.h"

namespace {

using tessaro::testing::ScreenModel;
namespace fs = std::filesystem;

constexpr const char* kHeading = "Your Company Main Menu";

// A directory of its own for the data files, removed afterwards.
using tessaro::test_support::TempDir;

// What `stty -a` prints for the terminal behind `fd`.
std::string stty_of(int fd) {
    int out[2];
    if (::pipe(out) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fd, 0);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execlp("stty", "stty", "-a", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string s;
    char buf[1024];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    return s;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Tessaro started in `dir` on a fresh 80 x 25 pseudo-terminal, its entries run by /bin/sh.
class Session : public tessaro::test_support::TessaroTerminal {
  public:
    // `environment`: set (a value) or unset (none) after the usual ones.
    explicit Session(const std::string& dir,
                     const std::vector<std::pair<std::string, std::optional<std::string>>>&
                         environment = {})
        : TessaroTerminal(setup(dir, environment), false) {
        stty_before_ = stty_of(terminal());
        start();
    }

    void expect_settings_as_before(const char* when) const {
        EXPECT_EQ(settings_changes(), "") << when;
    }
    const std::string& stty_before() const { return stty_before_; }

  private:
    static Setup setup(const std::string& dir,
                       const std::vector<std::pair<std::string, std::optional<std::string>>>&
                           environment) {
        Setup s;
        s.directory = dir;
        s.environment = {{"COMSPEC", std::nullopt}, {"SHELL", "/bin/sh"}};
        s.environment.insert(s.environment.end(), environment.begin(), environment.end());
        return s;
    }
    std::string stty_before_;
};

// Where the list window's frame is: its top, left and right from the top corners, its
// bottom from the bottom-left corner.
struct Frame {
    int top = -1, left = -1, right = -1, bottom = -1;
    bool operator==(const Frame&) const = default;
};
Frame frame_of(const ScreenModel& s) {
    Frame f;
    if (!s.find("╒", f.top, f.left)) return {};
    int r, c;
    s.find("╕", r, f.right);
    s.find("╘", f.bottom, c);
    return f;
}

std::string mouse(int button, int row, int col, bool release = false) {
    // SGR report, 1-based
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(col + 1) + ";" +
           std::to_string(row + 1) + (release ? "m" : "M");
}

// Writes PATH and PROGRAM of one program-list record in place (CP437 text, blank-padded).
void set_entry(const std::string& table, int record, const std::string& path,
               const std::string& program) {
    std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char head[12];
    f.read(reinterpret_cast<char*>(head), sizeof head);
    long header = head[8] | (head[9] << 8);
    long length = head[10] | (head[11] << 8);
    auto field = [&](long offset, std::size_t width, const std::string& text) {
        std::string padded = text;
        padded.resize(width, ' ');
        f.seekp(header + record * length + offset);
        f.write(padded.data(), static_cast<std::streamsize>(width));
    };
    field(1 + 50, 40, path);      // PATH follows the deletion flag and NAME
    field(1 + 50 + 40, 20, program);
}

#define SKIP_WITHOUT_PTY(s)                                                                 \
    do {                                                                                    \
        if (::access(TESSARO_BINARY, X_OK) != 0) GTEST_SKIP() << "no " << TESSARO_BINARY;  \
        if (!(s).open()) GTEST_SKIP() << "no pseudo-terminal";                              \
    } while (0)

TEST(TerminalSession, FirstStartShowsCreationTitleAndMenuThenEndsCleanly) {
    TempDir dir;
    Session s(dir.string());
    SKIP_WITHOUT_PTY(s);
    ASSERT_TRUE(s.shows("Creating Data Files.....")) << s.screen().text();
    ASSERT_TRUE(s.reach_menu()) << s.screen().text();
    for (const char* text : {"Quorvik Version 4.0", "BASIC", "Disk Size: ", "Space Used: ",
                             "Space Available: ", "December", "Enter=Run"}) {
        EXPECT_TRUE(s.shows(text, 1000)) << text << "\n" << s.screen().text();
    }
    // the clock: "h:mm am" or "h:mm pm" near the start of the indicator row
    std::string clock = s.screen().row(23).substr(0, 9);
    EXPECT_TRUE(clock.find(" am") != std::string::npos || clock.find(" pm") != std::string::npos)
        << clock;
    int status = s.quit();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << s.screen().text();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    s.expect_settings_as_before("after Esc, Yes");
    EXPECT_TRUE(fs::exists(dir.string() + "/ZEL01.DBF"));
    EXPECT_TRUE(fs::exists(dir.string() + "/LOCATION.MEM"));
}

TEST(TerminalSession, WindowMovedAndResizedIsWhereItWasLeftAtTheNextStart) {
    TempDir dir;
    Frame left_at;
    {
        Session s(dir.string());
        SKIP_WITHOUT_PTY(s);
        ASSERT_TRUE(s.reach_menu()) << s.screen().text();
        Frame start = frame_of(s.screen());
        ASSERT_GE(start.top, 2) << s.screen().text();

        // Scroll Lock (F12) and the arrow keys: two columns left, one row up
        s.key("\x1b[24~");
        s.key("\x1b[D");
        s.key("\x1b[D");
        s.key("\x1b[A");
        s.key("\x1b[24~");
        Frame keys{start.top - 1, start.left - 2, start.right - 2, start.bottom - 1};
        ASSERT_TRUE(s.pump_until([&] { return frame_of(s.screen()) == keys; }))
            << s.screen().text();

        // Right button held inside the window, dragged three columns to the right. The
        // window takes one step per look at the motion counters, so each step is awaited
        // before the hand moves on.
        int row = keys.top + 3, col = keys.left + 10;
        s.key(mouse(2, row, col));
        for (int i = 1; i <= 3; ++i) {
            s.send(mouse(34, row, col + i));
            Frame step{keys.top, keys.left + i, keys.right + i, keys.bottom};
            ASSERT_TRUE(s.pump_until([&] { return frame_of(s.screen()) == step; }))
                << "drag step " << i << "\n" << s.screen().text();
        }
        s.key(mouse(2, row, col + 3, true));
        Frame dragged{keys.top, keys.left + 3, keys.right + 3, keys.bottom};

        // right button on the right border, dragged two columns out: a wider window
        s.key(mouse(2, row, dragged.right));
        for (int i = 1; i <= 2; ++i) {
            s.send(mouse(34, row, dragged.right + i));
            Frame step{dragged.top, dragged.left, dragged.right + i, dragged.bottom};
            ASSERT_TRUE(s.pump_until([&] { return frame_of(s.screen()) == step; }))
                << "widening step " << i << "\n" << s.screen().text();
        }
        s.key(mouse(2, row, dragged.right + 2, true));
        Frame wider{dragged.top, dragged.left, dragged.right + 2, dragged.bottom};
        ASSERT_TRUE(s.pump_until([&] { return frame_of(s.screen()) == wider; }))
            << s.screen().text();

        // right button on the bottom border, dragged one row up: a lower window
        col = wider.left + 10;
        s.key(mouse(2, wider.bottom, col));
        s.send(mouse(34, wider.bottom - 1, col));
        left_at = {wider.top, wider.left, wider.right, wider.bottom - 1};
        ASSERT_TRUE(s.pump_until([&] { return frame_of(s.screen()) == left_at; }))
            << s.screen().text();
        s.key(mouse(2, wider.bottom - 1, col, true));
        int status = s.quit();
        ASSERT_TRUE(WIFEXITED(status)) << status;
    }
    Session again(dir.string());
    ASSERT_TRUE(again.reach_menu()) << again.screen().text();
    EXPECT_TRUE(again.pump_until([&] { return frame_of(again.screen()) == left_at; }))
        << again.screen().text();
    again.quit();
}

TEST(TerminalSession, EntriesRunOnTheTerminalAndTessaroComesBackRedrawn) {
    TempDir dir;
    {
        Session first(dir.string());  // makes the data files
        SKIP_WITHOUT_PTY(first);
        ASSERT_TRUE(first.reach_menu());
        first.quit();
    }
    // entry 1 saves the child's view of the terminal settings, then dies by a signal;
    // entry 2 prints a line
    set_entry(dir.string() + "/ZEL01.DBF", 0, dir.string(), "stty -a>c;kill -9 $$");
    set_entry(dir.string() + "/ZEL01.DBF", 1, dir.string(), "echo child-out-seen");

    Session s(dir.string());
    ASSERT_TRUE(s.reach_menu()) << s.screen().text();
    std::size_t mark = s.output().size();
    s.key("\r");
    // the terminal was handed over (normal screen), the loading message painted there first
    ASSERT_TRUE(s.wrote("\x1b[?1049l", mark)) << "the terminal was not handed over";
    std::size_t given = s.output().find("\x1b[?1049l", mark);
    ASSERT_TRUE(s.wrote("Loading Program Please Wait.....", given));
    // how the program ended stays under its output until a key; then the terminal is taken
    // back (alternate screen, raw)
    ASSERT_TRUE(s.wrote("The program ended: killed by signal 9", given)) << s.output().substr(given);
    EXPECT_EQ(s.output().find("\x1b[?1049h", given), std::string::npos)
        << "taken back before the notice was answered";
    s.key("x");
    ASSERT_TRUE(s.wrote("\x1b[?1049h", given)) << "not taken back after a killed child";
    ASSERT_TRUE(s.pump_until([&] { return s.raw() && s.screen().contains(kHeading); }));
    EXPECT_EQ(read_text(dir.string() + "/c"), s.stty_before())
        << "the child did not get the terminal as it was before Tessaro";

    s.key("\x1b[B");  // Down to entry 2
    mark = s.output().size();
    s.key("\r");
    ASSERT_TRUE(s.wrote("\x1b[?1049h", s.output().find("\x1b[?1049l", mark)))
        << s.output().substr(mark);
    std::size_t left = s.output().find("\x1b[?1049l", mark);
    std::size_t back = s.output().find("\x1b[?1049h", left);
    EXPECT_NE(s.output().substr(left, back - left).find("child-out-seen"), std::string::npos)
        << "the child's output did not reach the terminal";
    ASSERT_TRUE(s.pump_until([&] { return s.raw() && s.screen().contains(kHeading); }));
    EXPECT_EQ(s.output().substr(left, back - left).find("The program ended"), std::string::npos)
        << "a program that ended with status 0 is not reported";

    // Ctrl-O shows the normal screen (what the program left) until a key.
    mark = s.output().size();
    s.key("\x0f");
    ASSERT_TRUE(s.wrote("\x1b[?1049l", mark)) << "Ctrl-O did not show the program's screen";
    left = s.output().find("\x1b[?1049l", mark);
    EXPECT_EQ(s.output().find("\x1b[?1049h", left), std::string::npos);
    s.key("x");
    ASSERT_TRUE(s.wrote("\x1b[?1049h", left));
    ASSERT_TRUE(s.pump_until([&] { return s.raw() && s.screen().contains(kHeading); }));

    int status = s.quit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    s.expect_settings_as_before("after the children and Esc, Yes");
}

// On the Linux console (TERM=linux, as its terminfo entry describes it) nothing of xterm's
// goes on the wire: no questions, no alternate screen, no SGR mouse, paste or focus modes, no
// title, no cursor shapes, no 256 or 24-bit colour. The menu is drawn in the console's 8
// colours, the mouse asked for in its own encoding, and the shell gets a clear screen back.
TEST(TerminalSession, TheLinuxConsoleIsSentNothingOfXterms) {
    TempDir dir;
    Session s(dir.string(), {{"TERM", "linux"}});
    SKIP_WITHOUT_PTY(s);
    ASSERT_TRUE(s.reach_menu()) << s.screen().text();
    const int status = s.quit();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << s.screen().text();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    s.expect_settings_as_before("after Esc, Yes");
    const std::string& out = s.output();
    struct Sent {
        const char* what;
        const char* bytes;
    };
    const Sent never[] = {
        {"device attributes question", "\x1b[c"},
        {"kitty keyboard question", "\x1b[?u"},
        {"capability question", "\x1bP"},
        {"mode question", "\x1b[?2026$p"},
        {"synchronized output", "\x1b[?2026"},
        {"alternate screen", "\x1b[?1049"},
        {"SGR mouse", "\x1b[?1006"},
        {"motion tracking", "\x1b[?1003"},
        {"focus reports", "\x1b[?1004"},
        {"bracketed paste", "\x1b[?2004"},
        {"a window title", "\x1b]"},
        {"title push", "\x1b[22;0t"},
        {"title push", "\x1b[22;0;0t"},
        {"block cursor shape", "\x1b[1 q"},
        {"underline cursor shape", "\x1b[3 q"},
        {"256 or 24-bit text colour", "38;"},
        {"256 or 24-bit background", "48;"},
    };
    for (const Sent& n : never) EXPECT_EQ(out.find(n.bytes), std::string::npos) << n.what;
    EXPECT_FALSE(s.answered());
    EXPECT_NE(out.find("\x1b[?1000h"), std::string::npos) << "the console's mouse";
    EXPECT_NE(out.find(";44m"), std::string::npos) << "the menu's blue in 8 colours";
    const std::string clear = "\x1b[H\x1b[J";
    EXPECT_EQ(out.rfind(clear), out.size() - clear.size()) << "a clear screen at the end";
}

TEST(TerminalSession, SmallTerminalShowsWhatFitsAndSaysSoUntilItGrowsBack) {
    TempDir dir;
    Session s(dir.string());
    SKIP_WITHOUT_PTY(s);
    ASSERT_TRUE(s.reach_menu()) << s.screen().text();
    s.resize(20, 60);
    ASSERT_TRUE(s.shows("Terminal is 60x20; Tessaro needs 80x25")) << s.screen().text();
    EXPECT_TRUE(s.shows(kHeading, 1000)) << s.screen().text();
    EXPECT_TRUE(s.shows("F1=Help", 1000)) << s.screen().text();
    s.resize(25, 80);
    ASSERT_TRUE(s.shows("Disk Size: ")) << s.screen().text();
    EXPECT_TRUE(s.shows("ESC=Exit", 1000)) << s.screen().text();
    EXPECT_FALSE(s.screen().contains("Tessaro needs")) << s.screen().text();
    s.quit();
}

}  // namespace

// Keys typed while a program runs and does not read them are not the menu's afterwards.
TEST(TerminalSession, KeysTypedWhileAProgramRunsAreDropped) {
    TempDir dir;
    {
        Session first(dir.string());
        SKIP_WITHOUT_PTY(first);
        ASSERT_TRUE(first.reach_menu());
        first.quit();
    }
    set_entry(dir.string() + "/ZEL01.DBF", 0, dir.string(), "touch started; sleep 1");
    Session s(dir.string());
    ASSERT_TRUE(s.reach_menu()) << s.screen().text();
    std::size_t mark = s.output().size();
    s.key("\r");
    ASSERT_TRUE(s.pump_until([&] { return std::filesystem::exists(dir.path() / "started"); }));
    s.send("\x1b[B\x1b[B");  // two Downs for the menu, typed too early
    ASSERT_TRUE(s.wrote("\x1b[?1049h", mark));
    ASSERT_TRUE(s.pump_until([&] { return s.raw() && s.screen().contains(kHeading); }));
    s.key("");
    EXPECT_TRUE(s.screen().contains("Option #:    1")) << s.screen().text();
    ASSERT_TRUE(WIFEXITED(s.quit()));
}

// Forty characters in one write (a paste the terminal does not bracket, a fast link, a tool
// that types) reach the field whole, though the BIOS buffer holds fifteen keys; saved, the
// entry has the whole description.
TEST(TerminalSession, ABurstOfTypedKeysReachesAFieldWhole) {
    TempDir dir;
    Session s(dir.string());
    SKIP_WITHOUT_PTY(s);
    ASSERT_TRUE(s.reach_menu()) << s.screen().text();
    s.key("\x1b[19~");  // F8
    ASSERT_TRUE(s.shows("F6=Add")) << s.screen().text();
    s.key("\x1b[17~");  // F6
    ASSERT_TRUE(s.shows("Program Add")) << s.screen().text();
    const std::string text = "Pasted description with forty characters";
    s.send(text);
    EXPECT_TRUE(s.shows("Description:   " + text)) << s.screen().text();
    s.send("\r\r\r\r\r");  // through the other fields: the entry is stored
    EXPECT_TRUE(s.shows("Option #:    3")) << s.screen().text();
    EXPECT_TRUE(s.screen().contains(text)) << s.screen().text();
    s.key("\x1b");
    ASSERT_TRUE(s.shows(kHeading)) << s.screen().text();
    ASSERT_TRUE(WIFEXITED(s.quit())) << s.screen().text();
    EXPECT_NE(read_text(dir.string() + "/ZEL01.DBF").find(text), std::string::npos);
}

// Told to end while a program has the terminal, Tessaro ends the program first (one that
// ignores the signal after a moment), then puts the terminal back and ends.
TEST(TerminalSession, EndingWhileAProgramRunsEndsTheProgramToo) {
    struct Case {
        const char* program;
        int signal;
    };
    const Case cases[] = {{"echo $$ >p; exec sleep 30", SIGTERM},
                          {"trap '' TERM HUP; echo $$ >p; sleep 30", SIGTERM},
                          {"echo $$ >p; exec sleep 30", SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir dir;
        {
            Session first(dir.string());
            SKIP_WITHOUT_PTY(first);
            ASSERT_TRUE(first.reach_menu());
            first.quit();
        }
        std::ofstream(dir.path() / "e.sh") << c.program << "\n";
        set_entry(dir.string() + "/ZEL01.DBF", 0, dir.string(), "sh e.sh");
        Session s(dir.string());
        ASSERT_TRUE(s.reach_menu()) << s.screen().text();
        s.key("\r");
        const std::string pid_file = dir.string() + "/p";
        ASSERT_TRUE(s.pump_until([&] { return !read_text(pid_file).empty(); }));
        s.key("");
        const pid_t program = static_cast<pid_t>(std::stol(read_text(pid_file)));
        s.signal(c.signal);
        const int status = s.wait_end();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        // Nothing of the program runs on (a zombie waiting for the system to collect it at most).
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
            std::string line;
            gone = !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
            if (!gone) ::usleep(10'000);
        }
        EXPECT_TRUE(gone) << "the program was left running";
        s.expect_settings_as_before("after the end");
    }
}

