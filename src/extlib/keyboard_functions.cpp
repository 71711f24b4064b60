#include "extlib/keyboard_functions.h"

#include "pc/machine.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"

namespace tessaro::extlib {

void TIMEOUT(Library& lib, NumArg ticks, std::string_view expression, std::optional<NumArg> key) {
    InactivityTimer& t = lib.timer;
    if (expression.size() <= 3) {
        t.expression.clear();
        t.timeout = 0;
        t.enabled = 0;
        t.key_code = platform::key::kEsc;
        return;
    }
    t.expression = std::string(expression);
    t.timeout = static_cast<std::uint32_t>(ticks.long_value());
    t.enabled = 1;
    t.started = false;
    if (key) t.key_code = key->integer();
}

long KBDSTAT(Library& lib) {
    std::uint16_t word = lib.machine().keyboard.shift_state();
    if (lib.keyboard().insert_mode()) word |= 0x8000;
    return static_cast<std::int16_t>(word);
}

bool KBDSTAT(Library& lib, NumArg mask) {
    return (static_cast<std::uint16_t>(KBDSTAT(lib)) &
            static_cast<std::uint16_t>(mask.integer())) != 0;
}

void PUTKEY(Library& lib, NumArg code) { lib.keyboard().set_lastkey(code.integer()); }

namespace {
int poll_once(Library& lib) {
    platform::Keyboard& kb = lib.keyboard();
    for (;;) {
        auto code = kb.read_raw();
        if (!code || *code == 0) return 0;
        if (kb.bound(*code)) {
            pc::VideoAdapter& video = lib.machine().video;
            int row = video.cursor_row(), col = video.cursor_col();
            kb.run_bound(*code);
            video.set_cursor_position(row, col);
            continue;
        }
        return *code;
    }
}
}  // namespace

int waitkey_poll(Library& lib, bool release) {
    lib.machine().poll();
    int code = poll_once(lib);
    if (code == 0 && release) {
        lib.machine().idle();
        code = poll_once(lib);
    }
    lib.keyboard().set_lastkey(code);
    return code;
}

long WAITKEY(Library& lib, std::optional<NumArg> ticks) {
    if (!ticks) return waitkey_poll(lib, true);
    int n = ticks->integer();
    if (n == 0) {
        for (;;) {
            int code = waitkey_poll(lib, true);
            if (code != 0) return code;
        }
    }
    if (n < 0) return waitkey_poll(lib, true);
    std::uint16_t noted = static_cast<std::uint16_t>(lib.machine().timer.ticks());
    int counted = 0;
    for (;;) {
        int code = waitkey_poll(lib, false);
        if (code != 0) return code;
        std::uint16_t now = static_cast<std::uint16_t>(lib.machine().timer.ticks());
        if (now != noted) {
            ++noted;
            if (++counted >= n) {
                lib.keyboard().set_lastkey(0);
                return 0;
            }
            continue;
        }
        lib.machine().wake_by(lib.machine().timer.time_after_ticks(1));
        lib.machine().idle();
    }
}

}  // namespace tessaro::extlib
