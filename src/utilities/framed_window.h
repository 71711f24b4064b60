// The window every screen of the utilities opens is the toolkit's framed window; screens of
// the utilities that name it unqualified find it here.
#pragma once

#include "ui/window_drawing.h"

namespace tessaro::utilities {

using ui::framed_window;

}  // namespace tessaro::utilities
