// The run time's SET switches: what they are when the run starts (the language's defaults) and
// the few places where they are read (screen output, field input, expressions, the printer
// channel).
#pragma once
#include <functional>

#include "platform/lang/expression.h"

namespace tessaro::platform {

enum class Device { Screen, Printer };

class Settings {
public:
    // SET BELL: a sound when a field is typed full or a wrong date is refused.
    bool bell() const { return bell_; }
    void set_bell(bool on) { bell_ = on; changed(); }
    // SET CENTURY: dates as mm/dd/yyyy.
    bool century() const { return century_; }
    void set_century(bool on) { century_ = on; changed(); }
    // SET CONFIRM: a field typed full is left only with an exit key.
    bool confirm() const { return confirm_; }
    void set_confirm(bool on) { confirm_ = on; changed(); }
    // SET CONSOLE: unpositioned output (?, ??) appears on the screen.
    bool console() const { return console_; }
    void set_console(bool on) { console_ = on; changed(); }
    // SET CURSOR: the cursor shows during output and input. It is carried out each time it is
    // given, changed or not (the cursor listener): the extension library's CSRON and CSROFF
    // switch the adapter's cursor behind the setting's back, so the setting alone cannot say
    // whether the cursor shows.
    bool cursor() const { return cursor_; }
    void set_cursor(bool on) {
        cursor_ = on;
        if (cursor_listener_) cursor_listener_(on);
        changed();
    }
    // SET DELETED: records marked deleted are skipped.
    bool deleted() const { return deleted_; }
    void set_deleted(bool on) { deleted_ = on; changed(); }
    // SET PRINT: unpositioned output also goes to the printer channel.
    bool print() const { return print_; }
    void set_print(bool on) { print_ = on; changed(); }
    // SET SCOREBOARD: the run time's own messages on row 0 (off: nothing of ours there).
    bool scoreboard() const { return scoreboard_; }
    void set_scoreboard(bool on) { scoreboard_ = on; changed(); }
    // SET WRAP: moving past the last prompt of a menu goes round to the first.
    bool wrap() const { return wrap_; }
    void set_wrap(bool on) { wrap_ = on; changed(); }
    // SET EXACT: "=" on texts compares whole texts.
    bool exact() const { return exact_; }
    void set_exact(bool on) { exact_ = on; changed(); }
    // SETCANCEL(on): whether the cancel key (Alt-C) may stop the program; returns the
    // previous setting.
    bool cancel() const { return cancel_; }
    bool SETCANCEL(bool on) {
        bool old = cancel_;
        cancel_ = on;
        changed();
        return old;
    }
    // Snow avoidance for CGA direct writes: always off here (no snow to avoid).
    bool snow() const { return false; }
    // SET DEVICE TO SCREEN / PRINT: where positioned output (@ ... SAY) goes.
    Device device() const { return device_; }
    void set_device(Device d) { device_ = d; changed(); }

    // Called after every change (the tables follow DELETED and EXACT through it).
    void set_listener(std::function<void(const Settings&)> listener) { listener_ = std::move(listener); }
    // Called at every SET CURSOR (the screen shows or hides the cursor through it).
    void set_cursor_listener(std::function<void(bool)> listener) { cursor_listener_ = std::move(listener); }

    // The options expressions are evaluated with.
    ExpressionOptions expression_options() const { return ExpressionOptions{exact_, century_}; }

private:
    void changed() {
        if (listener_) listener_(*this);
    }

    std::function<void(const Settings&)> listener_;
    std::function<void(bool)> cursor_listener_;
    bool bell_ = true;
    bool century_ = false;
    bool confirm_ = false;
    bool console_ = true;
    bool cursor_ = true;
    bool deleted_ = false;
    bool print_ = false;
    bool scoreboard_ = true;
    bool wrap_ = false;
    bool exact_ = false;
    bool cancel_ = true;
    Device device_ = Device::Screen;
};

}  // namespace tessaro::platform
