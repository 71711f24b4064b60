#include "utilities/screen_saver.h"

#include <string>

#include "extlib/status_line.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/runtime/runtime.h"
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
    // The flag drops however the wait ends (a re-boot or the power going off included).
    struct Running {
        Running() { running = true; }
        ~Running() { running = false; }
    } guard;
    platform::Screen& screen = tk.runtime.screen();
    const int cursor_row = screen.row(), cursor_col = screen.col();
    {
        platform::ScopedScreen saved(screen);
        extlib::ScopedWholeDisplay blank(tk.lib);
        platform::ScopedColour colour(screen, "");
        ui::BSOUND(tk);
        screen.clear();
        wait_any_key(tk.runtime);
    }
    screen.set_cursor(cursor_row, cursor_col);
    ui::BSOUND(tk);
    return true;
}

}  // namespace tessaro::utilities
