// The keyboard indicators (insert, caps lock, num lock, scroll lock) and the 12-hour clock of
// the main menu's status row: handlers in the timer-tick vector chain that redraw video memory
// on every tick and then pass the tick on to the handler installed before them.
#pragma once
#include <optional>
#include <string_view>

#include "extlib/library.h"

namespace tessaro::extlib {

// Without an argument: whether the indicators are armed. true arms (or, when armed, only
// refreshes the copied display values), false disarms. Returns the armed state.
bool KEYSTAT(Library& lib, std::optional<bool> armed = std::nullopt);
// Position, text (cut to 70) and attribute (the current colour when not given) of one
// indicator.
void INSTEXT(Library& lib, NumArg row, NumArg col, std::string_view text,
             std::optional<NumArg> attribute = std::nullopt);
void CAPSTEXT(Library& lib, NumArg row, NumArg col, std::string_view text,
              std::optional<NumArg> attribute = std::nullopt);
void NUMTEXT(Library& lib, NumArg row, NumArg col, std::string_view text,
             std::optional<NumArg> attribute = std::nullopt);
void SCRLTEXT(Library& lib, NumArg row, NumArg col, std::string_view text,
              std::optional<NumArg> attribute = std::nullopt);
// Without arguments: whether the clock is armed. Otherwise arms it at (row, col) with the
// attribute (the current colour when not given) and returns true.
bool CLOCK12(Library& lib);
bool CLOCK12(Library& lib, NumArg row, std::optional<NumArg> col = std::nullopt,
             std::optional<NumArg> attribute = std::nullopt);
// Removes the clock when its handler is the one on top of the vector; otherwise nothing.
void UNCLOCK12(Library& lib);

// The 8 cells of the clock for a tick count (hour tens, hour units, separator, minute tens,
// minute units, blank, a/p, m).
std::array<std::uint8_t, 8> clock_text(std::uint32_t ticks, char separator);

}  // namespace tessaro::extlib
