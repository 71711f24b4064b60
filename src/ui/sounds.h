// The toolkit's short sounds and the "Invalid Key..." flash of the main menu.
#pragma once
#include "ui/toolkit.h"

namespace tessaro::ui {

void ISOUND(Toolkit& tk);  // attention: two low notes
void BSOUND(Toolkit& tk);  // short chirp
// The toolkit's refusal: a two-tone squeak. Returns 0.
int M_SQUEAK(Toolkit& tk);
// Flashes "Invalid Key..." in a small window for 0.35 seconds or until a key (consumed), then
// puts the screen and the colours back.
void WRONGKEY(Toolkit& tk);

}  // namespace tessaro::ui
