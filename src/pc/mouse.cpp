// The mouse driver's state: cursor visibility counter, position within limits, motion counters.
#include "pc/mouse.h"

#include <algorithm>
#include <utility>

namespace tessaro::pc {

int MouseDriver::reset() {
    if (!installed_) return 0;
    visible_counter_ = -1;
    min_x_ = 0;
    max_x_ = 639;
    min_y_ = 0;
    max_y_ = 199;
    // The centre of the screen, on a cell boundary as text-mode positions always are.
    x_ = (min_x_ + max_x_ + 1) / 2 / cell_width_ * cell_width_;
    y_ = (min_y_ + max_y_ + 1) / 2 / 8 * 8;
    mickeys_x_ = mickeys_y_ = 0;
    screen_mask_ = 0x77FF;
    cursor_mask_ = 0x7700;
    event_mask_ = 0;
    ++generation_;
    return 3;
}

void MouseDriver::show() {
    // The counter never goes above 0: one show undoes any number of extra shows.
    if (visible_counter_ < 0) ++visible_counter_;
    ++generation_;
}

void MouseDriver::hide() {
    --visible_counter_;
    ++generation_;
}

void MouseDriver::set_position(int x, int y) {
    x_ = std::clamp(x, min_x_, max_x_);
    y_ = std::clamp(y, min_y_, max_y_);
    ++generation_;
}

void MouseDriver::set_horizontal_limits(int min, int max) {
    if (min > max) std::swap(min, max);
    min_x_ = min;
    max_x_ = max;
    x_ = std::clamp(x_, min_x_, max_x_);
    ++generation_;
}

void MouseDriver::set_vertical_limits(int min, int max) {
    if (min > max) std::swap(min, max);
    min_y_ = min;
    max_y_ = max;
    y_ = std::clamp(y_, min_y_, max_y_);
    ++generation_;
}

void MouseDriver::set_text_cursor(int type, std::uint16_t screen_mask, std::uint16_t cursor_mask) {
    if (type != 0) return;  // hardware cursor: the back end's own cursor is used
    screen_mask_ = screen_mask;
    cursor_mask_ = cursor_mask;
    ++generation_;
}

void MouseDriver::read_motion(int& horizontal, int& vertical) {
    horizontal = mickeys_x_;
    vertical = mickeys_y_;
    mickeys_x_ = mickeys_y_ = 0;
}

void MouseDriver::move_to_cell(int row, int col) {
    const int new_x = std::clamp(col * cell_width_, min_x_, max_x_);
    const int new_y = std::clamp(row * 8, min_y_, max_y_);
    // Counters follow the hand, not the clamped cursor: a move against a limit still counts.
    mickeys_x_ += (col - x_ / cell_width_) * 8;
    mickeys_y_ += (row - y_ / 8) * 16;
    x_ = new_x;
    y_ = new_y;
    ++generation_;
}

}  // namespace tessaro::pc
