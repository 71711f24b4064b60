// The library's mouse functions over the mouse driver, in text cells, and the three small
// stores of the window toolkit: the 31-slot settings table (M_DATA), the title and the frame.
// Without a usable driver every mouse function does nothing or returns its neutral value.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "extlib/library.h"
#include "platform/lang/value.h"

namespace tessaro::extlib {

// Start-up: the toolkit table's start values; with a driver, reset and limits.
void mouse_start(Library& lib);
// Limits for the current geometry (start-up, video reset), toolkit slots 10 and 11 with them.
void mouse_set_limits(Library& lib);
// The cached driver check.
bool mouse_driver_present(Library& lib);

void MOUSE(Library& lib, bool use);
void M_CSRON(Library& lib);
void M_CSROFF(Library& lib);
long M_ROW(Library& lib);
long M_COL(Library& lib);
bool M_REGION(Library& lib, NumArg top, NumArg left, NumArg bottom, NumArg right);
// Arrays of tops, lefts, bottoms and rights: the 1-based index of the first region holding
// the mouse cursor, 0 for none.
long M_AREGION(Library& lib, const platform::Value& tops, const platform::Value& lefts,
               const platform::Value& bottoms, const platform::Value& rights);
// Button 0 left, 1 right, 2 middle held. ISBUTTON also polls the keyboard once (as WAITKEY
// without arguments); _ISBUTTON leaves the keyboard alone.
bool ISBUTTON(Library& lib, NumArg button);
bool _ISBUTTON(Library& lib, NumArg button);
long M_VMICKEYS(Library& lib);
long M_HMICKEYS(Library& lib);
// 0 none, 1 up, 2 right, 3 down, 4 left (the larger axis wins; horizontal on a tie).
long M_MOVEMENT(Library& lib);
void M_CSRPUT(Library& lib, NumArg row, NumArg col);
// Wheel notches turned since the last call (negative: up); 0 without a driver.
long M_WHEEL(Library& lib);
void M_MAXCOL(Library& lib, NumArg left, NumArg right);
void M_MAXROW(Library& lib, NumArg top, NumArg bottom);
// Slots 1-30 hold signed 16-bit values, slot 31 a 32-bit one; -999 outside 1..31.
long M_DATA(Library& lib, NumArg slot, std::optional<NumArg> value = std::nullopt);
std::string M_TITLE(Library& lib, std::optional<std::string_view> title = std::nullopt);
std::string M_FRAME(Library& lib, std::optional<std::string_view> frame = std::nullopt);

}  // namespace tessaro::extlib
