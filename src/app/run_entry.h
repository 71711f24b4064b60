// Running the highlighted entry of the main menu: the password check, the hand-over of the
// screen (timer displays off, 80 x 25, the loading message), the entry's drive and directory,
// the swap call, and the way back to where the menu was.
#pragma once
#include <string>
#include <string_view>

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::app {

struct Shell;

// Where an entry's PATH says to run it.
struct EntryPlace {
    std::string drive;      // what SETDRIVE is given ("C:", blanks for none)
    std::string directory;  // what CHDIR is given (36 characters, blanks included)
    bool host = false;      // PATH named a host directory ("/home/me/bin"): `directory` whole
};
// Characters 1-2 are the drive and 3-38 the directory; a PATH beginning with "/" names a host
// directory, taken whole.
EntryPlace entry_place(std::string_view path);

// Runs the entry the program list's record pointer is on (the list open in the current work
// area). Every way back leaves the tables closed; a refused password leaves an Esc in the
// keyboard buffer.
void run_menu_entry(Shell& shell);

// Ctrl-O at the main menu: the screen the last program left, until a key is pressed (a squeak
// when no program has run yet). The procedure name the key is bound to.
inline constexpr std::string_view kProgramScreen = "PROG_SCRN";
void show_program_screen(ui::Toolkit& tk);

// The password prompt; true when the typed password opens an entry whose field holds `stored`.
bool password_accepted(Shell& shell, std::string_view stored);

}  // namespace tessaro::app
