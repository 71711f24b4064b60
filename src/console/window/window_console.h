// The window back end: the emulated text screen drawn pixel for pixel in a window of its own
// (SDL2), from the character generator's glyphs and the palette registers, with blinking, the
// hardware cursor and the mouse driver's text cursor; the keyboard by scan codes, the mouse
// in the driver's units, the speaker through the sound card, and programs run on a
// pseudo-terminal drawn in the same window.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/window/picture.h"
#include "pc/console.h"

namespace tessaro::pc {
class Machine;
}

namespace tessaro::console {

struct WindowOptions {
    // Whole multiple of the screen the window opens at; 0: TESSARO_WINDOW_SCALE, else the
    // largest (up to 3) that fits the desktop.
    int scale = 0;
    // The frame kept at 4:3 (TESSARO_WINDOW_ASPECT=4:3).
    bool four_by_three = false;
    bool sound = true;  // TESSARO_SOUND=off silences it
    // For tests and benchmarks: called at every wait instead of sleeping there; it may push
    // window events (SDL_PushEvent) and move a virtual clock.
    std::function<void(pc::Machine&)> on_wait;
    // Microseconds of a steady clock for blinking and the frame rate; the host's when empty.
    std::function<std::int64_t()> clock;
};

// The options as the environment gives them (TESSARO_WINDOW_SCALE, TESSARO_WINDOW_ASPECT,
// TESSARO_SOUND).
WindowOptions window_options_from_environment();

// Whether there is a display to open a window on: DISPLAY or WAYLAND_DISPLAY, or a video
// driver named in SDL_VIDEODRIVER (the off-screen one needs none). False with the reason.
bool display_available(std::string* why);

class WindowConsole : public pc::Console {
public:
    // The window's pixels as shown now (whatever was held back drawn first).
    struct Image {
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row
        std::uint32_t at(int x, int y) const {
            return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)];
        }
    };
    virtual Image screenshot(pc::Machine& machine) = 0;
    // Where the text screen lies in the window.
    virtual const window::Layout& layout() const = 0;
    // Cells painted since the window opened (a measure of the drawing work).
    virtual std::uint64_t cells_painted() const = 0;
};

// Opens the window; null with the reason in `error` when it cannot be opened.
std::unique_ptr<WindowConsole> make_window_console(pc::Machine& machine,
                                                   const WindowOptions& options,
                                                   std::string* error);

}  // namespace tessaro::console
