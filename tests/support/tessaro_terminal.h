// Tessaro (the binary under test) on a pseudo-terminal, seen as a person at the terminal sees
// it: what it writes is read back into a screen model, keys are typed with the pause a person
// leaves after each, and the usual way in (title screen to the main menu) and out (Esc, Yes)
// are one call each. Its sound is off unless the Setup says otherwise.
#pragma once

#include <string>
#include <string_view>

#include "console/screen_model.h"
#include "support/pty_program.h"

namespace tessaro::test_support {

class TessaroTerminal : public PtyProgram {
public:
    // Opens the terminal of `setup` and, when `start_now`, starts Tessaro on it.
    explicit TessaroTerminal(Setup setup, bool start_now = true)
        : PtyProgram(with_sound_off(setup)), screen_(setup.rows, setup.cols) {
        on_output([this](std::string_view chunk) { screen_.feed(std::string(chunk)); });
        if (start_now) start();
    }
    bool start() { return PtyProgram::start(TESSARO_BINARY); }

    const testing::ScreenModel& screen() const { return screen_; }

    bool shows(const std::string& text, int millis = 5000) {
        return pump_until([&] { return screen_.contains(text); }, millis);
    }
    // Sends a key, then lets Tessaro see it alone (a lone Esc needs the quiet after it).
    void key(const std::string& s) {
        if (!s.empty()) send(s);
        pump_for(150);
    }
    // A new window size, for the terminal and the screen model alike.
    void resize(int rows, int cols) {
        PtyProgram::resize(rows, cols);
        screen_.resize(rows, cols);
    }

    // From the title screen (any key) to the main menu with its list drawn.
    bool reach_menu() {
        if (!shows("Q U O R V I K")) return false;
        key(" ");
        key(" ");
        return shows("Your Company Main Menu") && shows("Option #:");
    }
    // Esc, Yes: the normal end. Returns the wait status (-1: no exit question, or no end).
    int quit() {
        key("\x1b");
        if (!shows("Are you sure you want to exit?") || !shows(" No  ")) return -1;
        // the query takes and drops a key pending while it draws itself: answer once it waits
        key("");
        send("Y");
        return wait_end();
    }

private:
    static Setup with_sound_off(Setup setup) {
        setup.environment.insert(setup.environment.begin(), {"TESSARO_SOUND", "off"});
        return setup;
    }
    testing::ScreenModel screen_;
};

}  // namespace tessaro::test_support
