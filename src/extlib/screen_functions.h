// The library's screen functions: framed boxes with shadows, region scrolling, screen images,
// direct text output, the colour functions, screen size, hardware cursor, 25/43/50-row modes
// and the EGA/VGA palette. They write the active page of video memory directly.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "extlib/library.h"

namespace tessaro::extlib {

// Arguments after `right` count only when every earlier one is given (7 versus 8 arguments:
// the shadow is drawn, and its settings stored, only with all eight).
void BOX(Library& lib, NumArg top, NumArg left, NumArg bottom, NumArg right,
         std::optional<std::string_view> frame = std::nullopt,
         std::optional<NumArg> attribute = std::nullopt,
         std::optional<NumArg> shadow_position = std::nullopt,
         std::optional<NumArg> shadow_attribute = std::nullopt);

// Missing arguments: the whole screen, the previous line count, the current colour, a blank.
void SCROLL(Library& lib, std::optional<NumArg> top = std::nullopt,
            std::optional<NumArg> left = std::nullopt, std::optional<NumArg> bottom = std::nullopt,
            std::optional<NumArg> right = std::nullopt, std::optional<NumArg> lines = std::nullopt,
            std::optional<NumArg> attribute = std::nullopt,
            std::optional<std::string_view> fill = std::nullopt);

// The region's cells row by row (character, attribute), no header; "" for an empty region.
std::string SAVESCREEN(Library& lib);
std::string SAVESCREEN(Library& lib, NumArg top, NumArg left, NumArg bottom, NumArg right,
                       std::optional<std::string_view> whole_screen_image = std::nullopt);
// A whole-screen image from (0, 0), or an image of the region. A short image fills as many
// cells as it holds.
void RESTSCREEN(Library& lib, std::string_view image);
void RESTSCREEN(Library& lib, NumArg top, NumArg left, NumArg bottom, NumArg right,
                std::string_view image);

// Exactly `length` cells (the text's length when not given) from (row, col), running on into
// the following rows, padded with blanks, stopping at the page's end.
void PRINT(Library& lib, NumArg row, NumArg col, std::string_view text,
           std::optional<NumArg> attribute = std::nullopt,
           std::optional<NumArg> length = std::nullopt);

long STANDARD(Library& lib, std::optional<NumArg> attribute = std::nullopt);
long ENHANCED(Library& lib, std::optional<NumArg> attribute = std::nullopt);
long ROLOC(Library& lib, NumArg attribute);
long MAXROW(Library& lib);
long MAXCOL(Library& lib);
void CSRON(Library& lib);
void CSROFF(Library& lib);
// 43 and 50 rows where the adapter can show them, any other value that video mode (3 ends the
// 43/50 row modes); nothing on an MDA.
void SETMODE(Library& lib, NumArg mode);
// Whether the adapter shows a text screen of that many rows: 25 on every adapter, 43 from the
// EGA on, 50 from the VGA on; an adapter not recognised is taken at its word, as SETMODE takes
// it.
bool shows_rows(const Library& lib, int rows);
// The table's value for a register on an EGA or VGA, -1 elsewhere and outside 0..15.
long PALETTE(Library& lib, NumArg reg, std::optional<NumArg> value = std::nullopt);

}  // namespace tessaro::extlib
