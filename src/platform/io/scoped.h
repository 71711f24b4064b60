// Scoped guards for the run time's state that screens change for a while and must put back:
// a key binding, a variable, the colour string, the text cursor, a saved screen. Each guard takes effect when
// it is made and undoes it when its scope ends, however the scope ends (return, exception),
// so that no screen leaves a key bound, a legend mode changed or a screen half drawn.
//
// Rules:
// - A guard puts back exactly what it found: the earlier binding (or none), the earlier value
//   (or no variable at all), the earlier colour string, the earlier cells.
// - Guards nest; they are undone in the reverse order of their making, as scopes end.
// - release() ends a guard's duty early without undoing anything (the change is kept).
// - Undoing never throws.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/lang/value.h"
#include "platform/lang/variable_name.h"

namespace tessaro::platform {

class Keyboard;
class Variables;
class Screen;
class Settings;

// A key bound to a procedure (or unbound) for the scope.
class ScopedKey {
public:
    // Binds `code` to `procedure`; an empty name unbinds it for the scope.
    ScopedKey(Keyboard& keyboard, int code, std::string_view procedure = {});
    ~ScopedKey();
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    void release() { keyboard_ = nullptr; }

private:
    Keyboard* keyboard_;
    int code_;
    std::string previous_;
};

// A variable set for the scope (or only remembered), then put back.
class ScopedVariable {
public:
    ScopedVariable(Variables& vars, std::string_view name, Value value);
    // Remembers the variable without changing it.
    ScopedVariable(Variables& vars, std::string_view name);
    // The same through a descriptor, with a value of its type.
    template <VariableType T, class U>
        requires StorableAs<T, U>
    ScopedVariable(Variables& vars, const Var<T>& var, U&& value)
        : ScopedVariable(vars, var.name(), Value(T(std::forward<U>(value)))) {}
    template <VariableType T>
    ScopedVariable(Variables& vars, const Var<T>& var) : ScopedVariable(vars, var.name()) {}
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    void release() { vars_ = nullptr; }

private:
    Variables* vars_;
    std::string name_;
    std::optional<Value> previous_;  // empty: the variable did not exist
};

// The colour string set for the scope (or only remembered), then put back.
class ScopedColour {
public:
    ScopedColour(Screen& screen, std::string_view colour);
    explicit ScopedColour(Screen& screen);
    ~ScopedColour();
    ScopedColour(const ScopedColour&) = delete;
    ScopedColour& operator=(const ScopedColour&) = delete;
    void release() { screen_ = nullptr; }

private:
    Screen* screen_;
    std::string previous_;
};

// Whether the screen shows the text cursor now, put back at the end of the scope (whatever
// switched it meanwhile: SET CURSOR, the library's CSRON and CSROFF).
class ScopedCursorShown {
public:
    explicit ScopedCursorShown(Screen& screen);
    ~ScopedCursorShown();
    ScopedCursorShown(const ScopedCursorShown&) = delete;
    ScopedCursorShown& operator=(const ScopedCursorShown&) = delete;
    void release() { screen_ = nullptr; }

private:
    Screen* screen_;
    bool shown_;
};

// The text cursor shown (SET CURSOR ON) or hidden for the scope. At its end the setting comes
// back and so does what the screen showed, which need not be what the setting said: the list
// windows hide the cursor through the library for as long as they run.
class ScopedCursor {
public:
    ScopedCursor(Settings& settings, Screen& screen, bool on = true);
    ~ScopedCursor();
    ScopedCursor(const ScopedCursor&) = delete;
    ScopedCursor& operator=(const ScopedCursor&) = delete;
    void release() {
        settings_ = nullptr;
        shown_.release();
    }

private:
    ScopedCursorShown shown_;  // made first, so put back last
    Settings* settings_;
    bool setting_was_;
};

// The whole screen (or a region of it) saved now and restored at the end of the scope.
class ScopedScreen {
public:
    explicit ScopedScreen(Screen& screen);
    ScopedScreen(Screen& screen, int top, int left, int bottom, int right);
    ~ScopedScreen();
    ScopedScreen(const ScopedScreen&) = delete;
    ScopedScreen& operator=(const ScopedScreen&) = delete;
    void release() { screen_ = nullptr; }
    // Restores now (the guard stays in force and restores again at the end).
    void restore_now();
    const std::string& image() const { return image_; }

private:
    Screen* screen_;
    int top_, left_, bottom_, right_;
    std::string image_;
};

}  // namespace tessaro::platform
