// Every procedure name of the system, registered once at start-up: each folder's own
// (utilities, DOS utilities) and the main menu's openers and screens.
#pragma once

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::app {

void define_procedures(ui::Toolkit& tk);

}  // namespace tessaro::app
