// The palette editor seen at a real terminal: a changed palette register changes the colour
// the terminal is told to paint (true colour, or the nearest of 256 or of 16), at once while
// the editor runs, in the rebuilt main menu, and again after a new start through
// PALETTE.MEM. Tessaro runs on a pseudo-terminal; what it writes is read back into cells
// that remember the background each was painted with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/terminal/colors.h"
#include "support/temp_dir.h"

namespace {

namespace term = tessaro::console::terminal;
using Clock = std::chrono::steady_clock;

// The cells of a terminal: text and the background SGR each was written with. Understands
// what the renderer sends (text, CR LF, absolute and forward moves, erase display, SGR);
// other sequences are read and ignored.
class ColourScreen {
public:
    static constexpr int kRows = 25, kCols = 80;
    ColourScreen() { clear(); }

    void feed(const std::string& bytes) {
        for (char ch : bytes) step(static_cast<unsigned char>(ch));
    }
    std::string row(int r) const {
        std::string s;
        for (int c = 0; c < kCols; ++c) s += text_[index(r, c)];
        return s;
    }
    bool contains(const std::string& needle) const {
        for (int r = 0; r < kRows; ++r)
            if (row(r).find(needle) != std::string::npos) return true;
        return false;
    }
    // The background the cell was last painted with, as the SGR gave it ("48;2;0;0;170",
    // "48;5;19", "44"); empty for the terminal's default.
    const std::string& background(int r, int c) const { return background_[index(r, c)]; }

private:
    enum class State { Text, Escape, Csi, String, StringEscape };
    static std::size_t index(int r, int c) { return static_cast<std::size_t>(r * kCols + c); }
    void clear() {
        text_.assign(kRows * kCols, " ");
        background_.assign(kRows * kCols, bg_);
    }
    void step(unsigned char b) {
        switch (state_) {
            case State::Text:
                if (b == 0x1b) {
                    state_ = State::Escape;
                } else if (b == '\r') {
                    col_ = 0;
                } else if (b == '\n') {
                    row_ = std::min(row_ + 1, kRows - 1);
                } else if (b >= 0x20) {
                    glyph_ += static_cast<char>(b);
                    const auto lead = static_cast<unsigned char>(glyph_[0]);
                    const std::size_t want = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                    if (glyph_.size() >= want) put();
                }
                break;
            case State::Escape:
                params_.clear();
                state_ = b == '[' ? State::Csi
                         : (b == 'P' || b == ']' || b == '_') ? State::String
                                                              : State::Text;
                break;
            case State::Csi:
                if (b >= 0x40 && b <= 0x7e) {
                    csi(static_cast<char>(b));
                    state_ = State::Text;
                } else {
                    params_ += static_cast<char>(b);
                }
                break;
            case State::String:
                if (b == 0x1b) state_ = State::StringEscape;
                if (b == 0x07) state_ = State::Text;
                break;
            case State::StringEscape:
                state_ = b == '\\' ? State::Text : State::String;
                break;
        }
    }
    void put() {
        text_[index(row_, col_)] = glyph_;
        background_[index(row_, col_)] = bg_;
        if (col_ < kCols - 1) ++col_;
        glyph_.clear();
    }
    void csi(char final) {
        if (!params_.empty() && std::string("?<>=").find(params_[0]) != std::string::npos) return;
        std::vector<int> p;
        std::stringstream ss(params_);
        for (std::string part; std::getline(ss, part, ';');) p.push_back(part.empty() ? 0 : std::stoi(part));
        auto arg = [&](std::size_t i, int dflt) { return i < p.size() && p[i] > 0 ? p[i] : dflt; };
        switch (final) {
            case 'H':
                row_ = std::min(arg(0, 1), kRows) - 1;
                col_ = std::min(arg(1, 1), kCols) - 1;
                break;
            case 'C':
                col_ = std::min(col_ + arg(0, 1), kCols - 1);
                break;
            case 'J':
                if (arg(0, 0) == 2) clear();
                break;
            case 'm':
                sgr(p);
                break;
            default:
                break;
        }
    }
    void sgr(const std::vector<int>& p) {
        if (p.empty()) bg_.clear();
        for (std::size_t i = 0; i < p.size(); ++i) {
            const int n = p[i];
            if (n == 0 || n == 49) {
                bg_.clear();
            } else if ((n == 38 || n == 48) && i + 1 < p.size()) {
                const std::size_t count = p[i + 1] == 2 ? 5 : 3;
                std::string spec;
                for (std::size_t k = i; k < i + count && k < p.size(); ++k)
                    spec += (spec.empty() ? "" : ";") + std::to_string(p[k]);
                if (n == 48) bg_ = spec;
                i += count - 1;
            } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
                bg_ = std::to_string(n);
            }
        }
    }

    std::vector<std::string> text_, background_;
    std::string bg_;
    int row_ = 0, col_ = 0;
    State state_ = State::Text;
    std::string params_, glyph_;
};

// Tessaro started in `dir` on an 80 x 25 pseudo-terminal with the given terminal settings.
class Terminal {
public:
    Terminal(const std::string& dir, const std::string& term_name, const std::string& colorterm) {
        struct winsize ws {};
        ws.ws_row = ColourScreen::kRows;
        ws.ws_col = ColourScreen::kCols;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            ::dup2(slave_, 0);
            ::dup2(slave_, 1);
            ::dup2(slave_, 2);
            ::close(master_);
            ::close(slave_);
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            ::setenv("TERM", term_name.c_str(), 1);
            if (colorterm.empty())
                ::unsetenv("COLORTERM");
            else
                ::setenv("COLORTERM", colorterm.c_str(), 1);
            ::setenv("TESSARO_SOUND", "off", 1);
            ::execl(TESSARO_BINARY, TESSARO_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Terminal() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    bool open() const { return master_ >= 0 && pid_ > 0; }

    bool pump_until(const std::function<bool()>& done, int millis = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(millis);
        for (;;) {
            char buf[4096];
            for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0;) {
                const std::string chunk(buf, static_cast<std::size_t>(n));
                output_ += chunk;
                screen_.feed(chunk);
            }
            // Answer the device attributes query so that start-up does not wait for it.
            if (!answered_ && output_.find("\x1b[c") != std::string::npos) {
                answered_ = true;
                send("\x1b[?62;22c");
            }
            if (done()) return true;
            if (Clock::now() > end) return false;
            struct pollfd p = {master_, POLLIN, 0};
            ::poll(&p, 1, 20);
        }
    }
    bool shows(const std::string& text) {
        return pump_until([&] { return screen_.contains(text); });
    }
    void send(const std::string& s) {
        [[maybe_unused]] auto r = ::write(master_, s.data(), s.size());
    }
    // A key, then the quiet that lets a lone Esc be seen as Esc.
    void key(const std::string& s) {
        send(s);
        pump_until([] { return false; }, 120);
    }
    bool reach_menu() {
        if (!shows("Q U O R V I K")) return false;
        key(" ");
        key(" ");
        return shows("Your Company Main Menu") && shows("Option #:");
    }
    int quit() {
        key("\x1b");
        if (!shows("Are you sure you want to exit?")) return -1;
        key("");
        send("Y");
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            pump_until([] { return false; }, 20);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return status;
            }
        }
        return -1;
    }
    const ColourScreen& screen() const { return screen_; }

private:
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false, answered_ = false;
    std::string output_;
    ColourScreen screen_;
};

// The background SGR a terminal of `mode` gets for an RGB colour.
std::string background_for(term::ColorMode mode, term::Rgb c) {
    std::string s;
    term::append_color(s, mode, c, true);
    return s.substr(1);  // without the leading ';'
}

struct Mode {
    const char* name;
    const char* term_name;
    const char* colorterm;
    term::ColorMode mode;
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class PaletteAtTheTerminal : public ::testing::TestWithParam<Mode> {};

// Register 1 (the blue behind the menu's list) made EGA value 10: green with a third of blue,
// a colour no register holds by default.
TEST_P(PaletteAtTheTerminal, AChangedRegisterIsPaintedAtOnceInTheMenuAndAfterANewStart) {
    const Mode& m = GetParam();
    const std::string blue = background_for(m.mode, term::ega_to_rgb(0x01));
    const std::string changed = background_for(m.mode, term::ega_to_rgb(10));
    ASSERT_NE(blue, changed);
    tessaro::test_support::TempDir dir("tessaro-palette");
    // A blank cell inside the list window, drawn in the standard colour 6+/1.
    constexpr int kListRow = 10, kListCol = 40;
    {
        Terminal t(dir.string(), m.term_name, m.colorterm);
        if (::access(TESSARO_BINARY, X_OK) != 0 || !t.open()) GTEST_SKIP() << "no pseudo-terminal";
        ASSERT_TRUE(t.reach_menu()) << t.screen().row(0);
        EXPECT_EQ(t.screen().background(kListRow, kListCol), blue);

        t.key("\x1b[21~");  // F10
        ASSERT_TRUE(t.shows("1. Color Parameters"));
        t.key("1");
        ASSERT_TRUE(t.shows("Color Parameters"));
        ASSERT_TRUE(t.shows("F3=Palette"));
        t.key("\x1bOR");  // F3
        ASSERT_TRUE(t.shows("change Palette"));
        t.key("\r");  // register 0 as it is
        for (int i = 0; i < 9; ++i) t.key("\x1b[B");
        ASSERT_TRUE(t.shows("Current Color #: 10"));
        // The chart's row of background 1 (row 7) changes while the editor runs.
        EXPECT_TRUE(t.pump_until([&] { return t.screen().background(7, 8) == changed; }, 3000))
            << t.screen().background(7, 8);
        for (int i = 0; i < 7; ++i) t.key("\r");
        ASSERT_TRUE(t.shows("F1=Help  F3=Palette  ESC=Exit"));
        t.key("\x1b");  // out of the codes: the main menu rebuilds
        ASSERT_TRUE(t.shows("Option #:"));
        EXPECT_TRUE(t.pump_until([&] {
            return t.screen().background(kListRow, kListCol) == changed;
        }, 3000)) << t.screen().background(kListRow, kListCol);
        const int status = t.quit();
        ASSERT_TRUE(WIFEXITED(status)) << status;
    }
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "PALETTE.MEM"));
    Terminal again(dir.string(), m.term_name, m.colorterm);
    ASSERT_TRUE(again.reach_menu());
    EXPECT_TRUE(again.pump_until([&] {
        return again.screen().background(kListRow, kListCol) == changed;
    }, 3000)) << again.screen().background(kListRow, kListCol);
}

INSTANTIATE_TEST_SUITE_P(Colours, PaletteAtTheTerminal,
                         ::testing::Values(Mode{"TrueColour", "xterm-256color", "truecolor",
                                                term::ColorMode::TrueColor},
                                           Mode{"Cube256", "xterm-256color", "",
                                                term::ColorMode::Cube256},
                                           Mode{"Ansi16", "xterm", "", term::ColorMode::Ansi16}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
