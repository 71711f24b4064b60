#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "console/terminal/colors.h"
#include "console/terminal/renderer.h"
#include "pc/screen_snapshot.h"
#include "pc/video.h"

namespace tessaro::console::terminal {
namespace {

using pc::ega_to_rgb;

// A screen of the emulated adapter, without the adapter.
struct Screen {
    int rows = 25;
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(80 * 50 * 2);
    std::array<std::uint8_t, 16> palette = pc::kDefaultPalette;
    bool colour = true;
    bool blink_enabled = true;
    bool cursor_visible = false;
    int cursor_row = 0, cursor_col = 0;
    std::uint16_t cursor_shape = 0x0607;
    bool mouse_shown = false;
    int mouse_row = 0, mouse_col = 0;

    // When tracked, the screen says which rows changed since a generation, as the adapter does.
    bool tracked = false;
    std::uint64_t generation = 1;
    std::vector<std::uint64_t> row_generations = std::vector<std::uint64_t>(50, 0);

    Screen() { fill(' ', 0x07); }
    void fill(std::uint8_t ch, std::uint8_t attr) {
        for (std::size_t i = 0; i < mem.size(); i += 2) {
            mem[i] = ch;
            mem[i + 1] = attr;
        }
        ++generation;
        for (auto& g : row_generations) g = generation;
    }
    void put(int r, int c, std::uint8_t ch, std::uint8_t attr) {
        mem[static_cast<std::size_t>(r * 80 + c) * 2] = ch;
        mem[static_cast<std::size_t>(r * 80 + c) * 2 + 1] = attr;
        row_generations[static_cast<std::size_t>(r)] = ++generation;
    }
    void text(int r, int c, const std::string& s, std::uint8_t attr) {
        for (std::size_t i = 0; i < s.size(); ++i)
            put(r, c + static_cast<int>(i), static_cast<std::uint8_t>(s[i]), attr);
    }
    pc::ScreenSnapshot frame() const {
        pc::ScreenSnapshot f;
        f.rows = rows;
        f.cells = mem.data();
        f.type = colour ? pc::AdapterType::VGA : pc::AdapterType::MDA;
        f.palette = pc::palette_colours(palette);
        f.blink_enabled = blink_enabled;
        f.cursor_visible = cursor_visible;
        f.cursor_row = cursor_row;
        f.cursor_col = cursor_col;
        f.cursor_shape = cursor_shape;
        f.mouse_shown = mouse_shown;
        f.mouse_row = mouse_row;
        f.mouse_col = mouse_col;
        if (tracked) {
            f.generation = generation;
            f.row_generations = row_generations.data();
        }
        return f;
    }
};

std::string render(Renderer& r, const Screen& s) {
    std::string out;
    r.render(s.frame(), out);
    return out;
}

// Just enough of a terminal to replay what the renderer writes: cursor moves, text, SGR
// (24-bit and monochrome), clear.
struct VtModel {
    struct Look {
        bool has_fg = false, has_bg = false;
        Rgb fg, bg;
        bool blink = false, bold = false, underline = false, inverse = false;
    };
    struct Cell {
        std::string text = " ";
        Look look;
    };
    int rows, cols;
    std::vector<Cell> grid;
    int r = 0, c = 0;
    Look look;
    bool cursor_visible = true;
    int cursor_style = 0;
    bool wrote_outside = false;

    VtModel(int rows_, int cols_) : rows(rows_), cols(cols_), grid(rows_ * cols_) {}
    Cell& at(int row, int col) { return grid[static_cast<std::size_t>(row * cols + col)]; }

    void sgr(const std::vector<int>& p) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            int v = p[i];
            if (v == 0) look = Look{};
            else if (v == 1) look.bold = true;
            else if (v == 4) look.underline = true;
            else if (v == 5) look.blink = true;
            else if (v == 25) look.blink = false;
            else if (v == 7) look.inverse = true;
            else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
                Rgb c{static_cast<std::uint8_t>(p[i + 2]), static_cast<std::uint8_t>(p[i + 3]),
                      static_cast<std::uint8_t>(p[i + 4])};
                if (v == 38) { look.fg = c; look.has_fg = true; }
                else { look.bg = c; look.has_bg = true; }
                i += 4;
            } else {
                ADD_FAILURE() << "unexpected SGR " << v;
            }
        }
    }

    void feed(const std::string& s) {
        std::size_t i = 0;
        while (i < s.size()) {
            unsigned char b = static_cast<unsigned char>(s[i]);
            if (b == 0x1b) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[');
                std::size_t j = i + 2;
                bool priv = j < s.size() && s[j] == '?';
                if (priv) ++j;
                std::vector<int> p;
                int cur = -1;
                while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) {
                    if (s[j] == ';') { p.push_back(cur < 0 ? 0 : cur); cur = -1; }
                    else cur = (cur < 0 ? 0 : cur * 10) + (s[j] - '0');
                    ++j;
                }
                if (cur >= 0) p.push_back(cur);
                std::string inter;
                while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) inter += s[j++];
                ASSERT_LT(j, s.size());
                char f = s[j];
                i = j + 1;
                if (priv) {
                    if (p.size() == 1 && p[0] == 25) cursor_visible = f == 'h';
                    continue;
                }
                if (inter == " " && f == 'q') { cursor_style = p.empty() ? 0 : p[0]; continue; }
                ASSERT_TRUE(inter.empty());
                switch (f) {
                    case 'H':
                        r = (p.size() > 0 ? p[0] : 1) - 1;
                        c = (p.size() > 1 ? p[1] : 1) - 1;
                        break;
                    case 'C': c += p.empty() ? 1 : p[0]; break;
                    case 'J': for (auto& cell : grid) cell = Cell{}; break;
                    case 'm': sgr(p.empty() ? std::vector<int>{0} : p); break;
                    default: ADD_FAILURE() << "unexpected CSI final " << f;
                }
                continue;
            }
            if (b == '\r') { c = 0; ++i; continue; }
            if (b == '\n') { ++r; ++i; continue; }
            std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            if (r < 0 || r >= rows || c < 0 || c >= cols) {
                wrote_outside = true;
            } else {
                at(r, c) = Cell{s.substr(i, len), look};
            }
            ++c;
            i += len;
        }
    }

    // Whether the terminal shows the screen's cells (colours through the palette).
    void expect_shows(const Screen& s, int shown_rows, int shown_cols) {
        for (int row = 0; row < shown_rows; ++row)
            for (int col = 0; col < shown_cols; ++col) {
                std::uint8_t ch = s.mem[static_cast<std::size_t>(row * 80 + col) * 2];
                std::uint8_t attr = s.mem[static_cast<std::size_t>(row * 80 + col) * 2 + 1];
                const Cell& cell = at(row, col);
                std::string want = ch == 0 ? " " : std::string(pc::cp437_utf8(ch));
                ASSERT_EQ(cell.text, want) << "at " << row << "," << col;
                ASSERT_TRUE(cell.look.has_fg && cell.look.has_bg) << row << "," << col;
                ASSERT_EQ(cell.look.fg, ega_to_rgb(s.palette[attr & 15])) << row << "," << col;
                ASSERT_EQ(cell.look.bg, ega_to_rgb(s.palette[(attr >> 4) & 7])) << row << "," << col;
                ASSERT_EQ(cell.look.blink, (attr & 0x80) != 0) << row << "," << col;
            }
    }
};

int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

// Whether every cell is compared or only the rows the screen says changed, the terminal
// always ends up showing the screen (the pointer drawn over it, not left behind).
TEST(Renderer, ReplayedOutputAlwaysShowsTheScreen) {
    for (bool tracked : {false, true}) {
        SCOPED_TRACE(tracked ? "changed rows only" : "every cell");
        Renderer r;
        r.set_color_mode(ColorMode::TrueColor);
        Screen s;
        s.tracked = tracked;
        VtModel vt(25, 80);
        std::mt19937 rng(7);
        for (int frame = 0; frame < 300; ++frame) {
            int changes = static_cast<int>(rng() % 40);
            for (int i = 0; i < changes; ++i)
                s.put(static_cast<int>(rng() % 25), static_cast<int>(rng() % 80),
                      static_cast<std::uint8_t>(rng() % 256), static_cast<std::uint8_t>(rng() % 256));
            if (frame % 50 == 49) s.palette[rng() % 16] = static_cast<std::uint8_t>(rng() % 64);
            if (frame % 97 == 0) s.fill(static_cast<std::uint8_t>(rng() % 256), 0x1F);
            if (frame % 7 == 0) {
                s.mouse_shown = rng() % 4 != 0;
                s.mouse_row = static_cast<int>(rng() % 25);
                s.mouse_col = static_cast<int>(rng() % 80);
            }
            vt.feed(render(r, s));
            Screen shown = s;  // the pointer as the terminal should show it
            if (s.mouse_shown) {
                const std::size_t at = static_cast<std::size_t>(s.mouse_row * 80 + s.mouse_col) * 2;
                std::uint16_t word = static_cast<std::uint16_t>(s.mem[at + 1] << 8 | s.mem[at]);
                word = static_cast<std::uint16_t>((word & 0x77FF) ^ 0x7700);
                shown.mem[at] = static_cast<std::uint8_t>(word & 0xFF);
                shown.mem[at + 1] = static_cast<std::uint8_t>(word >> 8);
            }
            ASSERT_NO_FATAL_FAILURE(vt.expect_shows(shown, 25, 80)) << "frame " << frame;
        }
        EXPECT_FALSE(vt.wrote_outside);
    }
}

// With the rows that changed known, a frame looks at those rows only (and at the rows the
// pointer leaves and enters); without, at every cell.
TEST(Renderer, OnlyTheRowsThatChangedAreLookedAt) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    Screen s;
    s.tracked = true;
    render(r, s);  // the first frame: every cell
    auto compared = [&](const std::function<void()>& change) {
        const std::uint64_t before = r.stats().cells_compared;
        change();
        render(r, s);
        return r.stats().cells_compared - before;
    };
    EXPECT_EQ(compared([] {}), 0u) << "nothing changed";
    EXPECT_EQ(compared([&] { s.put(4, 4, 'x', 0x1F); }), 80u);
    EXPECT_EQ(compared([&] {
                  s.put(1, 0, 'y', 0x1F);
                  s.put(20, 79, 'z', 0x1F);
              }),
              160u);
    EXPECT_EQ(compared([&] {
                  s.mouse_shown = true;
                  s.mouse_row = 7;
              }),
              80u);
    EXPECT_EQ(compared([&] { s.mouse_row = 9; }), 160u) << "the row left and the row entered";
    EXPECT_EQ(compared([&] { s.palette[1] = 9; }), 80u * 25u) << "new colours: every cell";
    s.tracked = false;
    EXPECT_EQ(compared([] {}), 80u * 25u);
}

TEST(Renderer, OnlyChangedCellsAreWritten) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    Screen s;
    s.fill(' ', 0x1F);
    std::string first = render(r, s);
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
    // one SGR for a screen of one attribute (after the reset that goes with the clear)
    EXPECT_EQ(count(first, "m"), 2);
    EXPECT_EQ(render(r, s), "") << "nothing changed, nothing written";

    s.put(5, 10, 'X', 0x1F);
    EXPECT_EQ(render(r, s), "\x1b[6;11HX");
    s.put(5, 11, 'Y', 0x1F);
    s.put(5, 13, 'Z', 0x1F);
    // the terminal's cursor is already there; a one-cell gap is rewritten rather than jumped
    EXPECT_EQ(render(r, s), "Y Z");
    s.put(6, 0, 'A', 0x1F);
    s.put(7, 0, 'B', 0x1E);
    s.put(9, 70, 'C', 0x1E);
    // next row starts by CR LF; the attribute change costs only the foreground
    EXPECT_EQ(render(r, s), "\r\nA\r\n\x1b[38;2;255;255;85mB\x1b[10;71HC");
}

TEST(Renderer, TwoChangedLinesStayCheap) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    Screen s;
    s.fill(' ', 0x1F);
    render(r, s);
    s.text(3, 17, std::string(46, '\xC4'), 0x1F);
    s.text(4, 17, std::string(46, 'x'), 0x70);
    std::string out = render(r, s);
    EXPECT_LT(out.size(), 300u);
}

TEST(Renderer, ColourModesAndFallback) {
    struct EnvCase {
        const char* colorterm;
        const char* term;
        ColorMode mode;
    };
    for (const EnvCase& c : std::vector<EnvCase>{
             {"truecolor", "xterm", ColorMode::TrueColor},
             {"24bit", nullptr, ColorMode::TrueColor},
             {nullptr, "xterm-256color", ColorMode::Cube256},
             {"", "screen-256color", ColorMode::Cube256},
             {nullptr, "xterm", ColorMode::Ansi16},
             {nullptr, "linux", ColorMode::Ansi16},
             {nullptr, nullptr, ColorMode::Ansi16},
         }) {
        EXPECT_EQ(color_mode_from_environment(c.colorterm, c.term), c.mode)
            << (c.colorterm ? c.colorterm : "-") << " " << (c.term ? c.term : "-");
    }

    // yellow on blue (0x1E) in each mode
    struct ModeCase {
        ColorMode mode;
        std::string sgr;
    };
    for (const ModeCase& c : std::vector<ModeCase>{
             {ColorMode::TrueColor, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
             {ColorMode::Cube256, "\x1b[0;38;5;227;48;5;19m"},
             {ColorMode::Ansi16, "\x1b[0;93;44m"},
         }) {
        Renderer r;
        r.set_color_mode(c.mode);
        Screen s;
        s.fill('#', 0x1E);
        EXPECT_NE(render(r, s).find(c.sgr), std::string::npos) << int(c.mode);
    }

    // blink is SGR 5; with 16 colours a bright background (through the palette) is 100-107
    Renderer r;
    r.set_color_mode(ColorMode::Ansi16);
    Screen s;
    s.palette[1] = 0x39;  // bright blue
    s.fill('#', 0x9F);
    EXPECT_NE(render(r, s).find("\x1b[0;5;97;104m"), std::string::npos);

    // With blinking switched off, bit 7 is the background's intensity: no blink, a bright
    // background (register 9, bright blue by default).
    Renderer off;
    off.set_color_mode(ColorMode::Ansi16);
    Screen t;
    t.blink_enabled = false;
    t.fill('#', 0x9F);
    const std::string out = render(off, t);
    EXPECT_NE(out.find("\x1b[0;97;104m"), std::string::npos) << out;
    EXPECT_EQ(out.find(";5;"), std::string::npos) << out;
}

TEST(Renderer, PaletteChangeRepaintsEveryCell) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    Screen s;
    s.fill('#', 0x1E);
    VtModel vt(25, 80);
    vt.feed(render(r, s));
    s.palette[1] = 0x04;  // background index 1 now red
    std::string out = render(r, s);
    vt.feed(out);
    EXPECT_EQ(count(out, "#"), 25 * 80);
    vt.expect_shows(s, 25, 80);
}

TEST(Renderer, MonochromeAttributes) {
    struct Case {
        std::uint8_t attr;
        std::string want;  // SGR and what is drawn for an 'A'
    };
    for (const Case& c : std::vector<Case>{
             {0x07, "\x1b[0mA"}, {0x01, "\x1b[0;4mA"}, {0x0F, "\x1b[0;1mA"},
             {0x70, "\x1b[0;7mA"}, {0x00, "\x1b[0m "}, {0x87, "\x1b[0;5mA"},
         }) {
        Renderer r;
        Screen s;
        s.colour = false;
        s.fill('A', c.attr);
        std::string out = render(r, s);
        EXPECT_NE(out.find("\x1b[2J\x1b[H" + c.want + c.want.back()), std::string::npos)
            << int(c.attr);
    }
}

TEST(Renderer, MouseCursorIsDrawnNotStored) {
    Renderer with, without;
    with.set_color_mode(ColorMode::TrueColor);
    without.set_color_mode(ColorMode::TrueColor);
    Screen s;
    s.fill(' ', 0x1F);
    s.put(3, 4, 'A', 0x1F);
    Screen shown = s;
    s.mouse_shown = true;
    s.mouse_row = 3;
    s.mouse_col = 4;
    // (0x1F41 AND 0x77FF) XOR 0x7700: the same character, colours inverted, no intensity
    shown.put(3, 4, 'A', 0x60);
    EXPECT_EQ(render(with, s), render(without, shown));
    EXPECT_EQ(s.mem[(3 * 80 + 4) * 2 + 1], 0x1F);

    // the pointer moves on: its old cell is drawn as it is in memory
    VtModel vt(25, 80);
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    vt.feed(render(r, s));
    s.mouse_col = 5;
    vt.feed(render(r, s));
    EXPECT_EQ(vt.at(3, 4).look.bg, ega_to_rgb(s.palette[1]));
    EXPECT_EQ(vt.at(3, 5).look.bg, ega_to_rgb(s.palette[6]));
}

TEST(Renderer, HardwareCursorAndSynchronizedOutput) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    r.set_synchronized(true);
    Screen s;
    std::string first = render(r, s);
    EXPECT_EQ(first.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 8), "\x1b[?2026l");
    EXPECT_EQ(render(r, s), "");

    s.cursor_visible = true;
    s.cursor_row = 2;
    s.cursor_col = 3;
    EXPECT_EQ(render(r, s), "\x1b[?2026h\x1b[3;4H\x1b[3 q\x1b[?25h\x1b[?2026l");
    s.cursor_shape = 0x0007;  // full block
    s.cursor_row = 10;
    EXPECT_EQ(render(r, s), "\x1b[?2026h\x1b[11;4H\x1b[1 q\x1b[?2026l");
    s.cursor_visible = false;
    EXPECT_EQ(render(r, s), "\x1b[?2026h\x1b[?25l\x1b[?2026l");
}

TEST(Renderer, SmallTerminalShowsWhatFitsAndSaysSo) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    r.set_terminal_size(20, 60);
    Screen s;
    for (int row = 0; row < 25; ++row) s.text(row, 0, std::string(80, static_cast<char>('a' + row)), 0x1F);
    VtModel vt(20, 60);
    vt.feed(render(r, s));
    EXPECT_FALSE(vt.wrote_outside);
    vt.expect_shows(s, 19, 60);
    std::string last;
    for (int col = 0; col < 60; ++col) last += vt.at(19, col).text;
    EXPECT_EQ(last.rfind("Terminal is 60x20; Tessaro needs 80x25", 0), 0u) << last;

    // grown to fit: the whole screen, no notice
    r.set_terminal_size(30, 100);
    VtModel big(30, 100);
    big.feed(render(r, s));
    big.expect_shows(s, 25, 80);
    EXPECT_EQ(big.at(25, 0).text, " ");
}

}  // namespace
}  // namespace tessaro::console::terminal
