#include "app/keytest/key_tester.h"

#include <csignal>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "platform/io/key_codes.h"
#include "platform/io/key_table.h"

namespace tessaro::app {
namespace {

constexpr std::uint8_t kNormal = 0x07;
constexpr std::uint8_t kBright = 0x0F;
constexpr std::uint8_t kBar = 0x70;
constexpr std::uint8_t kValue = 0x0E;

constexpr int kGridTop = 2;      // header row of the character grid; rows 3-18 hold it
constexpr int kGridLeft = 1;
constexpr int kColoursLeft = 42; // rows 2-9: backgrounds 0-7, 16 foregrounds each
constexpr int kInfoLeft = 40;
constexpr int kInfoTop = 12;
constexpr int kInfoWidth = 40;
constexpr int kShiftRow = 20;
constexpr int kHistoryRow = 21;
constexpr int kHintRow = 23;
constexpr std::size_t kHistory = 10;

std::string format(const char* fmt, auto... args) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

class KeyTester {
public:
    explicit KeyTester(pc::Machine& machine) : m_(machine), video_(machine.video) {}

    int run(const KeyTesterOptions& options) {
        video_.set_mode(video_.colour() ? 3 : 7);
        video_.set_cursor_shape(0x2000);  // hidden: the tester has no input field
        draw_static();
        pc::MouseDriver& mouse = m_.mouse;
        if (mouse.installed()) {
            mouse.reset();
            mouse.set_text_cursor(0, 0x77FF, 0x7700);
            mouse.show();
        }
        remember_mouse();
        shift_ = m_.keyboard.shift_state();
        draw_state();
        if (options.crash_after_first_frame) {
            if (pc::Console* console = m_.console()) {
                console->present(m_);
                console->flush(m_);
            }
            std::raise(SIGSEGV);
        }
        bool esc_once = false;
        for (;;) {
            m_.idle();
            bool changed = false;
            while (auto word = m_.keyboard.read()) {
                word_ = *word;
                code_ = platform::runtime_key_code(*word);
                have_key_ = true;
                ++events_;
                history_.push_back(platform::key_code_name(code_));
                if (history_.size() > kHistory) history_.pop_front();
                changed = true;
                if (code_ == platform::key::kEsc) {
                    if (esc_once) {
                        draw_state();
                        if (mouse.installed()) mouse.hide();
                        return 0;
                    }
                    esc_once = true;
                } else {
                    esc_once = false;
                }
            }
            esc_pending_ = esc_once;
            if (mouse.row() != mouse_row_ || mouse.col() != mouse_col_ ||
                mouse.buttons() != buttons_) {
                remember_mouse();
                ++events_;
                changed = true;
            }
            int mx = 0, my = 0;
            mouse.read_motion(mx, my);
            if (mx || my) {
                motion_x_ = mx;
                motion_y_ = my;
                total_x_ += mx;
                total_y_ += my;
                changed = true;
            }
            if (m_.keyboard.shift_state() != shift_) {
                shift_ = m_.keyboard.shift_state();
                changed = true;
            }
            if (changed) draw_state();
        }
    }

private:
    void text(int row, int col, std::string_view s, std::uint8_t attr) {
        for (std::size_t i = 0; i < s.size() && col + static_cast<int>(i) < video_.columns(); ++i)
            video_.put(row, col + static_cast<int>(i), static_cast<std::uint8_t>(s[i]), attr);
    }
    // A label and its value, the rest of the field blanked.
    void field(int row, std::string_view label, const std::string& value) {
        std::string line(kInfoWidth, ' ');
        line.replace(0, label.size(), label);
        text(row, kInfoLeft, line, kNormal);
        text(row, kInfoLeft + static_cast<int>(label.size()), value, kValue);
    }

    void draw_static() {
        std::string bar(video_.columns(), ' ');
        bar.replace(1, 18, "Tessaro key tester");
        const std::string_view ends = "Esc twice in a row ends";
        bar.replace(bar.size() - ends.size() - 1, ends.size(), ends);
        text(0, 0, bar, kBar);

        text(kGridTop - 1, kGridLeft, "Code page 437", kBright);
        for (int lo = 0; lo < 16; ++lo)
            text(kGridTop, kGridLeft + 3 + 2 * lo, format("%X", lo), kBright);
        for (int hi = 0; hi < 16; ++hi) {
            text(kGridTop + 1 + hi, kGridLeft, format("%X_", hi), kBright);
            for (int lo = 0; lo < 16; ++lo)
                video_.put(kGridTop + 1 + hi, kGridLeft + 3 + 2 * lo,
                           static_cast<std::uint8_t>(hi * 16 + lo), kNormal);
        }

        text(kGridTop - 1, kColoursLeft, "Colours: background x 16 + foreground", kBright);
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg) {
                const auto attr = static_cast<std::uint8_t>(bg * 16 + fg);
                text(kGridTop + bg, kColoursLeft + 2 * fg, format("%02X", attr), attr);
            }
        text(kGridTop + 8, kColoursLeft, "Bit 7 (80h) makes the character blink", kNormal);
    }

    void remember_mouse() {
        mouse_row_ = m_.mouse.row();
        mouse_col_ = m_.mouse.col();
        buttons_ = m_.mouse.buttons();
    }

    void draw_state() {
        if (have_key_) {
            field(kInfoTop, "Key word : ",
                  format("%04X  scan %02X  char %02X", word_, word_ >> 8, word_ & 0xFF));
            const std::uint8_t ch = word_ & 0xFF;
            if (ch != 0) video_.put(kInfoTop, kInfoLeft + 35, ch, kValue);
            field(kInfoTop + 1, "Key code : ",
                  format("%d  ", code_) + platform::key_code_name(code_));
        } else {
            field(kInfoTop, "Key word : ", "press a key");
            field(kInfoTop + 1, "Key code : ", "");
        }
        if (m_.mouse.installed()) {
            field(kInfoTop + 2, "Mouse    : ", format("row %d  col %d", mouse_row_, mouse_col_));
            std::string held;
            if (buttons_ & pc::button::kLeft) held += "left ";
            if (buttons_ & pc::button::kRight) held += "right ";
            if (buttons_ & pc::button::kMiddle) held += "middle ";
            field(kInfoTop + 3, "Buttons  : ", held.empty() ? "none" : held);
            field(kInfoTop + 4, "Motion   : ", format("x %d  y %d  total %d %d", motion_x_,
                                                      motion_y_, total_x_, total_y_));
        } else {
            field(kInfoTop + 2, "Mouse    : ", "no mouse driver");
        }
        field(kInfoTop + 5, "Events   : ", format("%d", events_));

        static constexpr const char* kBits[8] = {"RShift", "LShift", "Ctrl", "Alt",
                                                 "Scroll", "Num",    "Caps", "Ins"};
        std::string line(video_.columns() - 2, ' ');
        const std::string head = format("Shift state %02X: ", shift_);
        line.replace(0, head.size(), head);
        text(kShiftRow, kGridLeft, line, kNormal);
        int col = kGridLeft + static_cast<int>(head.size());
        for (int bit = 0; bit < 8; ++bit) {
            const std::string name = kBits[bit];
            const bool on = shift_ & (1 << bit);
            text(kShiftRow, col, on ? name : std::string(name.size(), '-'), on ? kValue : kNormal);
            col += static_cast<int>(name.size()) + 1;
        }

        // The newest keys are kept when they do not all fit.
        const std::size_t width = static_cast<std::size_t>(video_.columns() - 2);
        std::string keys;
        for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
            if (10 + keys.size() + 1 + it->size() > width) break;
            keys = " " + *it + keys;
        }
        std::string history_line = "Last keys:" + keys;
        history_line.resize(width, ' ');
        text(kHistoryRow, kGridLeft, history_line, kNormal);

        std::string hint(video_.columns() - 2, ' ');
        if (esc_pending_) hint.replace(0, 30, "Press Esc again to end.       ");
        text(kHintRow, kGridLeft, hint, kBright);
    }

    pc::Machine& m_;
    pc::VideoAdapter& video_;
    std::uint16_t word_ = 0;
    int code_ = 0;
    bool have_key_ = false;
    bool esc_pending_ = false;
    int events_ = 0;
    std::deque<std::string> history_;
    int mouse_row_ = 0, mouse_col_ = 0, buttons_ = 0;
    int motion_x_ = 0, motion_y_ = 0, total_x_ = 0, total_y_ = 0;
    std::uint8_t shift_ = 0;
};

}  // namespace

int run_key_tester(pc::Machine& machine, const KeyTesterOptions& options) {
    return KeyTester(machine).run(options);
}

}  // namespace tessaro::app
