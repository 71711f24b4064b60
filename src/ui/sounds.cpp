#include "ui/sounds.h"

#include <string>

#include "extlib/screen_functions.h"
#include "extlib/shared_variables.h"
#include "extlib/system_functions.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/runtime/runtime.h"
#include "ui/window_drawing.h"

namespace tessaro::ui {

void ISOUND(Toolkit& tk) {
    extlib::SOUND(tk.lib, 100, 10);
    extlib::SOUND(tk.lib, 50, 10);
}

void BSOUND(Toolkit& tk) {
    extlib::SOUND(tk.lib, 300, 1);
    extlib::SOUND(tk.lib, 400, 1);
}

int M_SQUEAK(Toolkit& tk) {
    extlib::TONE(tk.lib, 1100, 1);
    extlib::TONE(tk.lib, 1500, 1);
    return 0;
}

void WRONGKEY(Toolkit& tk) {
    auto& screen = tk.runtime.screen();
    std::string colours = screen.colour_string();
    std::string image = extlib::SAVESCREEN(tk.lib);
    framed_window(tk, 10, 30, 12, 50, shared::kMcalen);
    screen.say(11, 32, "Invalid Key...");
    tk.runtime.keyboard().inkey(0.35);
    extlib::RESTSCREEN(tk.lib, image);
    screen.set_colour_string(colours);
}

}  // namespace tessaro::ui
