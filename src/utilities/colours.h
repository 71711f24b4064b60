// The colour parameters: a chart of the 128 colour combinations of the text screen, each
// labelled with its three-digit code (background digit, then foreground 00..15), the system's
// eight colour settings typed as codes and stored in the settings table at once, the colour
// variables built again from them and a preview to confirm; and, on F3 while the codes are
// typed, the palette editor for the first eight EGA/VGA palette registers, kept in
// PALETTE.MEM, which the main menu applies whenever it rebuilds.
#pragma once
#include <string>
#include <string_view>

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::utilities {

// The colour-parameters screen. It works on the settings table in a work area of its own
// and closes it again, so that the main menu's list beneath keeps its table. On acceptance
// one Esc is left in the keyboard buffer; Esc in the codes leaves without changing anything
// more (codes stored in an earlier pass stay).
void COLOR(ui::Toolkit& tk);

// The palette editor, run as the F3 key procedure during the code input. Each register in
// turn starts from its standard value and changes at once with Up and Down; Enter takes it,
// Esc stops (what was taken stays in memory only). After the eighth the values are saved to
// PALETTE.MEM (MX_PAL0 .. MX_PAL7).
void PAL_SET(ui::Toolkit& tk);

// A stored colour string as its code: "f/b" gives b, "0", f ("1/7" gives "701"); "f+/b" gives
// b (the fourth character) and the two digits of f + 8 ("6+/1" gives "114"); anything else
// three blanks.
std::string colour_code(std::string_view colour);
// A code back to its colour string: foreground "00".."07" gives "f/b" ("407" gives "7/4"),
// "08".."15" gives "f+/b" with f = ff - 8 ("114" gives "6+/1"); anything else three blanks.
// The background character is taken as typed.
std::string colour_from_code(std::string_view code);

// Whether the screen takes a typed code: its background digit is 0..7, or the code is all
// blanks (what a stored string of another form shows as). "915" is refused.
bool colour_code_accepted(std::string_view code);

// The standard EGA value of palette register 0..7, where the editor starts.
int standard_palette_value(int reg);

}  // namespace tessaro::utilities
