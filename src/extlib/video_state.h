// The library's video state: adapter detection, the text geometry read at start-up and after
// every mode or font change (written into the run time's screen geometry too), the video
// reset, the cursor-shape routine and the standard 25-row check.
#pragma once
#include <array>
#include <cstdint>

namespace tessaro::extlib {

class Library;
struct VideoState;

// The palette table after start-up and every video reset (the adapter holds the table).
inline constexpr std::array<std::uint8_t, 16> kDefaultPaletteTable{
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// Fills the adapter type and colour flag of `state` from the adapter's answers.
void detect_adapter(Library& lib, VideoState& state);
// Start-up and every reset: keyboard detection, adapter, geometry, run-time geometry.
void initialise_video_state(Library& lib);
// After SETMODE and the font loaders: initialisation, mouse limits, palette table, cursor
// shape, run-time cursor home and visible, mouse cursor off.
void video_reset(Library& lib);
// Start line in the high byte, end line in the low byte: the run time's shape and the BIOS's.
void set_cursor_shape(Library& lib, std::uint16_t shape);
// The standard 80 x 25 screen with 14-line characters.
bool standard_25_rows(const Library& lib);

}  // namespace tessaro::extlib
