// Start-up: the entry procedure ZEL_D (the system's ZEL-D) and the prologue of MENU, which
// set the run-time options and hot keys, read the settings files, create the data files on a
// first run, build the shared variables from the settings table, arm the screen saver and
// show the title screen before the main menu takes over.
#pragma once
#include <string_view>

namespace tessaro::app {

struct Shell;

// The entry procedure: provisional colours, background, MENU. Returns the exit status once
// the user has left the system through the main menu's exit.
int ZEL_D(Shell& shell);

// MENU: the prologue, then the main loop until the exit. Returns the exit status.
int MENU(Shell& shell);

// The prologue alone (everything before the main loop's first pass). False when a table it
// needs could not be opened and the user gave up.
bool menu_prologue(Shell& shell);

// The title screen with its two waits (a key; then up to 3 seconds or a further key).
void title_screen(Shell& shell);

// The product family name as the title screen spells it: capital letters, a blank after each.
std::string_view title_name();

}  // namespace tessaro::app
