// Applying the video-type choice MX_1: the 25, 43 and 50-row screens, the adapter's own
// character set, and the screen settings that follow the choice (VMODE, LLINE, XNUM and the
// rows the mouse may reach, which stop above the status rows).
#pragma once

namespace tessaro::extlib {

class Library;

// The choices MX_1 takes.
namespace font_choice {
constexpr int kRows25 = 1, kRows43 = 2, kRows50 = 3;
constexpr int kFirstFont = 4, kLastFont = 22;  // the character-set fonts
constexpr int kReset = 23;
}  // namespace font_choice

// Whether the adapter can show the choice: 43 rows need an EGA, 50 a VGA; every other choice
// fits.
bool choice_fits(const Library& lib, int choice);

// Applies MX_1: 1 to 3 set the rows, 4 to 22 load their font, anything else resets the
// adapter's own characters. A number of rows the adapter cannot show is taken as 25 rows (MX_1
// becomes 1), so that VMODE, LLINE and XNUM always describe the screen there is.
void FONT_SET(Library& lib);

// Back to the adapter's own character set on an EGA, VGA or MCGA (false elsewhere, nothing
// changed): 350 scan lines on an EGA, 400 on the others, mode 3 (the screen is cleared), the
// ROM font of the adapter's character height in block 0, block 0 shown, video reset.
bool FLRESET(Library& lib);

}  // namespace tessaro::extlib
