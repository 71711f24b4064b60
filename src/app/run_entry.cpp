#include "app/run_entry.h"

#include <string>

#include "app/shell.h"
#include "extlib/mouse_functions.h"
#include "extlib/scoped_pointer.h"
#include "extlib/screen_functions.h"
#include "extlib/shared_variables.h"
#include "extlib/status_line.h"
#include "extlib/system_functions.h"
#include "pc/dosbox.h"
#include "pc/machine.h"
#include "platform/commands/overlay.h"
#include "platform/io/field_input.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/blank_text.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/tables/file_numbers.h"
#include "platform/tables/password_hash.h"
#include "platform/tables/work_areas.h"
#include "ui/sounds.h"
#include "ui/window_drawing.h"

namespace tessaro::app {

namespace {

constexpr double kMessageSeconds = 0.35;

void change_to(Shell& shell, const EntryPlace& place) {
    extlib::Library& lib = shell.lib;
    if (!place.host) {
        extlib::SETDRIVE(lib, place.drive);
        extlib::CHDIR(lib, place.directory);
        return;
    }
    // A host directory names no drive letter: it is reached through the drive that holds it,
    // whole, blanks inside its name included.
    pc::Dos& dos = lib.machine().dos;
    const std::string dos_path = dos.to_dos(platform::trim_blanks(place.directory));
    if (dos_path.empty()) return;
    extlib::SETDRIVE(lib, dos_path.substr(0, 2));
    dos.change_directory(dos_path);
}

// Under the loading message, where the program's output would have started, as long as it
// needs, then the way back.
void show_notice(Shell& shell, const std::string& notice) {
    platform::Screen& screen = shell.rt.screen();
    screen.set_colour_string("w");  // not the loading message's blinking
    constexpr std::size_t kWidth = 80;
    int row = 14;
    for (std::size_t at = 0; at < notice.size() && row < 23; at += kWidth)
        screen.say(row++, 0, std::string_view(notice).substr(at, kWidth));
    screen.say(row, 0, "Press any key to return to Tessaro.");
    shell.rt.keyboard().inkey(0);
}

}  // namespace

EntryPlace entry_place(std::string_view path) {
    const std::string p = platform::padded(std::string(path), 40);
    EntryPlace place;
    if (!p.empty() && p[0] == '/') {
        place.host = true;
        place.directory = platform::trim_blanks(p);
        return place;
    }
    place.drive = p.substr(0, 2);
    place.directory = p.substr(2, 36);
    return place;
}

void show_program_screen(ui::Toolkit& tk) {
    pc::Machine& machine = tk.runtime.machine();
    pc::Console* console = machine.console();
    bool shown = false;
    {
        extlib::ScopedPointer hidden(tk.lib, false);
        shown = console && console->show_program_screen(machine);
    }
    if (!shown) ui::M_SQUEAK(tk);
}

bool password_accepted(Shell& shell, std::string_view stored) {
    platform::Runtime& rt = shell.rt;
    platform::Screen& screen = rt.screen();
    screen.set_colour_string("");
    rt.settings().set_cursor(true);
    ui::framed_window(shell.tk, 9, 15, 11, 65);
    screen.say(10, 17, "Enter program Password: ");

    // The typed characters show as mask characters only (a terminal's text can be selected,
    // so colours alone would not hide them).
    platform::Value typed(std::string(platform::kPasswordFieldWidth, ' '));
    platform::FieldInput input(rt);
    input.get_password(10, 43, platform::bind_value(typed), "@!");
    input.read();

    screen.set_colour_string(rt.variables().get(shared::kWindow));
    if (platform::password_matches(stored, typed.str())) return true;
    ui::ISOUND(shell.tk);
    screen.clear_region(10, 17, 10, 64);
    screen.say(10, 28, "Incorrect Password.......");
    rt.keyboard().inkey(kMessageSeconds);
    screen.set_colour_string(rt.variables().get(shared::kScreen));
    rt.keyboard().stuff_code(platform::key::kEsc);
    return false;
}

void run_menu_entry(Shell& shell) {
    platform::Runtime& rt = shell.rt;
    extlib::Library& lib = shell.lib;
    platform::WorkAreas& tables = rt.tables();

    const std::string back_drive = extlib::CURDRIVE(lib);
    const std::string back_directory = extlib::CURDIR(lib);

    const EntryPlace place = entry_place(platform::field_text(tables, "PATH"));
    const std::string command = platform::padded(platform::field_text(tables, "PROGRAM"), 20);
    const auto memory_field = tables.field("MEMORY");
    // A figure the four-digit field cannot hold (a damaged or foreign table) asks for no
    // particular amount: 0, all available memory.
    const int memory = memory_field ? platform::int_in_range(memory_field->num(), 0, 9999).value_or(0) : 0;
    const std::string password = platform::field_text(tables, "PASSWORD");
    tables.close_all();

    if (!platform::password_is_blank(password) && !password_accepted(shell, password)) return;

    extlib::KEYSTAT(lib, false);
    extlib::UNCLOCK12(lib);
    rt.screen().set_colour_string("w+*");
    extlib::SETMODE(lib, 3);
    ui::CENTER(shell.tk, 12, "Loading Program Please Wait.....");
    rt.screen().say(13, 1, " ");

    change_to(shell, place);
    extlib::MOUSE(lib, false);
    // A DOS program runs in DOSBox; what did not start there says why, until a key.
    const pc::DosRun dos_run = pc::run_dos_program(lib.machine(), command, memory);
    if (!dos_run.notice.empty()) show_notice(shell, dos_run.notice);
    // A blank command opens the command processor; it gets the DOS window's prompt so that the
    // user knows how to come back.
    const bool blank = command.find_first_not_of(' ') == std::string::npos;
    if (!dos_run.handled)
        rt.overlay().OVERLAY(command, memory, "", blank ? platform::kDosWindowEnvironment : "");
    extlib::MOUSE(lib, true);

    // The way back is taken whole: the menu's own directory may have blanks in its name.
    extlib::SETDRIVE(lib, back_drive);
    if (!back_directory.empty()) lib.machine().dos.change_directory(back_directory);
    rt.screen().set_colour_string(rt.variables().get(shared::kScreen));
}

}  // namespace tessaro::app
