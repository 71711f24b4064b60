#include "extlib/background.h"

#include <string>

#include "extlib/library.h"
#include "extlib/shared_variables.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/variables.h"
#include "platform/tables/file_numbers.h"

namespace tessaro::extlib {

namespace {
constexpr int kDefaultPattern = 176;  // the light shade the start-up begins with
}  // namespace

int background_rows(int vmode) {
    if (vmode == 2) return 43;
    if (vmode == 3) return 50;
    return 25;
}

void BACK_GRD(Library& lib) {
    platform::Screen& screen = lib.screen();
    platform::Variables& vars = lib.variables();
    screen.set_colour_string(vars.get(shared::kMbgcolor));
    // Both come from the settings table: a number that is no character code gives the
    // standard pattern, one that is no video mode the 25 rows.
    const int code =
        platform::int_in_range(vars.get(shared::kStrng), 0, 255).value_or(kDefaultPattern);
    const std::string line(80, static_cast<char>(code));
    // Rows beyond the screen the adapter shows now are cut by the output itself.
    const int rows =
        background_rows(platform::int_in_range(vars.get(shared::kVmode), 1, 3).value_or(1));
    for (int row = 0; row < rows; ++row) screen.say(row, 0, line);
    screen.set_colour_string(vars.get(shared::kScreen));
    lib.keyboard().stuff_code(platform::key::kEsc);
}

}  // namespace tessaro::extlib
