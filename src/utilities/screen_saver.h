// The screen saver: blanks the screen until a key is pressed, then puts back what was there.
// It runs from Alt-V and from the inactivity timer ("SCRNSAV()"), inside whatever wait for a
// key was going on, and leaves that screen and input exactly as they were.
#pragma once

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::utilities {

// Returns true, so that the inactivity timer queues no key of its own. A call made while the
// saver already blanks the screen (the timer running out again meanwhile) returns at once.
bool SCRNSAV(ui::Toolkit& tk);

}  // namespace tessaro::utilities
