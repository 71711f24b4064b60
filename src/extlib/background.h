// The background behind the main menu: the pattern character STRNG in the colour MBGCOLOR over
// every row of the screen the video mode VMODE has.
#pragma once

namespace tessaro::extlib {

class Library;

// Paints the background, sets the SCREEN colour back and leaves one Esc in the keyboard
// buffer (emptied first), so that a list window waiting on it ends and its screen rebuilds.
void BACK_GRD(Library& lib);

// The rows BACK_GRD fills for a video mode: 25, 43 with VMODE 2, 50 with VMODE 3.
int background_rows(int vmode);

}  // namespace tessaro::extlib
