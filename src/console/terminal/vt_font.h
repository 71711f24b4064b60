// The emulated adapter's font shown on a Linux virtual console: when the character generator
// holds glyphs other than the ROM's (a character-set font was loaded), those glyphs replace
// the console font's glyphs of the same characters, the rest of the console's own font kept.
// The console's own font is read first and put back on every way out: normal end, signals,
// a stop, and before another program gets the terminal (the terminal session's restore path
// calls restore_console_font_now). Anywhere but a Linux virtual console nothing happens: the
// glyphs stay in the adapter for a back end that can draw them.
//
// Rules:
// - Only a virtual console counts: TERM is "linux", the terminal is /dev/ttyN or
//   /dev/console, and the keyboard-type question is answered.
// - A glyph is shown where the console's Unicode map puts the character the renderer writes
//   for its code (the code itself when the console has no map).
// - Glyphs are fitted to the console's cell: whole multiples of the 8 pixels and the
//   adapter's lines, the rest split as blank margins; a smaller cell samples the glyph.
// - A font the console cannot take (too wide, too tall, refused) is given up for the run.
#pragma once
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tessaro::pc {
struct ScreenSnapshot;
}

namespace tessaro::console::terminal {

// A console font as the font ioctl exchanges it: `count` glyphs, each 32 rows of
// (width + 7) / 8 bytes, the first `height` rows used, bit 7 of a row's first byte leftmost.
struct ConsoleFont {
    static constexpr int kRowsPerGlyph = 32;
    int width = 8, height = 16, count = 256;
    std::vector<std::uint8_t> data;

    int bytes_per_row() const { return (width + 7) / 8; }
    std::size_t glyph_bytes() const {
        return static_cast<std::size_t>(kRowsPerGlyph * bytes_per_row());
    }
};

// One console position and the Unicode character it shows.
using UnicodePair = std::pair<char32_t, int>;

// An 8-pixel glyph of `lines` rows fitted to the console's cell, in the console's layout
// (glyph_bytes() of `font`).
std::vector<std::uint8_t> fit_glyph(std::span<const std::uint8_t> glyph, int lines,
                                    const ConsoleFont& font);

// The console font to load: `own` with the glyphs of every code whose adapter glyph differs
// from the ROM's put at the positions the map gives for that code. `changed` tells whether
// any glyph differed at all.
ConsoleFont merged_font(const ConsoleFont& own, std::span<const std::uint8_t> glyphs,
                        std::span<const std::uint8_t> rom, int lines,
                        const std::vector<UnicodePair>& map, bool& changed);

class VtFont {
public:
    // Shows what the adapter's character generator holds, when it changed since the last
    // call (or the console's own font was put back meanwhile). `fd` is the terminal.
    void follow(int fd, const pc::ScreenSnapshot& screen);

private:
    enum class Kind { Unknown, Console, Other };
    Kind kind_ = Kind::Unknown;
    std::uint64_t seen_ = 0;
    bool shown_ = false;
};

// Async-signal-safe: puts the console's own font back when ours is in.
void restore_console_font_now();

}  // namespace tessaro::console::terminal
