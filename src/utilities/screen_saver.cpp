#include "utilities/screen_saver.h"

#include <string>

#include "pc/machine.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "ui/sounds.h"
#include "ui/toolkit.h"

namespace tessaro::utilities {

namespace {

// Takes one key as it comes, bound or not: the key only ends the blanking.
void wait_any_key(platform::Runtime& rt) {
    platform::Keyboard& keyboard = rt.keyboard();
    for (;;) {
        std::optional<int> code = keyboard.read_raw();
        if (code && *code != 0) return;
        rt.machine().idle();
    }
}

}  // namespace

bool SCRNSAV(ui::Toolkit& tk) {
    static bool running = false;
    if (running) return true;
    running = true;
    platform::Screen& screen = tk.runtime.screen();
    const std::string saved = screen.save();
    const int cursor_row = screen.row(), cursor_col = screen.col();
    try {
        ui::BSOUND(tk);
        const std::string last_colour = screen.colour_string();
        screen.set_colour_string("");
        screen.clear();
        wait_any_key(tk.runtime);
        screen.restore(saved);
        screen.set_colour_string(last_colour);
        screen.set_cursor(cursor_row, cursor_col);
        ui::BSOUND(tk);
    } catch (...) {
        running = false;
        throw;
    }
    running = false;
    return true;
}

}  // namespace tessaro::utilities
