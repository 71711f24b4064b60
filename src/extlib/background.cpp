#include "extlib/background.h"

#include <string>

#include "extlib/library.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/variables.h"

namespace tessaro::extlib {

int background_rows(int vmode) {
    if (vmode == 2) return 43;
    if (vmode == 3) return 50;
    return 25;
}

void BACK_GRD(Library& lib) {
    platform::Screen& screen = lib.screen();
    platform::Variables& vars = lib.variables();
    screen.set_colour_string(vars.get_string("MBGCOLOR"));
    const auto code = static_cast<int>(vars.get_number("STRNG"));
    const std::string line(80, static_cast<char>(code & 0xFF));
    // Rows beyond the screen the adapter shows now are cut by the output itself.
    const int rows = background_rows(static_cast<int>(vars.get_number("VMODE")));
    for (int row = 0; row < rows; ++row) screen.say(row, 0, line);
    screen.set_colour_string(vars.get_string("SCREEN"));
    lib.keyboard().stuff_code(27);
}

}  // namespace tessaro::extlib
