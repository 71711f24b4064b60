#include "extlib/keyboard_driver.h"

#include "extlib/library.h"
#include "pc/machine.h"
#include "platform/io/key_table.h"
#include "platform/io/keyboard.h"
#include "platform/lang/value.h"

namespace tessaro::extlib {

void KeyboardHook::detect_enhanced() {
    pc::BiosKeyboard& kb = lib_.machine().keyboard;
    lib_.enhanced_keyboard = false;
    if (!kb.store_key(0xFFFF)) return;  // an older BIOS refuses the store
    for (int i = 0; i < 16; ++i) {
        auto word = kb.read();
        if (!word) break;
        if (*word == 0xFFFF) {
            lib_.enhanced_keyboard = true;
            return;
        }
    }
}

bool KeyboardHook::key_waiting() {
    bool waiting = lib_.machine().keyboard.check().has_value();
    inactivity_check(waiting);
    return waiting;
}

void KeyboardHook::inactivity_check(bool key_is_waiting) {
    InactivityTimer& t = lib_.timer;
    if (key_is_waiting) {
        t.started = false;
        return;
    }
    if (!t.enabled) return;
    std::uint32_t now = lib_.machine().timer.ticks();
    if (t.timeout != 0) {
        if (!t.started) {
            t.start_tick = now;
            t.started = true;
        }
        std::uint32_t elapsed = now - t.start_tick;
        // The count restarts from 0 at midnight: a start tick after `now` was yesterday's.
        if (now < t.start_tick) elapsed += pc::Timer::kTicksPerDay;
        if (elapsed <= t.timeout) {
            // the wait for a key must end when the time is up, not at some later wake-up
            if (!t.expression.empty()) {
                pc::Machine& m = lib_.machine();
                m.wake_by(m.timer.time_after_ticks(std::int64_t{t.timeout} - elapsed + 1));
            }
            return;
        }
    }
    if (t.expression.empty()) return;
    if (t.timeout == 0) {
        // evaluated at every check with no key: checked again a tick later
        pc::Machine& m = lib_.machine();
        m.wake_by(m.timer.time_after_ticks(1));
    }
    pc::VideoAdapter& video = lib_.machine().video;
    int row = video.cursor_row(), col = video.cursor_col();
    t.enabled = 0;
    std::string text = t.expression;  // the expression may re-arm the timer while it runs
    platform::Value result = lib_.evaluate(text);
    t.enabled = 1;
    t.started = false;
    // the count starts again at the next check, a tick from now at the latest
    lib_.machine().wake_by(lib_.machine().timer.time_after_ticks(1));
    video.set_cursor_position(row, col);
    bool false_or_zero = (result.is_logical() && !result.logical()) ||
                         (result.is_number() && result.num() == 0) || result.is_undefined();
    if (false_or_zero && t.key_code != 0) lib_.keyboard().push(t.key_code);
}

std::optional<int> KeyboardHook::read_key() {
    pc::BiosKeyboard& kb = lib_.machine().keyboard;
    if (lib_.enhanced_keyboard) {
        auto word = kb.read();
        if (!word) return std::nullopt;
        return platform::runtime_key_code(*word);
    }
    auto ch = kb.dos_direct_input();
    if (!ch) return std::nullopt;
    if (*ch != 0) return static_cast<int>(*ch);
    auto scan = kb.dos_direct_input();
    return platform::translate_extended(256 + (scan ? *scan : 0));
}

}  // namespace tessaro::extlib
