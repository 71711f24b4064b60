#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "console/screen_model.h"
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
    // Character and attribute alternate, so cell (r, c) starts at byte (r * 80 + c) * 2. There is
    // room for 50 rows even though 25 are shown by default.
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
    // Writing to mem or palette directly leaves the generations alone; fill() and put() are what
    // mark rows as changed.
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
// (24-bit and monochrome), clear, and the erases (to the line's end, of n cells) that leave
// blanks in the look in force, as a terminal that erases in the current background does.
struct VtModel {
    // has_fg and has_bg stay false until a colour is set explicitly, which lets expect_shows()
    // tell a black cell from one left in the terminal's default colours.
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
    // Never reset, so one check at the end of a test covers the frames fed before it.
    bool wrote_outside = false;

    VtModel(int rows_, int cols_) : rows(rows_), cols(cols_), grid(rows_ * cols_) {}
    Cell& at(int row, int col) { return grid[static_cast<std::size_t>(row * cols + col)]; }

    // Applies the parameters from left to right, so a leading 0 clears the look before the rest
    // sets it. Only 24-bit colours are understood: 38;5;n or 93 is reported as a failure, so
    // output replayed here must come from TrueColor mode.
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
                // Skips 2;r;g;b, and the loop's own step passes the 38 or 48. In
                // 0;38;2;255;255;85;48;2;0;0;170 the 38 is at index 1 and the next value looked at
                // is the 48 at index 6.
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
                    case 'K':
                        ASSERT_TRUE(p.empty()) << "only the erase to the line's end";
                        erase(cols - c);
                        break;
                    case 'X': erase(p.empty() ? 1 : p[0]); break;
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

    // Blanks in the current look from the cursor on, which stays where it is.
    void erase(int n) {
        if (r < 0 || r >= rows || c < 0 || c + n > cols) {
            wrote_outside = true;
            return;
        }
        for (int k = c; k < c + n; ++k) at(r, k) = Cell{" ", look};
    }

    // Whether the terminal shows the screen's cells (colours through the palette).
    void expect_shows(const Screen& s, int shown_rows, int shown_cols) {
        // Takes bit 7 of the attribute as blink, so it suits only screens with blink_enabled set.
        // For attribute 0x9F it wants foreground register 15, background register 1 and blinking.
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
    // Advances by one character, so overlapping matches count too.
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

// Whether every cell is compared or only the rows the screen says changed, the terminal
// always ends up showing the screen (the pointer drawn over it, not left behind).
TEST(Renderer, ReplayedOutputAlwaysShowsTheScreen) {
    for (bool tracked : {false, true}) {
        SCOPED_TRACE(tracked ? "changed rows only" : "every cell");
        // Renderer and model live through all 300 frames, so a cell missed in one frame stays
        // wrong and shows up later.
        Renderer r;
        r.set_color_mode(ColorMode::TrueColor);
        Screen s;
        s.tracked = tracked;
        VtModel vt(25, 80);
        // The fixed seed gives the same numbers on each run, so a reported frame can be reached
        // again.
        std::mt19937 rng(7);
        for (int frame = 0; frame < 300; ++frame) {
            int changes = static_cast<int>(rng() % 40);
            for (int i = 0; i < changes; ++i)
                s.put(static_cast<int>(rng() % 25), static_cast<int>(rng() % 80),
                      static_cast<std::uint8_t>(rng() % 256), static_cast<std::uint8_t>(rng() % 256));
            // No row generation changes here, so the tracked pass also shows that a new palette
            // alone gets the screen redrawn.
            if (frame % 50 == 49) s.palette[rng() % 16] = static_cast<std::uint8_t>(rng() % 64);
            if (frame % 97 == 0) s.fill(static_cast<std::uint8_t>(rng() % 256), 0x1F);
            if (frame % 7 == 0) {
                s.mouse_shown = rng() % 4 != 0;
                s.mouse_row = static_cast<int>(rng() % 25);
                s.mouse_col = static_cast<int>(rng() % 80);
            }
            vt.feed(render(r, s));
            // Works on a copy because the pointer must not reach the memory that the next frame is
            // rendered from.
            Screen shown = s;  // the pointer as the terminal should show it
            if (s.mouse_shown) {
                const std::size_t at = static_cast<std::size_t>(s.mouse_row * 80 + s.mouse_col) * 2;
                std::uint16_t word = static_cast<std::uint16_t>(s.mem[at + 1] << 8 | s.mem[at]);
                // Keeps the character and inverts the colours without blink or intensity:
                // attribute 0x9E becomes 0x16 after the AND and 0x61 after the XOR.
                word = static_cast<std::uint16_t>((word & 0x77FF) ^ 0x7700);
                shown.mem[at] = static_cast<std::uint8_t>(word & 0xFF);
                shown.mem[at + 1] = static_cast<std::uint8_t>(word >> 8);
            }
            // Without this wrapper a failed ASSERT inside expect_shows() would end only that call,
            // and the loop would go on.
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
        // The counter runs on over the renderer's life, so the cost of one frame is the difference
        // around it.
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
    // The pointer was hidden before, so there is a row entered but none left.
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
    // Row 5, column 10 is 6;11 on the wire. No SGR is needed, as the terminal is still set to 0x1F
    // from the first frame.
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
    // The text alone takes 46 * 3 + 46 = 184 bytes, since the line character is three bytes in
    // UTF-8. That leaves at most 115 for cursor moves and colours.
    EXPECT_LT(out.size(), 300u);
}

// The colour a cell must be decoded with, in the screen model's notation for `mode`.
std::string model_colour(ColorMode mode, Rgb c, bool background) {
    switch (mode) {
        case ColorMode::TrueColor:
            return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ",";
        case ColorMode::Cube256:
            return std::to_string(nearest_cube256(c)) + ",";
        case ColorMode::Ansi16: {
            const int n = nearest_ansi16(c);
            return std::to_string((n < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + (n & 7));
        }
        case ColorMode::Ansi8:
            // a bright text colour is the normal one in bold
            return std::to_string(background ? 40 + nearest_ansi8(c) : 30 + (nearest_ansi16(c) & 7));
    }
    return {};
}

// Every cell of the first `rows` x `cols` as a terminal decoding the frames shows it: the
// character, and the foreground and background of its attribute (blinking off).
void expect_model_shows(const testing::ScreenModel& m, const Screen& s, ColorMode mode, int rows,
                        int cols) {
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const std::uint8_t ch = s.mem[static_cast<std::size_t>(row * 80 + col) * 2];
            const std::uint8_t attr = s.mem[static_cast<std::size_t>(row * 80 + col) * 2 + 1];
            const std::string want = ch == 0 ? " " : std::string(pc::cp437_utf8(ch));
            ASSERT_EQ(m.cell(row, col), want) << "at " << row << "," << col;
            ASSERT_EQ(m.foreground(row, col),
                      model_colour(mode, ega_to_rgb(s.palette[attr & 15]), false))
                << "foreground at " << row << "," << col;
            ASSERT_EQ(m.background(row, col),
                      model_colour(mode, ega_to_rgb(s.palette[(attr >> 4) & 7]), true))
                << "background at " << row << "," << col;
        }
    }
}

// A main menu as the system draws one: a patterned desktop, a framed list window whose lines
// are padded with blanks to its width, the highlight bar, a status row padded to the end.
struct MenuScreen : Screen {
    static constexpr int kTop = 6, kLeft = 15, kRight = 62, kLines = 8;
    MenuScreen() {
        tracked = true;
        fill(0xB1, 0x17);
        text(0, 0, std::string(80, ' '), 0x30);
        text(0, 0, "F1=Help  F2=DOS  Esc=Exit", 0x30);
        const std::size_t inner = kRight - kLeft - 1;
        for (int r = kTop; r <= kTop + kLines + 1; ++r) text(r, kLeft, std::string(inner + 2, ' '), 0x1E);
        text(kTop, kLeft, "\xD5" + std::string(inner, '\xCD') + "\xB8", 0x1E);
        text(kTop + kLines + 1, kLeft, "\xD4" + std::string(inner, '\xCD') + "\xBE", 0x1E);
        for (int i = 1; i <= kLines; ++i) {
            put(kTop + i, kLeft, 0xB3, 0x1E);
            put(kTop + i, kRight, 0xB3, 0x1E);
            line(i, false);
        }
        line(1, true);
        text(24, 0, std::string(80, ' '), 0x3F);
        text(24, 2, "12:05", 0x3B);
    }
    // Line i of the list, cut or padded to the window's inner width, as PRINT writes it.
    void line(int i, bool highlighted) {
        std::string t = "Program number " + std::to_string(i) + (i % 3 == 0 ? " with a longer name" : "");
        t.resize(kRight - kLeft - 1, ' ');
        text(kTop + i, kLeft + 1, t, highlighted ? 0x70 : 0x1E);
    }
};

// The frames of a menu session decode, cell by cell, to the screen: its characters, its
// foregrounds and its backgrounds, in each colour mode, whether the terminal erases in the
// current background or not.
TEST(Renderer, MenuFramesDecodeToEveryCellsCharacterAndColours) {
    struct Case {
        ColorMode mode;
        bool background_erase;
        int term_cols;
    };
    const Case cases[] = {{ColorMode::TrueColor, true, 80},  {ColorMode::TrueColor, false, 80},
                          {ColorMode::Cube256, true, 80},    {ColorMode::Ansi16, true, 80},
                          {ColorMode::TrueColor, true, 100}, {ColorMode::Ansi16, false, 100},
                          {ColorMode::Ansi8, true, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) +
                     (c.background_erase ? " erase " : " no erase ") + std::to_string(c.term_cols));
        Renderer r;
        r.set_color_mode(c.mode);
        r.set_background_erase(c.background_erase);
        r.set_terminal_size(25, c.term_cols);
        testing::ScreenModel model(25, c.term_cols);
        MenuScreen s;
        auto frame = [&](const char* what) {
            const std::string out = render(r, s);
            model.feed(out);
            SCOPED_TRACE(what);
            expect_model_shows(model, s, c.mode, 25, 80);
            for (int row = 0; row < 25; ++row)
                for (int col = 80; col < c.term_cols; ++col)
                    EXPECT_EQ(model.background(row, col), "") << "outside the screen";
            return out;
        };
        frame("first frame");
        for (int i = 1; i < MenuScreen::kLines; ++i) {  // the highlight down the list
            s.line(i, false);
            s.line(i + 1, true);
            frame("highlight moved");
        }
        // The clock's colon blinks: once the look is the clock's, a move and the character.
        s.text(24, 2, "12 05", 0x3B);
        frame("colon off");
        s.text(24, 2, "12:05", 0x3B);
        EXPECT_EQ(frame("colon on"), "\x1b[25;5H:");
        s.text(24, 10, "Press a key", 0x3F);
        frame("status text");
        s.text(24, 10, "           ", 0x3F);
        frame("status text gone");
        for (int row = MenuScreen::kTop; row <= MenuScreen::kTop + MenuScreen::kLines + 1; ++row)
            s.text(row, MenuScreen::kLeft,
                   std::string(MenuScreen::kRight - MenuScreen::kLeft + 1, '\xB1'), 0x17);
        frame("window closed");
        s.fill(' ', 0x17);
        frame("desktop cleared");
    }
}

// A highlight move in a list window costs the text of the two lines, their colours and one
// erase each for their padding.
TEST(Renderer, AHighlightMoveErasesThePaddingOfBothLines) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    MenuScreen s;
    render(r, s);
    s.line(1, false);
    s.line(2, true);
    const std::string out = render(r, s);
    EXPECT_EQ(out, "\x1b[8;17H\x1b[38;2;255;255;85;48;2;0;0;170mProgram number 1\x1b[30X"
                   "\x1b[9;17H\x1b[38;2;0;0;0;48;2;170;170;170mProgram number 2\x1b[30X");
}

// An SGR goes where the look changes from the cell written before, and says only what
// changed: a new foreground alone, a new background alone, or both.
TEST(Renderer, AttributeRunsCostOneSgrEach) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    Screen s;
    s.tracked = true;
    s.fill(' ', 0x1E);
    render(r, s);
    s.text(3, 10, "aaaa", 0x1E);
    s.text(3, 14, "bbbb", 0x1F);
    s.text(3, 18, "cccc", 0x4F);
    s.text(3, 22, "dddd", 0x1E);
    const std::string out = render(r, s);
    EXPECT_EQ(out, "\x1b[4;11Haaaa"
                   "\x1b[38;2;255;255;255mbbbb"
                   "\x1b[48;2;170;0;0mcccc"
                   "\x1b[38;2;255;255;85;48;2;0;0;170mdddd");
    testing::ScreenModel model(25, 80);
    Renderer again;
    again.set_color_mode(ColorMode::TrueColor);
    model.feed(render(again, s));
    expect_model_shows(model, s, ColorMode::TrueColor, 25, 80);
}

// Blanks that must be drawn go as one erase in their background where that is shorter: to
// the line's end when they reach it and the terminal is as wide as the screen, else of so
// many cells. Short runs, underlined or inverse blanks (which an erase would lose) and a
// terminal that does not erase in the background colour get blanks written.
TEST(Renderer, RunsOfBlanksAreErasedInTheirBackground) {
    struct Case {
        const char* what;
        bool colour;
        bool background_erase;
        int term_cols;
        int from, to;  // the blank run written on row 5 (columns from..to)
        std::uint8_t attr;
        std::string want;
        bool erase_line = true, erase_chars = true;  // the terminal has EL, ECH
    };
    const Case cases[] = {
        {"inside the row", true, true, 80, 20, 59, 0x4E, "\x1b[6;21H\x1b[48;2;170;0;0m\x1b[40X"},
        {"to the row's end", true, true, 80, 20, 79, 0x4E, "\x1b[6;21H\x1b[48;2;170;0;0m\x1b[K"},
        {"a wider terminal", true, true, 100, 20, 79, 0x4E, "\x1b[6;21H\x1b[48;2;170;0;0m\x1b[60X"},
        {"three cells", true, true, 80, 20, 22, 0x4E, "\x1b[6;21H\x1b[48;2;170;0;0m   "},
        {"no colour erase", true, false, 80, 20, 59, 0x4E,
         "\x1b[6;21H\x1b[48;2;170;0;0m" + std::string(40, ' ')},
        {"monochrome", false, false, 80, 20, 79, 0x07, "\x1b[6;21H\x1b[0m\x1b[K"},
        {"monochrome underline", false, true, 80, 20, 29, 0x01,
         "\x1b[6;21H\x1b[0;4m" + std::string(10, ' ')},
        {"monochrome inverse", false, true, 80, 20, 29, 0x70,
         "\x1b[6;21H\x1b[0;7m" + std::string(10, ' ')},
        {"no ECH inside the row", true, true, 80, 20, 59, 0x4E,
         "\x1b[6;21H\x1b[48;2;170;0;0m" + std::string(40, ' '), true, false},
        {"no ECH, to the row's end", true, true, 80, 20, 79, 0x4E,
         "\x1b[6;21H\x1b[48;2;170;0;0m\x1b[K", true, false},
        {"no EL, to the row's end", true, true, 80, 20, 79, 0x4E,
         "\x1b[6;21H\x1b[48;2;170;0;0m\x1b[60X", false, true},
        {"no erases", true, true, 80, 20, 79, 0x4E,
         "\x1b[6;21H\x1b[48;2;170;0;0m" + std::string(60, ' '), false, false},
        {"monochrome, no erases", false, false, 80, 20, 79, 0x07,
         "\x1b[6;21H\x1b[0m" + std::string(60, ' '), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Renderer r;
        r.set_color_mode(ColorMode::TrueColor);
        r.set_background_erase(c.background_erase);
        r.set_erases(c.erase_line, c.erase_chars);
        r.set_terminal_size(25, c.term_cols);
        Screen s;
        s.tracked = true;
        s.colour = c.colour;
        s.fill('#', c.colour ? 0x1E : 0x0F);
        render(r, s);
        s.text(5, c.from, std::string(static_cast<std::size_t>(c.to - c.from + 1), ' '), c.attr);
        EXPECT_EQ(render(r, s), c.want);
        if (!c.colour) continue;
        // A first frame of the same screen decodes to it too.
        VtModel vt(25, c.term_cols);
        Renderer fresh;
        fresh.set_color_mode(ColorMode::TrueColor);
        fresh.set_background_erase(c.background_erase);
        fresh.set_erases(c.erase_line, c.erase_chars);
        fresh.set_terminal_size(25, c.term_cols);
        vt.feed(render(fresh, s));
        vt.expect_shows(s, 25, 80);
        EXPECT_FALSE(vt.wrote_outside);
    }
    // A cell drawn after the run on the same row: the erase leaves the cursor where it began,
    // so the move past the run counts too (and here still pays).
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    Screen s;
    s.tracked = true;
    s.fill('#', 0x1E);
    VtModel vt(25, 80);
    vt.feed(render(r, s));
    s.text(5, 20, std::string(30, ' '), 0x1E);
    s.put(5, 50, 'Z', 0x1E);
    const std::string out = render(r, s);
    EXPECT_EQ(out, "\x1b[6;21H\x1b[30X\x1b[30CZ");
    vt.feed(out);
    vt.expect_shows(s, 25, 80);
}

// Screens full of blank runs in several looks, changed at random: whatever the renderer
// erases or writes, the terminal ends up showing the screen, and nothing outside it.
TEST(Renderer, ReplayedBlankRunsAlwaysShowTheScreen) {
    struct Case {
        bool background_erase;
        int term_cols;
    };
    for (const Case& c : {Case{true, 80}, Case{false, 80}, Case{true, 100}}) {
        SCOPED_TRACE(std::to_string(c.background_erase) + " " + std::to_string(c.term_cols));
        Renderer r;
        r.set_color_mode(ColorMode::TrueColor);
        r.set_background_erase(c.background_erase);
        r.set_terminal_size(25, c.term_cols);
        Screen s;
        s.tracked = true;
        VtModel vt(25, c.term_cols);
        std::mt19937 rng(11);
        const std::uint8_t looks[] = {0x1E, 0x17, 0x4E, 0x70, 0x1F, 0x9E};
        for (int frame = 0; frame < 300; ++frame) {
            for (int k = static_cast<int>(rng() % 6); k > 0; --k) {
                const int row = static_cast<int>(rng() % 25), col = static_cast<int>(rng() % 80);
                const int len = 1 + static_cast<int>(rng() % static_cast<unsigned>(80 - col));
                const std::uint8_t attr = looks[rng() % std::size(looks)];
                const char ch = rng() % 3 == 0 ? 'x' : rng() % 2 ? ' ' : '\0';
                s.text(row, col, std::string(static_cast<std::size_t>(len), ch), attr);
            }
            if (frame % 40 == 39) s.fill(' ', looks[rng() % std::size(looks)]);
            vt.feed(render(r, s));
            ASSERT_NO_FATAL_FAILURE(vt.expect_shows(s, 25, 80)) << "frame " << frame;
        }
        EXPECT_FALSE(vt.wrote_outside);
    }
}

TEST(Renderer, ColourModesAndFallback) {
    // yellow on blue (0x1E) in each mode
    struct ModeCase {
        ColorMode mode;
        std::string sgr;
    };
    for (const ModeCase& c : std::vector<ModeCase>{
             {ColorMode::TrueColor, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
             {ColorMode::Cube256, "\x1b[0;38;5;227;48;5;19m"},
             {ColorMode::Ansi16, "\x1b[0;93;44m"},
             {ColorMode::Ansi8, "\x1b[0;1;33;44m"},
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
    // The character memory is unchanged, so comparing memory alone would write nothing. No escape
    // sequence contains '#', so the count is the number of cells drawn.
    EXPECT_EQ(count(out, "#"), 25 * 80);
    vt.expect_shows(s, 25, 80);
}

TEST(Renderer, MonochromeAttributes) {
    struct Case {
        std::uint8_t attr;
        std::string want;  // SGR and what is drawn for a row of 'A'
    };
    for (const Case& c : std::vector<Case>{
             {0x07, "\x1b[0mAA"}, {0x01, "\x1b[0;4mAA"}, {0x0F, "\x1b[0;1mAA"},
             {0x70, "\x1b[0;7mAA"}, {0x87, "\x1b[0;5mAA"},
             // nothing visible: the row erased in the terminal's own colours
             {0x00, "\x1b[0m\x1b[K\r\n"},
         }) {
        Renderer r;
        r.set_background_erase(false);  // the monochrome screen's blanks are erased anyway
        Screen s;
        s.colour = false;
        s.fill('A', c.attr);
        std::string out = render(r, s);
        EXPECT_NE(out.find("\x1b[2J\x1b[H" + c.want), std::string::npos) << int(c.attr);
    }
}

// A colour screen on a terminal without colours (or told NO_COLOR): the monochrome
// attributes alone, inverse where the background is lighter than the text (through the
// palette), bold for bright text, nothing where text and background are one colour.
TEST(Renderer, AColourScreenWithoutColours) {
    struct Case {
        std::uint8_t attr;
        std::uint8_t register1;  // palette register 1 (blue by default)
        std::string want;        // SGR and what is drawn for a row of 'A'
    };
    for (const Case& c : std::vector<Case>{
             {0x1E, 0x01, "\x1b[0;1mAA"},     // yellow on blue
             {0x70, 0x01, "\x1b[0;7mAA"},     // black on grey: a highlight bar
             {0x30, 0x01, "\x1b[0;7mAA"},     // black on cyan
             {0x3F, 0x01, "\x1b[0;1mAA"},     // white on cyan
             {0x07, 0x01, "\x1b[0mAA"},
             {0x01, 0x01, "\x1b[0mAA"},       // blue on black: no underline, as on a mono card
             {0x9F, 0x01, "\x1b[0;1;5mAA"},   // blinking
             {0x1E, 0x3F, "\x1b[0;1;7mAA"},   // yellow on blue made white
             {0x11, 0x01, "\x1b[0m\x1b[K\r\n"},  // blue on blue: erased
         }) {
        SCOPED_TRACE(int(c.attr));
        Renderer r;
        r.set_color_mode(ColorMode::TrueColor);
        r.set_monochrome(true);
        Screen s;
        s.palette[1] = c.register1;
        s.fill('A', c.attr);
        const std::string out = render(r, s);
        EXPECT_NE(out.find("\x1b[2J\x1b[H" + c.want), std::string::npos) << out.substr(0, 40);
        VtModel vt(25, 80);
        vt.feed(out);  // and no colour SGR at all (the model fails on one)
        EXPECT_EQ(render(r, s), "") << "the same screen again draws nothing";
    }
}

TEST(Renderer, MouseCursorIsDrawnNotStored) {
    // Two renderers, because the strings are comparable only if both are a first frame.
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
    // The blank's 0x1F turns into 0x60 under the pointer, so its background is register 6.
    EXPECT_EQ(vt.at(3, 5).look.bg, ega_to_rgb(s.palette[6]));
}

// A frame the terminal might show half of is wrapped in synchronized output; an update of a
// few cells (the cursor, a clock) goes without the wrapper's 16 bytes.
TEST(Renderer, HardwareCursorAndSynchronizedOutput) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    r.set_synchronized(true);
    Screen s;
    s.tracked = true;
    s.fill('#', 0x1E);
    std::string first = render(r, s);
    EXPECT_GT(first.size(), Renderer::kSyncBytes);
    EXPECT_EQ(first.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 8), "\x1b[?2026l");
    EXPECT_EQ(render(r, s), "");

    s.cursor_visible = true;
    s.cursor_row = 2;
    s.cursor_col = 3;
    EXPECT_EQ(render(r, s), "\x1b[3;4H\x1b[3 q\x1b[?25h");
    s.cursor_shape = 0x0007;  // full block
    s.cursor_row = 10;
    EXPECT_EQ(render(r, s), "\x1b[11;4H\x1b[1 q");
    s.cursor_visible = false;
    EXPECT_EQ(render(r, s), "\x1b[?25l");
    s.put(24, 3, ':', 0x1E);
    EXPECT_EQ(render(r, s), "\x1b[25;4H:");
    // Many rows at once: wrapped again.
    for (int row = 0; row < 25; ++row) s.text(row, 0, std::string(40, 'x'), 0x1E);
    const std::string many = render(r, s);
    EXPECT_EQ(many.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_EQ(many.substr(many.size() - 8), "\x1b[?2026l");
}

TEST(Renderer, SmallTerminalShowsWhatFitsAndSaysSo) {
    Renderer r;
    r.set_color_mode(ColorMode::TrueColor);
    r.set_terminal_size(20, 60);
    Screen s;
    // Each row has its own letter, 'a' to 'y', so a row drawn in the wrong place is noticed.
    for (int row = 0; row < 25; ++row) s.text(row, 0, std::string(80, static_cast<char>('a' + row)), 0x1F);
    VtModel vt(20, 60);
    vt.feed(render(r, s));
    EXPECT_FALSE(vt.wrote_outside);
    // Only 19 of the 20 rows show the screen, because the notice takes the last one.
    vt.expect_shows(s, 19, 60);
    std::string last;
    for (int col = 0; col < 60; ++col) last += vt.at(19, col).text;
    EXPECT_EQ(last.rfind("Terminal is 60x20; Tessaro needs 80x25", 0), 0u) << last;

    // grown to fit: the whole screen, no notice
    r.set_terminal_size(30, 100);
    // The new model starts blank, so this passes only if the size change makes the renderer draw
    // everything again.
    VtModel big(30, 100);
    big.feed(render(r, s));
    big.expect_shows(s, 25, 80);
    EXPECT_EQ(big.at(25, 0).text, " ");
}

}  // namespace
}  // namespace tessaro::console::terminal
