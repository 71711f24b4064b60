#include "platform/io/error_screen.h"

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "platform/io/key_codes.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"

namespace tessaro::platform {

namespace {

constexpr int kTop = 9, kLeft = 9, kRight = 70;
constexpr int kTextWidth = kRight - kLeft - 3;
constexpr std::size_t kLabelWidth = 11;  // "Operation: "

// A labelled text cut into lines of the box's width at blanks where it can, the lines after
// the first indented under the text.
void add_wrapped(std::vector<std::string>& lines, std::string_view label, std::string_view text) {
    const std::size_t width = static_cast<std::size_t>(kTextWidth) - kLabelWidth;
    std::string prefix(label);
    prefix.resize(kLabelWidth, ' ');
    do {
        std::size_t n = std::min(text.size(), width);
        if (n < text.size()) {
            const std::size_t blank = text.substr(0, n + 1).rfind(' ');
            if (blank != std::string_view::npos && blank > 0) n = blank;
        }
        lines.push_back(prefix + std::string(text.substr(0, n)));
        text.remove_prefix(n);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        prefix.assign(kLabelWidth, ' ');
    } while (!text.empty());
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
    std::vector<std::string> lines;
    add_wrapped(lines, "Operation:", error.operation);
    add_wrapped(lines, "File:", error.file.empty() ? std::string("(none)") : error.file);
    add_wrapped(lines, "Cause:", error.cause);
    // Text lines, a blank line and the question inside the frame, on the screen.
    const int rows = static_cast<int>(lines.size());
    const int top = std::max(0, std::min(kTop, screen.geometry().max_row - rows - 3));
    const int bottom = std::min(top + rows + 3, screen.geometry().max_row);
    const std::string saved = screen.save(top, kLeft, bottom, kRight);
    const int cursor_row = screen.row(), cursor_col = screen.col();
    const int lastkey = keyboard.lastkey();
    // The answer must be a key pressed after the question is up; what was typed before (an
    // Esc left for a list window, keys typed ahead) waits for whoever it was meant for.
    std::deque<int> earlier = keyboard.set_aside();

    const std::uint8_t attr = screen.iscolor() ? 0x4F : 0x70;
    screen.box(top, kLeft, bottom, kRight, std::string_view("\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA ", 9),
               attr);
    const std::string title = " Error ";
    for (std::size_t i = 0; i < title.size(); ++i)
        screen.put(top, kLeft + (kRight - kLeft + 1 - static_cast<int>(title.size())) / 2 +
                            static_cast<int>(i),
                   static_cast<std::uint8_t>(title[i]), attr);
    const bool ask = error.kind == ErrorKind::Open;
    for (int i = 0; i < rows && top + 1 + i < bottom; ++i)
        screen.say(top + 1 + i, kLeft + 2, lines[static_cast<std::size_t>(i)], attr);
    const std::string question = ask ? "Retry? (Y/N)" : "Press any key to continue...";
    const int question_row = std::max(top + 1, bottom - 1);
    screen.say(question_row, kLeft + 2, question, attr);
    screen.set_cursor(question_row, kLeft + 2 + static_cast<int>(question.size()) + 1);

    ErrorAnswer answer = ErrorAnswer::GiveUp;
    for (;;) {
        const int code = wait_raw_key(keyboard, machine);
        if (!ask) break;
        if (code == 'Y' || code == 'y') {
            answer = ErrorAnswer::Retry;
            break;
        }
        if (code == 'N' || code == 'n' || code == key::kEsc) break;
        machine.speaker.bell();
    }
    screen.restore(top, kLeft, bottom, kRight, saved);
    screen.set_cursor(cursor_row, cursor_col);
    keyboard.set_lastkey(lastkey);
    keyboard.put_back(std::move(earlier));
    return answer;
}

void install_error_screen(ErrorHandler& handler, Screen& screen, Keyboard& keyboard) {
    handler.set_presenter([&screen, &keyboard](const RuntimeError& e) {
        return show_error_screen(screen, keyboard, e);
    });
}

}  // namespace tessaro::platform
