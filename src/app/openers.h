// The main menu's openers: F2, F8, F9 and F10 each open a screen from inside the menu's list
// window (as a bound key or a click on the legend). One table says, per opener, its
// procedure name (its key is its item's in the main menu's legend), its help topic, the
// legend mode it sets, when RETURNING is set and the screen it runs; one routine does the
// steps every opener shares.
#pragma once
#include <span>
#include <string_view>

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::app {

using ScreenEntry = void (*)(ui::Toolkit&);

struct Opener {
    std::string_view procedure;  // the name the key is bound to and the legend runs
    std::string_view help_topic; // heading of the help topic while the screen runs
    int legend_mode;             // MOU_LOOP for the screen; 0 leaves it as it is
    bool returning_after;        // RETURNING set when the screen has returned, not before
    ScreenEntry screen;          // null: not built, the key stays unbound
};

std::span<const Opener> openers();

// The opener steps around the screen: help context, the four keys unbound while it runs,
// RETURNING, the legend item in ENHANC, the SCREEN colour, the screen itself, and exactly one
// Esc left in the keyboard buffer so that the menu's browser ends and the menu rebuilds.
void run_opener(ui::Toolkit& tk, const Opener& opener);

// Registers each opener's procedure name.
void define_opener_procedures(ui::Toolkit& tk);

}  // namespace tessaro::app
