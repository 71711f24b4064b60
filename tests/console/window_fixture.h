// The window back end on SDL's off-screen video driver over an emulated PC on a virtual clock,
// in a fresh directory: a test hands it steps taken at the waits of the system (gates that
// wait for what the screen shows), pushes window events as the host would send them, and
// reads the window's pixels. The blink clock is the test's own.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "console/window/screen_looks.h"
#include "console/window/window_console.h"
#include "pc/cp437.h"
#include "pc/machine.h"
#include "support/temp_dir.h"
#include "window_png.h"

namespace tessaro::window_testing {

// Thrown out of a wait when the steps are used up, or one waited too long.
struct StepsUsedUp {};

// Where the screenshots for people go (kept after the run).
inline std::filesystem::path screenshot_dir() {
    const char* dir = std::getenv("TESSARO_SCREENSHOT_DIR");
    std::filesystem::path p = dir && *dir ? dir : std::filesystem::path(TESSARO_BUILD_DIR) / "window-screenshots";
    std::filesystem::create_directories(p);
    return p;
}

class WindowTest : public ::testing::Test {
protected:
    using Gate = std::function<bool(pc::Machine&)>;

    explicit WindowTest(pc::AdapterType adapter = pc::AdapterType::VGA) {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        auto t = std::make_unique<pc::VirtualTime>(pc::from_civil(1989, 12, 19, 9, 5, 0));
        time_ = t.get();
        machine_ = std::make_unique<pc::Machine>(std::move(t), adapter, pc::DriveMap{{'C', "/"}});
        console::WindowOptions o;
        o.scale = 1;
        o.sound = false;
        o.on_wait = [this](pc::Machine& m) { take_step(m); };
        o.clock = [this] { return blink_clock_; };
        std::string error;
        console_ = console::make_window_console(*machine_, o, &error);
        if (!console_) throw std::runtime_error(error);
        machine_->attach(console_.get());
    }
    ~WindowTest() override {
        machine_->attach(nullptr);
        console_.reset();
        machine_.reset();
        std::error_code ec;
        std::filesystem::current_path(old_cwd_, ec);
    }

    // A step taken at the next wait.
    void step(std::function<void(pc::Machine&)> s) {
        steps_.push_back([s = std::move(s)](pc::Machine& m) {
            s(m);
            return true;
        });
    }
    // A step taken once it returns true (tried at each wait until then).
    void gate(Gate g) { steps_.push_back(std::move(g)); }
    // Ends the run at the next wait, as the power going off would.
    void power_off() {
        step([](pc::Machine&) { throw pc::PowerOff{0}; });
    }

    // One wait of the system: a tick passes, the next step is tried. A system that still
    // waits long after its steps are used up, or a gate never opened, ends the run.
    void take_step(pc::Machine& m) {
        time_->advance_ticks(1);
        if (++waits_ > 4000) throw StepsUsedUp{};
        if (steps_.empty()) return;
        // Taken off first: a step may end the run by throwing.
        Gate g = std::move(steps_.front());
        steps_.pop_front();
        if (!g(m)) {
            steps_.push_front(std::move(g));
            return;
        }
        waits_ = 0;
    }

    // --- what the host sends -----------------------------------------------------------------
    static void push_key(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static void push_text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    // A key pressed and let go, with the text it types (if any) in between.
    static void push_stroke(SDL_Scancode code, const char* text = nullptr, Uint16 mod = KMOD_NONE) {
        push_key(code, true, mod);
        if (text) push_text(text);
        push_key(code, false, mod);
    }

    // --- what the window shows ---------------------------------------------------------------
    std::string row_text(int row) const {
        std::string s;
        for (int c = 0; c < 80; ++c) s += static_cast<char>(machine_->video.char_at(row, c));
        return s;
    }
    std::string screen_text() const {
        std::string s;
        for (int r = 0; r < machine_->video.rows(); ++r) {
            for (int c = 0; c < 80; ++c) s += pc::cp437_utf8(machine_->video.char_at(r, c));
            s += "\n";
        }
        return s;
    }
    bool screen_has(int row, const std::string& text) const {
        return row < machine_->video.rows() && row_text(row).find(text) != std::string::npos;
    }

    // The pixels a cell must show at scale 1: its glyph's dots in fg on bg.
    static int cell_mismatches(const console::WindowConsole::Image& img,
                               const console::window::Layout& l, int row, int col,
                               const std::uint8_t* glyph, std::uint32_t fg, std::uint32_t bg) {
        int bad = 0;
        for (int line = 0; line < l.cell_height; ++line) {
            for (int dot = 0; dot < l.cell_width; ++dot) {
                const bool on = glyph && dot < 8 && (glyph[line] & (0x80 >> dot));
                const int x = l.left + col * l.cell_width + dot;
                const int y = l.top + row * l.cell_height + line;
                if (img.at(x, y) != (on ? fg : bg)) ++bad;
            }
        }
        return bad;
    }

    console::WindowConsole::Image shot(const std::string& png_name = {}) {
        console::WindowConsole::Image img = console_->screenshot(*machine_);
        if (!png_name.empty()) {
            const auto path = screenshot_dir() / (png_name + ".png");
            EXPECT_TRUE(test_support::write_png(path.string(), img.width, img.height, img.pixels))
                << path;
        }
        return img;
    }

    test_support::TempDir dir_{"tessaro-window"};
    std::filesystem::path old_cwd_;
    pc::VirtualTime* time_ = nullptr;
    std::unique_ptr<pc::Machine> machine_;
    std::unique_ptr<console::WindowConsole> console_;
    std::int64_t blink_clock_ = 0;  // both blink phases on
    std::deque<Gate> steps_;
    int waits_ = 0;
};

}  // namespace tessaro::window_testing
