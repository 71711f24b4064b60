// The window back end's pure parts: where the frame lies and how it is painted, how the
// adapter's state becomes cell looks, the scan-code keyboard, the speaker's samples and the
// fallback font's file.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <vector>

#include "console/window/child_terminal.h"
#include "console/window/fallback_font.h"
#include "console/window/picture.h"
#include "console/window/scan_keys.h"
#include "console/window/screen_looks.h"
#include "console/window/speaker_wave.h"
#include "pc/keyboard.h"
#include "pc/screen_snapshot.h"
#include "pc/video.h"
#include "pc/timer.h"
#include "support/temp_dir.h"

namespace tessaro::console::window {
namespace {

// --- layout and painting -----------------------------------------------------------------

TEST(WindowLayout, LargestWholeMultipleThatFitsCentred) {
    struct Case {
        int rows, cell_w, cell_h, target_w, target_h;
        bool four_by_three;
        int scale, left, top, frame_w, frame_h;
    };
    const Case cases[] = {
        {25, 8, 16, 640, 400, false, 1, 0, 0, 640, 400},
        {25, 8, 16, 1300, 900, false, 2, 10, 50, 1280, 800},
        {25, 8, 16, 1919, 1080, false, 2, 319, 140, 1280, 800},  // 3 would be 1920 wide
        {25, 8, 14, 640, 400, false, 1, 0, 25, 640, 350},        // EGA lines in a VGA window
        {25, 9, 14, 2200, 1100, false, 3, 20, 25, 2160, 1050},   // the MDA's 9-dot cells
        {25, 8, 16, 1280, 960, true, 2, 0, 0, 1280, 960},        // 4:3 stretches the lines
        {25, 8, 16, 1280, 900, true, 1, 320, 210, 640, 480},
        {25, 8, 16, 300, 200, false, 1, 0, 0, 640, 400},         // too small: clipped, not shrunk
    };
    for (const Case& c : cases) {
        const Layout l = fit_layout(80, c.rows, c.cell_w, c.cell_h, c.target_w, c.target_h,
                                    c.four_by_three);
        SCOPED_TRACE(testing::Message() << c.target_w << "x" << c.target_h);
        EXPECT_EQ(l.scale, c.scale);
        EXPECT_EQ(l.left, c.left);
        EXPECT_EQ(l.top, c.top);
        EXPECT_EQ(l.frame_width, c.frame_w);
        EXPECT_EQ(l.frame_height, c.frame_h);
        ASSERT_EQ(l.line_start.size(), static_cast<std::size_t>(c.rows * c.cell_h + 1));
        EXPECT_EQ(l.line_start.back(), c.frame_h);
        for (std::size_t i = 1; i < l.line_start.size(); ++i)
            EXPECT_GE(l.line_start[i] - l.line_start[i - 1], c.four_by_three ? 1 : c.scale);
    }
}

class PictureTest : public ::testing::Test {
protected:
    PictureTest() : pixels(static_cast<std::size_t>(W * H), 0x123456) {
        picture.set_layout(fit_layout(80, 2, 8, 4, W, H, false));
        target = {pixels.data(), W, W, H};
        cells.assign(160, CellLook{});
    }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * W + x)]; }
    static constexpr int W = 1300, H = 20;  // scale 2, 10 pixels of margin each side
    std::vector<std::uint32_t> pixels;
    Target target;
    Picture picture;
    std::vector<CellLook> cells;
    std::vector<Rect> dirty;
    const std::uint8_t glyph[4] = {0x80, 0x01, 0xFF, 0x00};
};

TEST_F(PictureTest, FirstPaintFillsTheMarginsThenOnlyChangedCellsArePainted) {
    EXPECT_EQ(picture.paint(target, cells, dirty), 160);
    EXPECT_EQ(at(0, 0), 0u) << "margin";
    ASSERT_EQ(dirty.size(), 1u);
    dirty.clear();
    EXPECT_EQ(picture.paint(target, cells, dirty), 0);
    EXPECT_TRUE(dirty.empty());

    cells[83] = {glyph, 0xFFFFFF, 0x0000AA, 0, false};  // row 1, column 3
    cells[85] = {nullptr, 0, 0x00AA00, 0, false};
    EXPECT_EQ(picture.paint(target, cells, dirty), 2);
    ASSERT_EQ(dirty.size(), 1u);
    // One run per row, from the first changed cell to the last, at scale 2.
    EXPECT_EQ(dirty[0].x, 10 + 3 * 16);
    EXPECT_EQ(dirty[0].y, 10);
    EXPECT_EQ(dirty[0].w, 3 * 16);
    EXPECT_EQ(dirty[0].h, 10 - 2);  // the rest is below the target
    const int x0 = 10 + 3 * 16, y0 = 10;
    EXPECT_EQ(at(x0, y0), 0xFFFFFFu);  // line 0: leftmost dot, two pixels wide and high
    EXPECT_EQ(at(x0 + 1, y0 + 1), 0xFFFFFFu);
    EXPECT_EQ(at(x0 + 2, y0), 0x0000AAu);
    EXPECT_EQ(at(x0 + 14, y0 + 2), 0xFFFFFFu);  // line 1: rightmost dot
    EXPECT_EQ(at(x0 + 13, y0 + 2), 0x0000AAu);
    EXPECT_EQ(at(x0 + 16 * 2 + 5, y0 + 3), 0x00AA00u);  // the blank cell
}

TEST_F(PictureTest, SolidLinesAndTheNinthDot) {
    picture.set_layout(fit_layout(80, 2, 9, 4, 720, 8, false));
    target = {pixels.data(), W, 720, 8};
    cells[0] = {glyph, 0xFFFFFF, 0, 0x0008, true};   // line 3 solid (the cursor)
    cells[1] = {glyph, 0xFFFFFF, 0, 0, false};       // no line drawing: the 9th is background
    picture.paint(target, cells, dirty);
    EXPECT_EQ(at(8, 1), 0xFFFFFFu) << "the 9th dot repeats the 8th";
    EXPECT_EQ(at(9 + 8, 1), 0u);
    for (int x = 0; x < 9; ++x) EXPECT_EQ(at(x, 3), 0xFFFFFFu) << x;
}

// --- cell looks --------------------------------------------------------------------------

TEST(WindowCursor, ScanLinesOfTheShape) {
    using T = pc::AdapterType;
    struct Case {
        std::uint16_t shape;
        int height;
        T type;
        std::uint16_t lines;
    };
    const Case cases[] = {
        {0x0607, 16, T::VGA, 0x6000},   // the underline at lines 13-14
        {0x0607, 14, T::EGA, 0x1800},   // lines 11-12
        {0x0607, 8, T::VGA, 0x00C0},
        {0x0007, 16, T::VGA, 0x7FFF},   // a block
        {0x2607, 16, T::VGA, 0},        // hidden
        {0x0600, 8, T::EGA, 0x00C0},    // the EGA runs it to the bottom
        {0x0600, 16, T::VGA, 0},        // the VGA shows none
        {0x0B0C, 14, T::MDA, 0x1800},   // taken as it is
        {0x0D0E, 16, T::VGA, 0x6000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cursor_lines(c.shape, c.height, c.type), c.lines)
            << std::hex << c.shape << " in " << std::dec << c.height << " lines";
}

class LooksTest : public ::testing::Test {
protected:
    LooksTest() : memory(80 * 25 * 2, 0), glyphs(256 * 16, 0x18) {
        in.cells = memory.data();
        in.glyphs = glyphs;
        in.cursor_shape = 0x2000;
    }
    void put(int col, std::uint8_t ch, std::uint8_t attr) {
        memory[static_cast<std::size_t>(col * 2)] = ch;
        memory[static_cast<std::size_t>(col * 2 + 1)] = attr;
    }
    CellLook look(int col, BlinkPhases phases = {}) {
        resolve_screen(in, phases, out);
        return out[static_cast<std::size_t>(col)];
    }
    std::vector<std::uint8_t> memory, glyphs;
    pc::ScreenSnapshot in;
    std::vector<CellLook> out;
};

TEST_F(LooksTest, ColoursBlinkAndTheBrightBackground) {
    put(0, 'A', 0x9E);  // blinking yellow on blue
    EXPECT_EQ(look(0).fg, 0xFFFF55u);
    EXPECT_EQ(look(0).bg, 0x0000AAu);
    EXPECT_EQ(look(0).glyph, glyphs.data() + 'A' * 16);
    const CellLook hidden = look(0, {true, false});
    EXPECT_EQ(hidden.glyph, nullptr);
    EXPECT_EQ(hidden.fg, hidden.bg);
    // Blink switched off: bit 7 is the background's intensity, nothing blinks.
    in.blink_enabled = false;
    EXPECT_EQ(look(0, {true, false}).bg, 0x5555FFu);
    EXPECT_EQ(look(0, {true, false}).glyph, glyphs.data() + 'A' * 16);
    EXPECT_FALSE(resolve_screen(in, {}, out).characters);
    // A palette register recolours what uses it.
    in.palette[14] = pc::ega_to_rgb(0x04);
    EXPECT_EQ(look(0).fg, 0xAA0000u);
}

TEST_F(LooksTest, TheMousePointerAndTheCursor) {
    put(5, 'x', 0x1E);
    in.mouse_shown = true;
    in.mouse_row = 0;
    in.mouse_col = 5;
    // The driver's masks: character kept, colours turned round without intensity and blink.
    EXPECT_EQ(look(5).fg, 0x0000AAu);
    EXPECT_EQ(look(5).bg, 0xAA5500u);
    EXPECT_EQ(look(5).glyph, glyphs.data() + 'x' * 16);
    in.cursor_shape = 0x0607;
    in.cursor_col = 2;
    put(2, ' ', 0x07);
    EXPECT_EQ(look(2).solid_lines, 0x6000);
    EXPECT_EQ(look(2, {false, true}).solid_lines, 0);
    EXPECT_TRUE(resolve_screen(in, {}, out).cursor);
}

TEST_F(LooksTest, MonochromeDisplayRules) {
    in.type = pc::AdapterType::MDA;
    in.char_height = 14;
    struct Case {
        std::uint8_t attr;
        std::uint32_t fg, bg;
        bool underline;
    };
    const Case cases[] = {
        {0x07, 0x00AA00, 0, false}, {0x0F, 0x55FF55, 0, false}, {0x70, 0, 0x00AA00, false},
        {0x01, 0x00AA00, 0, true},  {0x09, 0x55FF55, 0, true},  {0x00, 0, 0, false},
        {0x88, 0, 0, false},
    };
    for (const Case& c : cases) {
        put(0, 0xC4, c.attr);
        const CellLook l = look(0);
        EXPECT_EQ(l.fg, c.fg) << std::hex << int{c.attr};
        EXPECT_EQ(l.bg, c.bg) << std::hex << int{c.attr};
        EXPECT_EQ(l.solid_lines != 0, c.underline) << std::hex << int{c.attr};
        EXPECT_TRUE(l.ninth_dot) << "line drawing on 9 dots";
    }
}

// --- the program's terminal, seeded --------------------------------------------------------

TEST(ChildTerminalSeed, TheProgramFindsTheCellsAsTheAdapterShowsThem) {
    // The loading message as the menu leaves it for a program: bright white, blinking, on
    // the plain screen of a mode set; beside it cells of other colours, an underlined
    // monochrome cell and a recoloured palette register.
    struct Case {
        pc::AdapterType type;
        std::uint8_t attr;
        std::uint32_t fg, bg;
        bool underline, blink;
    };
    const Case cases[] = {
        {pc::AdapterType::VGA, 0x8F, 0xFFFFFF, 0x000000, false, true},
        {pc::AdapterType::VGA, 0x07, 0xAAAAAA, 0x000000, false, false},
        {pc::AdapterType::VGA, 0x1E, 0xFFFF55, 0x0000AA, false, false},
        {pc::AdapterType::VGA, 0x4B, 0x55FFFF, 0xAA0000, false, false},
        {pc::AdapterType::MDA, 0x01, 0x00AA00, 0x000000, true, false},
        {pc::AdapterType::MDA, 0x70, 0x000000, 0x00AA00, false, false},
    };
    const std::string message = "Loading Program Please Wait.....";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.attr) + (c.type == pc::AdapterType::MDA ? " MDA" : ""));
        pc::VideoAdapter video(c.type);
        video.set_mode(c.type == pc::AdapterType::MDA ? 7 : 3);
        for (std::size_t i = 0; i < message.size(); ++i)
            video.put(12, 24 + static_cast<int>(i), static_cast<std::uint8_t>(message[i]), c.attr);
        video.put(13, 1, 0xDB, 0x07);  // a block, for the code page's characters
        video.set_cursor_position(13, 2);
        ChildTerminal child(video.rows(), 80);
        child.seed(pc::screen_snapshot(video));
        for (std::size_t i = 0; i < message.size(); ++i) {
            const ChildCell cell = child.cell(12, 24 + static_cast<int>(i));
            EXPECT_EQ(cell.ch, static_cast<char32_t>(message[i])) << i;
            EXPECT_EQ(cell.fg, c.fg) << std::hex << cell.fg;
            EXPECT_EQ(cell.bg, c.bg) << std::hex << cell.bg;
            EXPECT_EQ(cell.underline, c.underline);
            EXPECT_EQ(cell.blink, c.blink);
        }
        const ChildCell block = child.cell(13, 1);
        EXPECT_EQ(block.ch, U'\u2588');
        EXPECT_FALSE(block.blink);
        EXPECT_EQ(child.cursor_row(), 13);
        EXPECT_EQ(child.cursor_col(), 2);
    }
}

TEST(ChildTerminalSeed, APaletteRegisterAndTheBlinkSwitchAreShownAsTheyAre) {
    pc::VideoAdapter video;
    video.set_mode(3);
    video.put(0, 0, 'A', 0x8E);
    video.set_palette_register(14, 0x04);  // yellow shows as red
    video.set_blink_enabled(false);        // bit 7 brightens the background instead
    ChildTerminal child(25, 80);
    child.seed(pc::screen_snapshot(video));
    const ChildCell cell = child.cell(0, 0);
    EXPECT_EQ(cell.fg, 0xAA0000u);
    EXPECT_EQ(cell.bg, 0x555555u);
    EXPECT_FALSE(cell.blink);
}

// --- the scan-code keyboard --------------------------------------------------------------

struct Stroke {
    PcKey key;
    bool down;
};
constexpr PcKey kLShift{0x2A, false}, kCtrl{0x1D, false}, kAlt{0x38, false}, kAltGr{0x38, true};

TEST(ScanKeyboard, StrokesGiveTheBiosWordsAndShiftState) {
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        std::vector<std::uint16_t> words;
        std::uint8_t state_after;  // starting from Num Lock on
    };
    auto tap = [](PcKey k) { return std::vector<Stroke>{{k, true}, {k, false}}; };
    auto with = [](PcKey mod, PcKey k) {
        return std::vector<Stroke>{{mod, true}, {k, true}, {k, false}, {mod, false}};
    };
    const std::uint8_t num = pc::shift::kNumLock;
    const std::vector<Case> cases = {
        {"q", tap({0x10, false}), {0x1071}, num},
        {"Shift-q", with(kLShift, {0x10, false}), {0x1051}, num},
        {"Ctrl-q", with(kCtrl, {0x10, false}), {0x1011}, num},
        {"Alt-q", with(kAlt, {0x10, false}), {0x1000}, num},
        {"Ctrl with right Ctrl's release still held",
         {{kCtrl, true}, {{0x1D, true}, true}, {{0x1D, true}, false}, {{0x2E, false}, true}},
         {0x2E03},
         num | pc::shift::kCtrl},
        {"Caps Lock then a", {{{0x3A, false}, true}, {{0x3A, false}, false}, {{0x1E, false}, true}},
         {0x1E41}, num | pc::shift::kCapsLock},
        {"Caps Lock then Shift-a", {{{0x3A, false}, true}, {kLShift, true}, {{0x1E, false}, true},
                                    {kLShift, false}},
         {0x1E61}, num | pc::shift::kCapsLock},
        {"Caps Lock leaves digits alone", {{{0x3A, false}, true}, {{0x02, false}, true}},
         {0x0231}, num | pc::shift::kCapsLock},
        {"grey Home, keypad 7 with and without Num Lock",
         {{{0x47, true}, true}, {{0x47, false}, true}, {{0x45, false}, true}, {{0x47, false}, true}},
         {0x47E0, 0x4737, 0x4700}, 0},
        {"Shift turns the keypad round", with(kLShift, {0x48, false}), {0x4800}, num},
        {"Ctrl with the keypad", with(kCtrl, {0x4B, false}), {0x7300}, num},
        {"the fake shift of a grey key is no Shift",
         {{{0x2A, true}, true}, {{0x48, true}, true}}, {0x48E0}, num},
        {"Alt-keypad 65",
         {{kAlt, true}, {{0x4D, false}, true}, {{0x4C, false}, true}, {kAlt, false}},
         {0x0041}, num},
        {"Alt-keypad 321 is 65 (the low byte)",
         {{kAlt, true}, {{0x51, false}, true}, {{0x50, false}, true}, {{0x4F, false}, true},
          {kAlt, false}},
         {0x0041}, num},
        {"Alt-keypad 0 gives nothing", {{kAlt, true}, {{0x52, false}, true}, {kAlt, false}}, {}, num},
        {"another key ends the entry",
         {{kAlt, true}, {{0x4F, false}, true}, {{0x10, false}, true}, {kAlt, false}},
         {0x1000}, num},
        {"both Alts: the entry ends with the last", {{kAlt, true}, {kAltGr, true},
                                                    {{0x50, false}, true}, {kAlt, false},
                                                    {kAltGr, false}},
         {0x0002}, num},
        {"Scroll Lock and F12", {{{0x46, false}, true}, {{0x58, false}, true}, {{0x58, false}, true}},
         {0x8600, 0x8600}, num | pc::shift::kScrollLock},
        {"Esc Enter Tab BkSp F1 F11", {{{0x01, false}, true}, {{0x1C, false}, true}, {{0x0F, false}, true},
                                       {{0x0E, false}, true}, {{0x3B, false}, true}, {{0x57, false}, true}},
         {0x011B, 0x1C0D, 0x0F09, 0x0E08, 0x3B00, 0x8500}, num},
        {"keypad Enter and /", {{{0x1C, true}, true}, {{0x35, true}, true}}, {0xE00D, 0xE02F}, num},
        {"Shift-Tab", with(kLShift, {0x0F, false}), {0x0F00}, num},
        {"the extra key", tap({0x56, false}), {0x565C}, num},
        {"an unknown key", tap({0x5B, true}), {}, num},
    };
    for (const Case& c : cases) {
        ScanKeyboard kb;
        std::uint8_t state = num;
        std::vector<std::uint16_t> words;
        for (const Stroke& s : c.strokes) {
            const auto w = s.down ? kb.press(s.key, state) : kb.release(s.key, state);
            if (w) words.push_back(*w);
        }
        EXPECT_EQ(words, c.words) << c.name;
        EXPECT_EQ(state, c.state_after) << c.name;
    }
}

TEST(ScanKeyboard, TypedCharactersKeepTheirKeysScanCode) {
    EXPECT_EQ(ScanKeyboard::typed(0x1E, U'a'), 0x1E61);
    EXPECT_EQ(ScanKeyboard::typed(0x28, U'\u00E9'), 0x2882);  // é of another layout
    EXPECT_EQ(ScanKeyboard::typed(0, U'\u00FC'), 0x0081);
    EXPECT_EQ(ScanKeyboard::typed(0x10, U'\u20AC'), std::nullopt);  // no euro in CP437
    EXPECT_TRUE(ScanKeyboard::typing_key({0x39, false}));
    EXPECT_FALSE(ScanKeyboard::typing_key({0x35, true}));  // keypad /
    EXPECT_FALSE(ScanKeyboard::typing_key({0x4F, false}));
}

TEST(ScanKeyboard, LosingTheKeyboardLetsModifiersGo) {
    ScanKeyboard kb;
    std::uint8_t state = pc::shift::kCapsLock;
    kb.press(kCtrl, state);
    kb.press(kAlt, state);
    kb.press({0x4F, false}, state);
    kb.release_all(state);
    EXPECT_EQ(state, pc::shift::kCapsLock);
    EXPECT_EQ(kb.release(kAlt, state), std::nullopt) << "the entry was forgotten";
}

// --- the speaker ---------------------------------------------------------------------------

TEST(SpeakerWave, SquareWaveAtTheFrequencyForTheTicks) {
    struct Case {
        int frequency, ticks;
    };
    for (const Case c : {Case{440, 18}, Case{1000, 9}, Case{37, 36}}) {
        SpeakerWave wave(44100);
        std::vector<std::int16_t> s;
        wave.sound({c.frequency, c.ticks}, s);
        const double seconds = c.ticks / pc::Timer::kTicksPerSecond;
        EXPECT_NEAR(static_cast<double>(s.size()), seconds * 44100, 1.0) << c.frequency;
        int rises = 0;
        for (std::size_t i = 1; i < s.size(); ++i) rises += s[i - 1] < 0 && s[i] > 0;
        EXPECT_NEAR(rises, c.frequency * seconds, 1.5) << c.frequency;
    }
}

TEST(SpeakerWave, TheBellIsShortAndToneAfterToneGoesOnInPhase) {
    SpeakerWave wave(8000);
    std::vector<std::int16_t> bell;
    wave.sound({0, 0}, bell);
    EXPECT_EQ(bell.size(), static_cast<std::size_t>(8000 * kBellMicros / 1'000'000));
    // Two halves of a tone are the tone.
    SpeakerWave whole(8000), halves(8000);
    std::vector<std::int16_t> a, b;
    whole.tone(300, 100'000, a);
    halves.tone(300, 50'000, b);
    halves.tone(300, 50'000, b);
    EXPECT_EQ(a, b);
    // Beyond what the sample rate can carry: silence, not noise.
    std::vector<std::int16_t> high;
    whole.tone(5000, 10'000, high);
    EXPECT_EQ(std::count(high.begin(), high.end(), 0), static_cast<long>(high.size()));
}

// --- the fallback font ---------------------------------------------------------------------

TEST(FallbackFont, HexLinesNarrowAndWide) {
    char32_t c = 0;
    std::vector<std::uint8_t> lines;
    ASSERT_TRUE(parse_hex_glyph("0041:0000000018242442427E424242420000", c, lines));
    EXPECT_EQ(c, U'A');
    EXPECT_EQ(lines[4], 0x18);
    EXPECT_EQ(lines[9], 0x7E);
    // 16 dots wide: each pair of dots becomes one.
    ASSERT_TRUE(parse_hex_glyph(
        "4E00:00000000000000000F0080010000000000000000000000000000000000000000", c, lines));
    EXPECT_EQ(c, U'\u4E00');
    EXPECT_EQ(lines[4], 0x30) << "0000 1111 0000 0000 squeezed";
    EXPECT_EQ(lines[5], 0x81) << "1000 0000 0000 0001 squeezed";
    for (const char* bad : {"0041:00", "zz41:0000000018242442427E424242420000", "no colon", ""})
        EXPECT_FALSE(parse_hex_glyph(bad, c, lines)) << bad;
}

TEST(FallbackFont, ShapesFromTheFileInTheCellHeightAndABoxForTheRest) {
    test_support::TempDir dir;
    const std::string path = dir.file("font.hex");
    std::ofstream(path) << "0151:0000000000FF00FF00FF00FF00FF0000\n";
    FallbackFont font(path);
    EXPECT_TRUE(font.has(U'\u0151'));
    EXPECT_FALSE(font.has(U'\u0152'));
    const std::uint8_t* sixteen = font.glyph(U'\u0151', 16);
    EXPECT_EQ(sixteen[5], 0xFF);
    EXPECT_EQ(sixteen[6], 0x00);
    const std::uint8_t* eight = font.glyph(U'\u0151', 8);
    EXPECT_EQ(eight[2], 0xFF) << "line 2 of 8 takes line 5 of 16";
    const std::uint8_t* box = font.glyph(U'\u0152', 8);
    EXPECT_EQ(box[1], 0x7E);
    EXPECT_EQ(box[3], 0x42);
    EXPECT_EQ(font.glyph(U'\u0152', 8), box) << "kept, not made again";
    FallbackFont missing(dir.file("none.hex"));
    EXPECT_EQ(missing.glyph(U'A', 14)[1], 0x7E);
}

}  // namespace
}  // namespace tessaro::console::window
