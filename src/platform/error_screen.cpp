#include "platform/error_screen.h"

#include <algorithm>
#include <string>

#include "pc/machine.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace tessaro::platform {

namespace {

constexpr int kTop = 9, kBottom = 15, kLeft = 9, kRight = 70;
constexpr int kTextWidth = kRight - kLeft - 3;

std::string fit(std::string s) {
    if (static_cast<int>(s.size()) > kTextWidth) s.resize(static_cast<std::size_t>(kTextWidth));
    return s;
}

// A key from the BIOS side without running key procedures: the error must be answered first.
int wait_raw_key(Keyboard& keyboard, pc::Machine& machine) {
    for (;;) {
        auto code = keyboard.read_raw();
        if (code && *code != 0) return *code;
        if (!code) machine.idle();
    }
}

}  // namespace

ErrorAnswer show_error_screen(Screen& screen, Keyboard& keyboard, const RuntimeError& error) {
    pc::Machine& machine = screen.machine();
    const int bottom = std::min(kBottom, screen.geometry().max_row);
    const std::string saved = screen.save(kTop, kLeft, bottom, kRight);
    const int cursor_row = screen.row(), cursor_col = screen.col();
    const int lastkey = keyboard.lastkey();

    const std::uint8_t attr = screen.iscolor() ? 0x4F : 0x70;
    screen.box(kTop, kLeft, bottom, kRight, std::string_view("\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA ", 9),
               attr);
    const std::string title = " Error ";
    for (std::size_t i = 0; i < title.size(); ++i)
        screen.put(kTop, kLeft + (kRight - kLeft + 1 - static_cast<int>(title.size())) / 2 +
                             static_cast<int>(i),
                   static_cast<std::uint8_t>(title[i]), attr);
    const bool ask = error.kind == ErrorKind::Open;
    screen.say(kTop + 1, kLeft + 2, fit("Operation: " + error.operation), attr);
    screen.say(kTop + 2, kLeft + 2, fit("File:      " + (error.file.empty() ? std::string("(none)") : error.file)), attr);
    screen.say(kTop + 3, kLeft + 2, fit("Cause:     " + error.cause), attr);
    const std::string question = ask ? "Retry? (Y/N)" : "Press any key to continue...";
    screen.say(kTop + 5, kLeft + 2, question, attr);
    screen.set_cursor(kTop + 5, kLeft + 2 + static_cast<int>(question.size()) + 1);

    ErrorAnswer answer = ErrorAnswer::GiveUp;
    for (;;) {
        const int code = wait_raw_key(keyboard, machine);
        if (!ask) break;
        if (code == 'Y' || code == 'y') {
            answer = ErrorAnswer::Retry;
            break;
        }
        if (code == 'N' || code == 'n' || code == 27) break;
        machine.speaker.bell();
    }
    screen.restore(kTop, kLeft, bottom, kRight, saved);
    screen.set_cursor(cursor_row, cursor_col);
    keyboard.set_lastkey(lastkey);
    return answer;
}

void install_error_screen(ErrorHandler& handler, Screen& screen, Keyboard& keyboard) {
    handler.set_presenter([&screen, &keyboard](const RuntimeError& e) {
        return show_error_screen(screen, keyboard, e);
    });
}

}  // namespace tessaro::platform
