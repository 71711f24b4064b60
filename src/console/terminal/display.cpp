#include "console/terminal/display.h"

#include "pc/machine.h"

namespace tessaro::console::terminal {

namespace {
constexpr std::int64_t kCompareMicros = 250'000;  // cells compared at least this often
}  // namespace

void Display::present(pc::Machine& m, std::int64_t now) {
    dirty_ = true;
    if (now - last_frame_ >= kFrameMicros) draw(m, now);
}

void Display::flush(pc::Machine& m, std::int64_t now) {
    dirty_ = true;
    draw(m, now);
}

void Display::settle(pc::Machine& m, std::int64_t now) {
    if (dirty_ && now - last_frame_ >= kFrameMicros) draw(m, now);
}

std::int64_t Display::frame_deadline() const {
    return dirty_ ? last_frame_ + kFrameMicros : kNever;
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
    // nothing to show when the screen, the cursor and the mouse are as last drawn
    DrawState key{m.video.generation(),
                  m.mouse.generation(),
                  m.mouse.x(),
                  m.mouse.y(),
                  m.mouse.cursor_shown() && m.mouse.installed(),
                  m.mouse.screen_mask(),
                  m.mouse.cursor_mask()};
    dirty_ = false;
    last_frame_ = now;
    // Unchanged generations mean nothing to show; now and then the cells are compared
    // anyway, for memory written through a pointer kept from earlier.
    bool check_due = last_frame_ - last_compare_ >= kCompareMicros;
    if (drawn_once_ && key == last_key_ && !force_ && !check_due) return;
    last_key_ = key;
    last_compare_ = last_frame_;
    drawn_once_ = true;
    out_.clear();
    renderer_.render(frame_of(m.video, m.mouse), out_);
    if (!out_.empty()) write_(out_);
    force_ = false;
}

}  // namespace tessaro::console::terminal
