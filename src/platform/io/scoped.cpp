/*
 * Each guard reads a piece of state in its constructor, keeps the old value as a member and writes
 * it back in its destructor. The pointer to the guarded object doubles as the switch: release()
 * sets it to null, and the destructor then does nothing. That object must outlive the guard,
 * because only its address is kept.
 */
#include "platform/io/scoped.h"

#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"

namespace tessaro::platform {

// The old binding is read in the initialiser list, before set_key() in the body replaces it.
ScopedKey::ScopedKey(Keyboard& keyboard, int code, std::string_view procedure)
    : keyboard_(&keyboard), code_(code), previous_(keyboard.key_procedure(code)) {
    keyboard.set_key(code, procedure);
}

ScopedKey::~ScopedKey() {
    if (keyboard_) keyboard_->set_key(code_, previous_);
}

ScopedVariable::ScopedVariable(Variables& vars, std::string_view name)
    : vars_(&vars), name_(name) {
    if (const Value* v = vars.find(name)) previous_ = *v;
}

// The delegated constructor saves the old value before set() runs. As it has completed by then,
// the destructor still runs if set() throws.
ScopedVariable::ScopedVariable(Variables& vars, std::string_view name, Value value)
    : ScopedVariable(vars, name) {
    vars.set(name, std::move(value));
}

ScopedVariable::~ScopedVariable() {
    if (!vars_) return;
    try {
        if (previous_)
            vars_->set(name_, *previous_);
        else
            vars_->release(name_);
    } catch (...) {
        // An undefined earlier value cannot be assigned again; the variable then goes.
        vars_->release(name_);
    }
}

ScopedColour::ScopedColour(Screen& screen) : screen_(&screen), previous_(screen.colour_string()) {}

ScopedColour::ScopedColour(Screen& screen, std::string_view colour) : ScopedColour(screen) {
    screen.set_colour_string(colour);
}

ScopedColour::~ScopedColour() {
    if (screen_) screen_->set_colour_string(previous_);
}

ScopedCursorShown::ScopedCursorShown(Screen& screen) : screen_(&screen), shown_(screen.cursor_shown()) {}

ScopedCursorShown::~ScopedCursorShown() {
    if (!screen_ || screen_->cursor_shown() == shown_) return;
    if (shown_)
        screen_->cursor_on();
    else
        screen_->cursor_off();
}

ScopedCursor::ScopedCursor(Settings& settings, Screen& screen, bool on)
    : shown_(screen), settings_(&settings), setting_was_(settings.cursor()) {
    settings.set_cursor(on);
}

// The setting goes back here; shown_ is destroyed after this body, so what the screen showed
// before has the last word.
ScopedCursor::~ScopedCursor() {
    if (settings_) settings_->set_cursor(setting_was_);
}

ScopedScreen::ScopedScreen(Screen& screen)
    : ScopedScreen(screen, 0, 0, screen.geometry().max_row, screen.geometry().max_col) {}

ScopedScreen::ScopedScreen(Screen& screen, int top, int left, int bottom, int right)
    : screen_(&screen),
      top_(top),
      left_(left),
      bottom_(bottom),
      right_(right),
      image_(screen.save(top, left, bottom, right)) {}

ScopedScreen::~ScopedScreen() { restore_now(); }

// save() and restore() cut the region to the screen in the same way, so image_ fits as long as the
// geometry stays the same.
void ScopedScreen::restore_now() {
    if (screen_) screen_->restore(top_, left_, bottom_, right_, image_);
}

}  // namespace tessaro::platform
