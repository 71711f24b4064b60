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

// A screen that takes the whole display, the status rows with it (the screen saver's blank
// screen, the first-run form, the colour preview): while one is up the indicators and the
// clock stay armed but draw nothing, so that they never write over it. Guards nest; the status
// line shows again at the first tick after the last one ends.
class ScopedWholeDisplay {
public:
    explicit ScopedWholeDisplay(Library& lib) : lib_(lib) { ++lib_.whole_display; }
    ~ScopedWholeDisplay() { --lib_.whole_display; }
    ScopedWholeDisplay(const ScopedWholeDisplay&) = delete;
    ScopedWholeDisplay& operator=(const ScopedWholeDisplay&) = delete;

private:
    Library& lib_;
};

// The status row the clock belongs on: the row above the last one (LLINE - 1), which follows
// the video type. A clock armed on another row (before a change of rows) draws nothing.
int clock_status_row(Library& lib);

// The 8 cells of the clock for a tick count (hour tens, hour units, separator, minute tens,
// minute units, blank, a/p, m).
std::array<std::uint8_t, 8> clock_text(std::uint32_t ticks, char separator);

}  // namespace tessaro::extlib
