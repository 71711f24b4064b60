#include "extlib/video_state.h"

#include "extlib/keyboard_driver.h"
#include "extlib/library.h"
#include "extlib/mouse_functions.h"
#include "pc/machine.h"
#include "platform/io/screen.h"

namespace tessaro::extlib {

namespace {

// The palette table back to its defaults on the adapters PALETTE works on. The table is the
// adapter's, so the registers follow: after a font loaded without a mode set the screen shows
// the colours PALETTE reports.
void reset_palette_table(Library& lib) {
    if (lib.video.adapter != 2 && lib.video.adapter != 3) return;
    for (int r = 0; r < 16; ++r)
        lib.machine().video.set_palette_register(r, kDefaultPaletteTable[static_cast<std::size_t>(r)]);
}

}  // namespace

void detect_adapter(Library& lib, VideoState& state) {
    pc::VideoAdapter& video = lib.machine().video;
    int code = 0;
    if (video.display_combination(code)) {
        switch (code) {
            case 1: state.adapter = 0; state.colour = 0; return;
            case 2: state.adapter = 1; state.colour = 1; return;
            case 4: state.adapter = 2; state.colour = 1; return;
            case 5: state.adapter = 2; state.colour = 0; return;
            case 7: state.adapter = 3; state.colour = 0; return;
            case 8: state.adapter = 3; state.colour = 1; return;
            case 0x0A: state.adapter = 4; state.colour = 1; return;
            case 0x0B: state.adapter = 4; state.colour = 0; return;
            case 0x0C: state.adapter = 4; state.colour = 1; return;
            case 6: state.adapter = 5; state.colour = 1; return;
            default: state.adapter = -1; state.colour = -1; return;
        }
    }
    if (video.mode() == 7) {
        state.adapter = 0;
        state.colour = 0;
        return;
    }
    if (video.ega_information()) {
        state.adapter = 2;
        state.colour = 1;
        return;
    }
    // No CRT controller can be probed through ports here: a colour adapter that answered none
    // of the BIOS questions is the CGA whose controller the probe would have found.
    if (video.type() == pc::AdapterType::CGA) {
        state.adapter = 1;
        state.colour = 1;
        return;
    }
    state.adapter = -1;
    state.colour = -1;
}

void initialise_video_state(Library& lib) {
    lib.keyboard_hook().detect_enhanced();
    pc::VideoAdapter& video = lib.machine().video;
    VideoState s;
    detect_adapter(lib, s);
    if (s.adapter == 0) s.char_height = 14;
    else if (s.adapter == 1) s.char_height = 8;
    s.columns = video.columns();
    s.mode = video.mode();
    s.page = video.active_page();
    s.page_offset = video.page_offset();
    s.rows = 25;
    if (s.adapter >= 2 || s.adapter == -1) {
        s.rows = video.rows();
        s.columns = video.columns();
        s.char_height = video.char_height();
    }
    s.segment = s.colour == 0 ? 0xB000 : 0xB800;
    s.screen_bytes = s.rows * s.columns * 2;
    s.bytes_per_row = s.columns * 2;
    s.mouse_cell = (s.columns >= 81 || s.rows >= 51 || s.columns == 40) ? 16 : 8;
    lib.video = s;
    lib.machine().mouse.set_cell_width(s.mouse_cell);

    platform::ScreenGeometry& g = lib.screen().geometry();
    g.max_row = s.max_row();
    g.max_col = s.max_col();
    g.screen_bytes = s.screen_bytes;
    g.page_offset = s.page_offset;
    g.video_segment = s.segment;
    g.colour = s.segment == 0xB800;
    g.window_row = g.window_col = 0;
    g.cursor_row = g.cursor_col = 0;
    lib.screen().reload_geometry();
}

void set_cursor_shape(Library& lib, std::uint16_t shape) {
    // An EGA beyond 25 rows would need the BIOS's cursor emulation switched off for the call;
    // the emulated BIOS always takes the scan lines literally.
    lib.screen().geometry().cursor_shape = shape;
    lib.machine().video.set_cursor_shape(shape);
}

void video_reset(Library& lib) {
    initialise_video_state(lib);
    mouse_set_limits(lib);
    reset_palette_table(lib);
    std::uint16_t shape = 0x0607;
    if (lib.video.adapter == 2 && lib.video.max_row() != 24) shape = 0x0600;
    set_cursor_shape(lib, shape);
    lib.screen().set_cursor(0, 0);
    lib.screen().geometry().cursor_visible = true;
    std::uint16_t hw = lib.machine().video.cursor_shape();
    set_cursor_shape(lib, static_cast<std::uint16_t>(hw & ~0x2000));
    M_CSROFF(lib);
}

bool standard_25_rows(const Library& lib) {
    return lib.video.char_height == 14 && lib.video.max_row() == 24 && lib.video.max_col() == 79;
}

}  // namespace tessaro::extlib
