#include "console/terminal/display.h"

#include "pc/machine.h"
#include "pc/screen_snapshot.h"

namespace tessaro::console::terminal {

Display::DrawState Display::state_of(const pc::Machine& m) const {
    return {m.video.generation(),
            m.mouse.generation(),
            m.mouse.x(),
            m.mouse.y(),
            m.mouse.installed() && m.mouse.cursor_shown() && mouse_reported_ && focused_,
            m.mouse.screen_mask(),
            m.mouse.cursor_mask()};
}

bool Display::changed(const pc::Machine& m) const {
    return force_ || !(state_of(m) == drawn_);
}

void Display::present(pc::Machine& m, std::int64_t now) {
    if (!changed(m)) return;
    dirty_ = true;
    if (now - last_frame_ >= kFrameMicros) draw(m, now);
}

void Display::flush(pc::Machine& m, std::int64_t now) {
    if (dirty_ || changed(m)) draw(m, now);
}

void Display::settle(pc::Machine& m, std::int64_t now) {
    if (dirty_ && now - last_frame_ >= kFrameMicros) draw(m, now);
}

std::int64_t Display::frame_deadline() const {
    return dirty_ ? last_frame_ + kFrameMicros : kNever;
}

void Display::set_focus(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    dirty_ = true;
}

void Display::set_color_mode(ColorMode mode) {
    if (mode == renderer_.color_mode()) return;
    renderer_.set_color_mode(mode);
    force_ = true;
    dirty_ = true;
}

void Display::set_terminal_size(int rows, int cols) {
    if (rows == renderer_.terminal_rows() && cols == renderer_.terminal_cols()) return;
    renderer_.set_terminal_size(rows, cols);
    force_ = true;
}

void Display::redraw_all() {
    renderer_.invalidate();
    force_ = true;
}

void Display::draw(pc::Machine& m, std::int64_t now) {
    drawn_ = state_of(m);
    dirty_ = false;
    force_ = false;
    pc::ScreenSnapshot screen = pc::screen_snapshot(m.video, m.mouse);
    screen.mouse_shown = drawn_.pointer;
    out_.clear();
    renderer_.render(screen, out_);
    // a frame that changed nothing on the terminal does not use up the frame interval
    if (out_.empty()) return;
    write_(out_);
    last_frame_ = now;
}

}  // namespace tessaro::console::terminal
