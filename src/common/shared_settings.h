// The shared colour and settings variables: the provisional scheme in force until the
// settings table has been read, and the variables built from its record (start-up builds
// them; the colour screen builds them again after a change).
#pragma once

namespace tessaro::platform {
class Variables;
class Runtime;
}  // namespace tessaro::platform

namespace tessaro::common {

// SCREEN, WINDOW, STATUS, VIEW and MBGCOLOR until the settings table has been read.
void set_provisional_colours(platform::Variables& vars, bool colour_display);

// SCREEN, WINDOW, STATUS, VIEW, ENHANC, MBGCOLOR, MCALEN, MCOMPANY, VMODE, STRNG and MSAVER
// from the settings record of the table open in the current work area. A screen-saver delay
// under one minute reads as the default delay.
void load_shared_settings(platform::Runtime& rt);

}  // namespace tessaro::common
