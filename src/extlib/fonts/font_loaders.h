// The nineteen font loaders: each puts its glyph table into the adapter's character generator
// through the BIOS font service, on an EGA, VGA or MCGA only. Loading always leaves a 25-row
// screen with what was on it, and ends with a video reset.
//
// Rules every loader keeps:
// - The optional argument is the character block, 1 to 4 (1 when not given); the table goes to
//   block - 1. Another block, or an adapter other than EGA, VGA and MCGA, loads nothing: false.
// - A screen that is not 25 rows of 14-line characters is brought back to that first (350 scan
//   lines, mode 3 keeping the screen), except a VGA or MCGA already showing 25 rows of 16-line
//   characters: it keeps them and gets the font's 16-line glyphs.
// - Only the font's own characters change; the others keep the shapes they had.
#pragma once
#include <optional>

#include "extlib/library.h"

namespace tessaro::extlib {

namespace fonts {
struct GlyphTable;
}

bool FLOLDENG(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLAVANTGRD(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLBAUHAUS(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLBODONI(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLBROADWAY(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLSCRIPT1(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLCALLIGRA(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLGARAMOND(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLLEGEND(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLPERCY(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLPARKAVE(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FL3270(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLCOMPUTER(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLCYRILLIC(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLITALIC1(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLITALIC2(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLDIGITAL(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLSCRIPT2(Library& lib, std::optional<NumArg> block = std::nullopt);
bool FLROMANY(Library& lib, std::optional<NumArg> block = std::nullopt);

using FontLoader = bool (*)(Library&, std::optional<NumArg>);

// The loader of the video-type choice `choice` (4 to 22), null for any other.
FontLoader font_loader(int choice);

// The routine every loader calls with its table.
bool load_font(Library& lib, const fonts::GlyphTable& table, std::optional<NumArg> block);

}  // namespace tessaro::extlib
