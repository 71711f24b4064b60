// The mouse driver (interrupt 33h services) over the positions and buttons a back end feeds.
// Positions are in mouse units: x = column * cell width (8 in 80 columns), y = row * 8.
#pragma once
#include <cstdint>

namespace tessaro::pc {

namespace button {
constexpr int kLeft = 1, kRight = 2, kMiddle = 4;
}

class MouseDriver {
public:
    // Whether a driver is installed (the 33h vector is not a bare return). Back ends that
    // cannot report a mouse leave it uninstalled.
    bool installed() const { return installed_; }
    void set_installed(bool on) { installed_ = on; }

    // 00h: reset; returns the number of buttons (0 when not installed). Cursor hidden,
    // centred, limits the whole screen.
    int reset();
    void show();   // 01h
    void hide();   // 02h
    bool cursor_shown() const { return visible_counter_ >= 0; }
    // 03h
    int x() const { return x_; }
    int y() const { return y_; }
    int buttons() const { return buttons_; }
    // 04h (clamped to the limits)
    void set_position(int x, int y);
    // 07h / 08h
    void set_horizontal_limits(int min, int max);
    void set_vertical_limits(int min, int max);
    // 0Ah: text cursor (0 software: cell AND screen mask XOR cursor mask)
    void set_text_cursor(int type, std::uint16_t screen_mask, std::uint16_t cursor_mask);
    std::uint16_t screen_mask() const { return screen_mask_; }
    std::uint16_t cursor_mask() const { return cursor_mask_; }
    // 0Bh: motion counters in mickeys since the last reading; reading resets both.
    void read_motion(int& horizontal, int& vertical);
    // Wheel notches since the last reading (negative: up); reading resets the count.
    int read_wheel() {
        const int w = wheel_;
        wheel_ = 0;
        return w;
    }
    // 0Ch: event handler mask (no handler is ever called; kept for the exit call).
    void set_event_mask(std::uint16_t mask) { event_mask_ = mask; }

    // Cell width in mouse units (8, or 16 in 40-column modes and > 80 columns).
    void set_cell_width(int w) { cell_width_ = w; }
    int cell_width() const { return cell_width_; }

    // --- fed by the back end --------------------------------------------------------------
    // The pointer moved to a text cell; motion counters grow by 8 mickeys a column and 16 a
    // row, as the driver's default ratios give.
    void move_to_cell(int row, int col);
    void press(int button_mask) { buttons_ |= button_mask; ++generation_; }
    void release(int button_mask) { buttons_ &= ~button_mask; ++generation_; }
    // The wheel turned by `notches` (negative: away from the user, towards the top). The
    // notches add up until the next reading.
    void turn_wheel(int notches) { wheel_ += notches; ++generation_; }
    int row() const { return y_ / 8; }
    int col() const { return x_ / cell_width_; }
    std::uint64_t generation() const { return generation_; }

private:
    bool installed_ = false;
    int visible_counter_ = -1;
    int x_ = 320, y_ = 96;
    int buttons_ = 0;
    int min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
    int mickeys_x_ = 0, mickeys_y_ = 0;
    int wheel_ = 0;
    int cell_width_ = 8;
    std::uint16_t screen_mask_ = 0x77FF, cursor_mask_ = 0x7700;
    std::uint16_t event_mask_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace tessaro::pc
