// When and what the terminal is drawn: the renderer fed with frames of the emulated adapter
// and mouse, at most one frame each frame interval, a frame held back until the wait for
// input gives it its turn. Only a frame that writes something counts: a present with nothing
// new neither draws nor holds anything back, so the first change after a quiet spell is drawn
// at once, and so is the first change after a key. The mouse cursor is drawn only once the terminal has reported the mouse, and not
// while the terminal window has lost the focus. Time comes in as an argument and bytes go
// out through a callback, so the policy runs the same on a tty, in a test and in a benchmark.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "console/terminal/renderer.h"

namespace tessaro::pc {
class Machine;
}

namespace tessaro::console::terminal {

class Display {
  public:
    static constexpr std::int64_t kFrameMicros = 16'000;  // about 60 frames a second
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    static constexpr std::int64_t kLongAgo = std::numeric_limits<std::int64_t>::min() / 2;

    using Write = std::function<void(std::string_view)>;
    explicit Display(Write write) : write_(std::move(write)) {}

    Renderer& renderer() { return renderer_; }
    const Renderer& renderer() const { return renderer_; }

    // Video memory, cursor or mouse may have changed: drawn now when the frame interval
    // allows, else held back.
    void present(pc::Machine& m, std::int64_t now);
    // Whatever is held back is drawn now (before a child runs, before exit, after a resize).
    void flush(pc::Machine& m, std::int64_t now);
    // Draws a held-back frame whose turn has come.
    void settle(pc::Machine& m, std::int64_t now);
    // When the wait for input must end for a held-back frame; kNever when none is held.
    std::int64_t frame_deadline() const;
    // A colour mode learnt late (the terminal's answer came after the first frame): every
    // cell is drawn again in it at the next frame.
    void set_color_mode(ColorMode mode);
    // The window's size; a new size repaints everything in the next frame.
    void set_terminal_size(int rows, int cols);
    // The terminal's contents are unknown (start, resize, after a child): the next frame
    // clears and repaints everything.
    void redraw_all();
    // A key arrived: what it changes is drawn at once, whenever the last frame was.
    void key_arrived() { last_frame_ = kLongAgo; }
    // The terminal reported the mouse (a move, a press): from now on its cursor is drawn.
    void mouse_reported() { mouse_reported_ = true; }
    // Focus in and out of the terminal window (when the terminal reports it); the pointer
    // goes or comes back at the next frame, with no poll of the machine needed.
    void set_focus(bool focused);

  private:
    struct DrawState {
        std::uint64_t video_generation, mouse_generation;
        int x, y;
        bool pointer;
        std::uint16_t screen_mask, cursor_mask;
        bool operator==(const DrawState&) const = default;
    };
    DrawState state_of(const pc::Machine& m) const;
    bool changed(const pc::Machine& m) const;
    void draw(pc::Machine& m, std::int64_t now);

    Write write_;
    Renderer renderer_;
    std::string out_;
    bool dirty_ = false;  // a change is held back for its frame
    bool force_ = true;   // draw whatever the state says (nothing drawn yet, size, redraw)
    bool mouse_reported_ = false;
    bool focused_ = true;
    DrawState drawn_{};
    std::int64_t last_frame_ = kLongAgo;
};

}  // namespace tessaro::console::terminal
