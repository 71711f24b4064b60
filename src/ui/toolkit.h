// The window and list toolkit's shared ground: the context every toolkit procedure works in,
// the numbered toolkit settings it reads and writes through the extension library's M_DATA
// table, the frames, the shadow extent and the colour names windows are opened with.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "extlib/shared_variables.h"
#include "platform/io/key_codes.h"

namespace tessaro::platform {
class Runtime;
class Value;
}  // namespace tessaro::platform

namespace tessaro::extlib {
class Library;
}

namespace tessaro::ui {

// What a toolkit procedure draws and reads through: the extension library (screen, mouse,
// keyboard, settings table) and the run time beneath it (variables, procedures, tables).
struct Toolkit {
    platform::Runtime& runtime;
    extlib::Library& lib;
    // Which key legend row 0 shows (ui/legends.h: written and recorded there only).
    int legend_on_row0 = 0;
};

// The toolkit settings (M_DATA slots) and what each one means to the windows.
namespace slot {
constexpr int kFirstElement = 1;     // pick list: element on the first line at its end
constexpr int kActiveLine = 2;       // highlighted line when a list window last ended
constexpr int kClickOutsideEnds = 3; // 1: a left click outside ends the window with -2
constexpr int kEndedOutside = 4;     // 1 when the last window ended through such a click
constexpr int kAreaTop = 8;          // the area windows may occupy
constexpr int kAreaLeft = 9;
constexpr int kAreaBottom = 10;
constexpr int kAreaRight = 11;
constexpr int kMayMove = 12;
constexpr int kShadowPosition = 16;
constexpr int kShadowAttribute = 17;
constexpr int kMayWiden = 18;
constexpr int kLetterChooses = 19;   // pick list: 1 = a first-letter match is chosen at once
constexpr int kMayHeighten = 20;
constexpr int kVerticalArrows = 21;  // pick list: arrows shown and Up/Down honoured
constexpr int kRestoreScreen = 22;   // 1: a window puts back the whole screen it found
constexpr int kSideArrows = 23;      // left/right arrows and sideways scrolling
constexpr int kLastTop = 24;         // 24..27: the last window's coordinates
constexpr int kLastLeft = 25;
constexpr int kLastBottom = 26;
constexpr int kLastRight = 27;
constexpr int kMoved = 28;           // 1: the last window was moved or resized
constexpr int kResume = 29;          // 1: resume where the last window ended
constexpr int kResult = 30;          // result code of the last toolkit call
constexpr int kPosition = 31;        // record number or line offset at the last end
}  // namespace slot

// Results of the list windows (also left in slot::kResult).
namespace result {
constexpr int kEsc = 0;
constexpr int kChosen = -1;
constexpr int kClickOutside = -2;
constexpr int kEmptyList = -3;
constexpr int kNoRoomForLines = -4;
constexpr int kNarrowerThanStrip = -5;
constexpr int kOutsideArea = -6;
constexpr int kCannotOpen = -7;
constexpr int kNoTable = -8;
}  // namespace result

long setting(Toolkit& tk, int slot);
void set_setting(Toolkit& tk, int slot, long value);

// Frames as BOX takes them (top-left, top, top-right, right, bottom-right, bottom,
// bottom-left, left), code page 437.
inline constexpr std::string_view kDoubleTopFrame = "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3";
inline constexpr std::string_view kSingleFrame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";

// How far a window's shadow reaches beyond its frame: top, right, bottom, left (0 or 1).
struct ShadowExtent {
    int top = 0, right = 0, bottom = 0, left = 0;
    bool operator==(const ShadowExtent&) const = default;
};
// From a shadow position (a keypad digit seen as the compass around the window).
ShadowExtent shadow_extent(long position);

// A window rectangle, frame included.
struct Rect {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const Rect&) const = default;
};

// A window's rectangle from four numeric variables (the geometry slots MX_TRn, MX_TCn, MX_BRn,
// MX_BCn) and back into them.
Rect rect_of(const platform::Value& top, const platform::Value& left,
             const platform::Value& bottom, const platform::Value& right);
void store_rect(const Rect& r, platform::Value& top, platform::Value& left,
                platform::Value& bottom, platform::Value& right);

// The colour variable a window colour name selects ("window", "screen", "view", "mcalen",
// compared as the run time's = compares texts: a name beginning with one of them selects it);
// none when the name selects none.
std::optional<shared::Shared<std::string>> colour_variable_for(std::string_view colour_name);

// The run time's key codes, by the name the screens above the toolkit know them.
namespace key = platform::key;

}  // namespace tessaro::ui
