// The shared colour and settings variables built from the settings table's record (start-up
// builds them; the colour screen builds them again after a change). The provisional values
// in force until then are those of the list in extlib/shared_variables.h.
#pragma once

namespace tessaro::platform {
class Runtime;
}  // namespace tessaro::platform

namespace tessaro::common {

// SCREEN, WINDOW, STATUS, VIEW, ENHANC, MBGCOLOR, MCALEN, MCOMPANY, VMODE, STRNG and MSAVER
// from the settings record of the table open in the current work area. A screen-saver delay
// under one minute reads as the default delay.
void load_shared_settings(platform::Runtime& rt);

}  // namespace tessaro::common
