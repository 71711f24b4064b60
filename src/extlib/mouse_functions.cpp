#include "extlib/mouse_functions.h"

#include <cstdlib>

#include "extlib/keyboard_functions.h"
#include "pc/machine.h"

namespace tessaro::extlib {

namespace {

constexpr std::array<std::int16_t, 32> kToolkitStart{
    0,                                   // (slot 0 unused)
    1, 1, 0, 0, 0, 0, 0, 0, 0,           // 1..9
    24, 79, 1, 0, 0, 0, 1, 8, 1, -999,   // 10..19
    1, 1, 0, 1, 0, 0, 0, 0, 0, 0, -999,  // 20..30
    0};                                  // 31

void fill_toolkit(Library& lib) {
    for (int i = 1; i <= Library::kToolkitSlots; ++i) lib.toolkit[i] = kToolkitStart[i];
    lib.toolkit[10] = lib.video.max_row();
    lib.toolkit[11] = lib.video.max_col();
    if (lib.video.adapter == 0) lib.toolkit[17] = 0;
}

struct Cell {
    int row, col;
};
Cell cursor_cell(Library& lib) {
    pc::MouseDriver& m = lib.machine().mouse;
    int cell = lib.video.mouse_cell > 0 ? lib.video.mouse_cell : 8;
    return {m.y() / 8, m.x() / cell};
}

bool inside(Cell c, int top, int left, int bottom, int right) {
    auto u = [](int v) { return static_cast<std::uint16_t>(v); };
    return u(top) <= u(c.row) && u(c.row) <= u(bottom) && u(left) <= u(c.col) &&
           u(c.col) <= u(right);
}

int button_mask(NumArg button) {
    int n = button.integer() + 1;
    return n == 3 ? 4 : n;
}

}  // namespace

bool mouse_driver_present(Library& lib) {
    if (lib.mouse.driver == MouseDriverState::Unknown)
        lib.mouse.driver = lib.machine().mouse.installed() ? MouseDriverState::Present
                                                           : MouseDriverState::Absent;
    return lib.mouse.driver == MouseDriverState::Present;
}

void mouse_set_limits(Library& lib) {
    if (!mouse_driver_present(lib)) return;
    pc::MouseDriver& m = lib.machine().mouse;
    lib.toolkit[10] = static_cast<std::int16_t>(lib.video.rows - 1);
    m.set_vertical_limits(0, (lib.video.rows - 1) * 8);
    lib.toolkit[11] = static_cast<std::int16_t>(lib.video.columns - 1);
    m.set_horizontal_limits(0, (lib.video.columns - 1) * lib.video.mouse_cell);
}

void mouse_start(Library& lib) {
    fill_toolkit(lib);
    if (!mouse_driver_present(lib)) return;
    lib.mouse.buttons = lib.machine().mouse.reset();
    mouse_set_limits(lib);
    fill_toolkit(lib);
}

void MOUSE(Library& lib, bool use) {
    if (!use) {
        lib.mouse.driver = MouseDriverState::Absent;
        return;
    }
    lib.mouse.driver = MouseDriverState::Unknown;
    mouse_driver_present(lib);
}

namespace {
void set_cursor(Library& lib, int wanted) {
    if (lib.mouse.cursor_flag == wanted || !mouse_driver_present(lib)) return;
    pc::MouseDriver& m = lib.machine().mouse;
    m.set_text_cursor(0, 0x77FF, 0x7700);
    lib.mouse.cursor_flag = wanted;
    if (wanted) m.show();
    else m.hide();
}
}  // namespace

void M_CSRON(Library& lib) { set_cursor(lib, 1); }
void M_CSROFF(Library& lib) { set_cursor(lib, 0); }

long M_ROW(Library& lib) { return mouse_driver_present(lib) ? cursor_cell(lib).row : -1; }
long M_COL(Library& lib) { return mouse_driver_present(lib) ? cursor_cell(lib).col : -1; }

bool M_REGION(Library& lib, NumArg top, NumArg left, NumArg bottom, NumArg right) {
    if (!mouse_driver_present(lib)) return false;
    return inside(cursor_cell(lib), top.integer(), left.integer(), bottom.integer(),
                  right.integer());
}

long M_AREGION(Library& lib, const platform::Value& tops, const platform::Value& lefts,
               const platform::Value& bottoms, const platform::Value& rights) {
    if (!mouse_driver_present(lib) || !tops.is_array()) return 0;
    auto element = [](const platform::Value& a, std::size_t i) -> int {
        if (!a.is_array() || i >= a.arr()->size()) return 0;
        return NumArg((*a.arr())[i]).integer();
    };
    std::size_t n = tops.arr()->size();
    for (std::size_t i = 0; i < n; ++i) {
        if (inside(cursor_cell(lib), element(tops, i), element(lefts, i), element(bottoms, i),
                   element(rights, i)))
            return static_cast<long>(i + 1);
    }
    return 0;
}

bool _ISBUTTON(Library& lib, NumArg button) {
    if (!mouse_driver_present(lib)) return false;
    return (lib.machine().mouse.buttons() & button_mask(button)) != 0;
}

bool ISBUTTON(Library& lib, NumArg button) {
    if (!mouse_driver_present(lib)) return false;
    bool held = (lib.machine().mouse.buttons() & button_mask(button)) != 0;
    // As WAITKEY without arguments: a poll finding no key releases the time slice, so a loop
    // waiting for a button to be let go does not spin. The slice is a tick at most: the
    // loop's last call (the button up) must not hold up what follows.
    lib.machine().wake_by(lib.machine().timer.time_after_ticks(1));
    waitkey_poll(lib, true);
    return held;
}

long M_VMICKEYS(Library& lib) {
    if (!mouse_driver_present(lib)) return 0;
    int h = 0, v = 0;
    lib.machine().mouse.read_motion(h, v);
    return static_cast<std::int16_t>(v);
}

long M_HMICKEYS(Library& lib) {
    if (!mouse_driver_present(lib)) return 0;
    int h = 0, v = 0;
    lib.machine().mouse.read_motion(h, v);
    return static_cast<std::int16_t>(h);
}

long M_MOVEMENT(Library& lib) {
    if (!mouse_driver_present(lib)) return 0;
    int h = 0, v = 0;
    lib.machine().mouse.read_motion(h, v);
    if (h == 0 && v == 0) return 0;
    if (std::abs(h) >= std::abs(v)) return h > 0 ? 2 : 4;
    return v > 0 ? 3 : 1;
}

void M_CSRPUT(Library& lib, NumArg row, NumArg col) {
    if (!mouse_driver_present(lib)) return;
    int r = row.integer() & 0xFF, c = col.integer() & 0xFF;
    lib.machine().mouse.set_position(c * lib.video.mouse_cell, r * 8);
}

long M_WHEEL(Library& lib) {
    if (!mouse_driver_present(lib)) return 0;
    return lib.machine().mouse.read_wheel();
}

void M_MAXCOL(Library& lib, NumArg left, NumArg right) {
    if (!mouse_driver_present(lib)) return;
    lib.machine().mouse.set_horizontal_limits((left.integer() & 0xFF) * lib.video.mouse_cell,
                                              (right.integer() & 0xFF) * lib.video.mouse_cell);
}

void M_MAXROW(Library& lib, NumArg top, NumArg bottom) {
    if (!mouse_driver_present(lib)) return;
    lib.machine().mouse.set_vertical_limits((top.integer() & 0xFF) * 8,
                                            (bottom.integer() & 0xFF) * 8);
}

long M_DATA(Library& lib, NumArg slot, std::optional<NumArg> value) {
    int n = slot.integer();
    if (n < 1 || n > Library::kToolkitSlots) return -999;
    if (value) {
        if (n == 31) lib.toolkit[n] = value->long_value();
        else lib.toolkit[n] = static_cast<std::int16_t>(value->long_value() & 0xFFFF);
    }
    return n == 31 ? lib.toolkit[n] : static_cast<std::int16_t>(lib.toolkit[n]);
}

std::string M_TITLE(Library& lib, std::optional<std::string_view> title) {
    if (title) {
        std::string_view t = *title;
        auto nul = t.find('\0');
        if (nul != std::string_view::npos) t = t.substr(0, nul);
        lib.title = std::string(t.substr(0, 70));
    }
    return lib.title;
}

std::string M_FRAME(Library& lib, std::optional<std::string_view> frame) {
    if (frame) {
        for (std::size_t i = 0; i < frame->size() && i < 8 && (*frame)[i] != '\0'; ++i)
            lib.frame[i] = static_cast<std::uint8_t>((*frame)[i]);
    }
    return std::string(lib.frame.begin(), lib.frame.end());
}

}  // namespace tessaro::extlib
