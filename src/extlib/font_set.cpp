#include "extlib/font_set.h"

#include "extlib/fonts/font_loaders.h"
#include "extlib/library.h"
#include "extlib/mouse_functions.h"
#include "extlib/screen_functions.h"
#include "extlib/shared_variables.h"
#include "extlib/video_state.h"
#include "pc/machine.h"
#include "platform/lang/variables.h"
#include "platform/tables/file_numbers.h"

namespace tessaro::extlib {

namespace {

struct ScreenChoice {
    int vmode, lline, xnum, mode, mouse_bottom;
};

ScreenChoice screen_choice(int choice) {
    switch (choice) {
        case font_choice::kRows43: return {2, 42, 38, 43, 40};
        case font_choice::kRows50: return {3, 49, 45, 50, 47};
        default: return {1, 24, 19, 3, 23};
    }
}

}  // namespace

bool choice_fits(const Library& lib, int choice) {
    switch (choice) {
        case font_choice::kRows43: return shows_rows(lib, 43);
        case font_choice::kRows50: return shows_rows(lib, 50);
        default: return true;
    }
}

bool FLRESET(Library& lib) {
    const int type = lib.video.adapter;
    if (type < 2 || type > 4) return false;
    pc::VideoAdapter& video = lib.machine().video;
    video.select_scan_lines(type == 2 ? 350 : 400);
    video.set_mode(3);
    video.load_rom_font(type == 2 ? 14 : 16);
    video.select_character_block(0);
    video_reset(lib);
    return true;
}

void FONT_SET(Library& lib) {
    platform::Variables& vars = lib.variables();
    // FONT.MEM may hold any number; one outside the choices is "any other value": the reset.
    int choice = platform::int_in_range(vars.get(shared::kMx1), font_choice::kRows25,
                                        font_choice::kReset)
                     .value_or(font_choice::kReset);
    // A choice kept from another adapter: the status rows must stay on this one's screen.
    if (!choice_fits(lib, choice)) {
        choice = font_choice::kRows25;
        vars.set(shared::kMx1, choice);
    }
    const ScreenChoice s = screen_choice(choice);
    vars.set(shared::kVmode, s.vmode);
    vars.set(shared::kLline, s.lline);
    vars.set(shared::kXnum, s.xnum);
    if (choice >= font_choice::kRows25 && choice <= font_choice::kRows50) {
        SETMODE(lib, s.mode);
    } else if (FontLoader load = font_loader(choice)) {
        load(lib, std::nullopt);
    } else {
        FLRESET(lib);
    }
    // After the mode change: its video reset gives the mouse the whole screen, and the status
    // rows at the bottom must stay out of its reach.
    M_MAXCOL(lib, 0, 79);
    M_MAXROW(lib, 0, s.mouse_bottom);
}

}  // namespace tessaro::extlib
