#include "app/start_up.h"

#include <string>

#include "app/main_menu.h"
#include "app/procedures.h"
#include "app/shell.h"
#include "common/data_files.h"
#include "common/geometry.h"
#include "common/shared_settings.h"
#include "extlib/background.h"
#include "extlib/keyboard_functions.h"
#include "extlib/mouse_functions.h"
#include "extlib/shared_variables.h"
#include "pc/machine.h"
#include "platform/commands/overlay.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/procedures.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/tables/file_numbers.h"
#include "platform/tables/file_services.h"
#include "platform/tables/mem_file.h"
#include "platform/tables/work_areas.h"
#include "ui/window_drawing.h"

namespace tessaro::app {

namespace {

constexpr int kTicksPerMinute = 1080;  // the saver delay's minute: 18 ticks a second

}  // namespace

std::string_view title_name() { return "Q U O R V I K "; }

void title_screen(Shell& shell) {
    ui::framed_window(shell.tk, 4, 5, 12, 75, shared::kScreen);
    ui::CENTER(shell.tk, 5, title_name());
    platform::Screen& screen = shell.rt.screen();
    screen.say(9, 34, "Version 1.00");
    screen.say(10, 10, "This software comes with no warranties expressed or implied");
    shell.rt.keyboard().inkey(0);
    shell.rt.keyboard().inkey(3);
}

bool menu_prologue(Shell& shell) {
    platform::Runtime& rt = shell.rt;
    platform::Variables& vars = rt.variables();
    platform::Settings& settings = rt.settings();
    platform::Keyboard& keyboard = rt.keyboard();
    pc::Dos& dos = rt.machine().dos;

    rt.screen().clear();
    extlib::MOUSE(shell.lib, true);

    settings.set_scoreboard(false);
    settings.set_bell(false);
    settings.set_wrap(true);
    settings.set_deleted(true);
    define_procedures(shell.tk);
    keyboard.set_key(platform::key::kAltV, "SCRNSAV");
    keyboard.set_key(platform::key::kF1, "HELPTXT");
    settings.set_confirm(true);

    bool use_extended = false;
    rt.errors().attempt([&] {
        if (platform::MemFile::restore_if_exists(dos, "USE_EXT.MEM", vars))
            use_extended = vars.get(shared::kOExt);
    });
    rt.overlay().O_USEEXT(use_extended);

    bool have_location = false;
    rt.errors().attempt(
        [&] { have_location = platform::MemFile::restore_if_exists(dos, "LOCATION.MEM", vars); });
    if (!have_location) common::assign_default_geometry(vars);

    settings.SETCANCEL(false);
    // The flags and LLINE after the settings files, so that no file can give them another
    // value to start with.
    shared::create_prologue_variables(vars);

    // What a copy killed half way left behind goes first; a table lost with it is made again.
    platform::FileServices(dos).remove_stale_files();
    if (!dos.exists("ZEL01.DBF") || !dos.exists("ZEL02.DBF") || !dos.exists("ZEL03.DBF"))
        common::CREAT_IT(rt);

    if (!rt.errors().attempt([&] {
            rt.tables().use("ZEL02");
            // A table left without its record (a first run cut short) holds no user data.
            common::restore_settings_record(rt.tables(), rt.screen().iscolor());
        }))
        return false;
    common::load_shared_settings(rt);

    // A delay far too large for its field, from a damaged or foreign table, would wrap to no
    // delay at all as a tick count: it means the default too.
    const int saver_minutes = platform::int_in_range(vars.get(shared::kMsaver), 1, 9999)
                                  .value_or(common::kDefaultSaverMinutes);
    extlib::TIMEOUT(shell.lib, saver_minutes * kTicksPerMinute, "SCRNSAV()", true);

    rt.screen().set_colour_string(vars.get(shared::kScreen));
    extlib::BACK_GRD(shell.lib);
    // The background leaves an Esc for a list window to end on; the title screen must wait
    // for a key the user presses instead.
    rt.keyboard().clear();
    title_screen(shell);

    rt.screen().set_colour_string("");
    rt.screen().clear();
    rt.screen().set_colour_string(vars.get(shared::kScreen));
    return true;
}

int MENU(Shell& shell) {
    if (!menu_prologue(shell)) {
        leave_system(shell);
        return 1;
    }
    return main_loop(shell);
}

int ZEL_D(Shell& shell) {
    platform::Variables& vars = shell.rt.variables();
    platform::Screen& screen = shell.rt.screen();
    shared::set_provisional_values(vars, screen.iscolor());
    screen.set_colour_string(vars.get(shared::kScreen));
    screen.clear();
    extlib::BACK_GRD(shell.lib);
    return MENU(shell);
}

}  // namespace tessaro::app
