// The first-run form for an empty program list: says that no menu options are installed,
// then takes the first entry (description, path, program, memory, password) and appends it
// to the program list open in the current work area. The password is stored hashed.
#pragma once
#include "ui/toolkit.h"

namespace tessaro::ui {

// Esc in the form adds nothing.
void NO_RECS(Toolkit& tk);

}  // namespace tessaro::ui
