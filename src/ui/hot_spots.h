// The row-0 hot spots of the list windows: a left click on an item of the key legend a screen
// writes on row 0 does what its key does (runs the key's procedure, or stuffs the key into the
// keyboard, rewriting the item in the enhanced colour first).
#pragma once
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace tessaro::ui {

struct HotSpot {
    int first_col = 0, last_col = 0;
    std::string procedure;  // run by name (not run when no such procedure exists)
    int stuff_key = 0;      // stuffed into the keyboard when no procedure is named
    std::string rewrite;    // legend text rewritten in ENHANC at first_col before stuffing
};

// The table browser's spots for the legend named by MOU_LOOP, with the help screen's Esc
// while INHELP is .T. (under the "ESC=Exit" of `on_row0`, the legend row 0 shows), and its
// "F1=Help" spot while it is .F.
std::vector<HotSpot> browser_hot_spots(bool in_help, int legend, int on_row0);
// The directory browser's legend, served by the pick list.
std::vector<HotSpot> pick_list_hot_spots(bool in_help);
// The text viewer serves only the directory browser's "ESC=Exit".
std::vector<HotSpot> viewer_hot_spots();

// Runs the first spot holding `col`; false when none does.
bool dispatch_hot_spot(Toolkit& tk, const std::vector<HotSpot>& spots, int col);

}  // namespace tessaro::ui
