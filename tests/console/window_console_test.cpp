// The window back end end to end on SDL's off-screen driver: the first-start main menu as
// pixels against video memory, fonts, palette and blinking, keys and the mouse through the
// window, and programs run on the window's own terminal.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "app/shell.h"
#include "app/system.h"
#include "extlib/fonts/glyph_tables.h"
#include "support/file_text.h"
#include "utilities/video_type.h"
#include "window_fixture.h"

#ifdef TESSARO_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace tessaro::window_testing {
namespace {

using Image = console::WindowConsole::Image;

// The 6-bit EGA value as the VGA's default colour registers show it.
std::uint32_t ega_rgb(std::uint8_t v) {
    // Each colour channel adds 0xAA for its high bit and 0x55 for its low bit, which gives the
    // four levels 0x00, 0x55, 0xAA and 0xFF.
    auto channel = [v](int hi, int lo) {
        return ((v >> hi) & 1) * 0xAA + ((v >> lo) & 1) * 0x55;
    };
    // Bits 2, 1 and 0 are the strong red, green and blue, bits 5, 4 and 3 the weak ones. The value
    // 0x14 sets bits 4 and 2: red 0xAA, green 0x55, blue 0, so 0xAA5500.
    return static_cast<std::uint32_t>((channel(2, 5) << 16) | (channel(1, 4) << 8) | channel(0, 3));
}

class WindowConsoleTest : public WindowTest {
protected:
    // The first start in an empty directory as far as the main menu, where `at_menu` runs.
    void run_to_main_menu(std::function<void(pc::Machine&)> at_menu) {
        // The whole script is queued before run_system starts, because that call holds the thread
        // until the run ends; gates wait for a picture and steps act once it is there.
        gate([this](pc::Machine&) { return screen_has(5, "Q U O R V I K"); });
        step([](pc::Machine&) { push_stroke(SDL_SCANCODE_RETURN); });
        step([](pc::Machine&) { push_stroke(SDL_SCANCODE_RETURN); });
        // The count goes up only when the title is on the screen, since && skips it otherwise, so
        // the gate opens on the 21st look that finds the menu. The counter lives in the lambda's
        // own copy, which is why the lambda is mutable.
        gate([this, seen = 0](pc::Machine&) mutable {
            return screen_has(7, "Your Company Main Menu") && ++seen > 20;
        });
        step(std::move(at_menu));
        power_off();
        // A power-off leaves this text empty. It is filled when run_system returns by itself, so a
        // failure message can say why the run ended with steps still queued.
        std::string ended;
        try {
            const app::SystemEnd end = app::run_system(*machine_, {});
            ended = "status " + std::to_string(end.status) + ": " + end.reason;
        } catch (const pc::PowerOff&) {
        }
        EXPECT_TRUE(steps_.empty()) << "the run ended with steps left: " << ended << "\n"
                                    << screen_text();
    }

    // Cells whose pixels differ from what video memory, the glyphs and the palette give
    // (the mouse pointer's cell inverted, blink and cursor in their visible phase).
    std::vector<std::pair<int, int>> cells_unlike_memory(const Image& img) {
        const pc::VideoAdapter& v = machine_->video;
        const console::window::Layout& l = console_->layout();
        std::vector<std::pair<int, int>> bad;
        // The character height is both the number of scan lines in a cell and the distance in
        // bytes between two glyphs, one byte holding the eight dots of a line.
        const int h = v.char_height();
        for (int r = 0; r < v.rows(); ++r) {
            for (int c = 0; c < 80; ++c) {
                // The word has the layout of text memory, character in the low byte and attribute
                // in the high one: 'A' with attribute 0x1F becomes 0x1F41. The pointer masks below
                // work on this form.
                std::uint16_t word = static_cast<std::uint16_t>(v.char_at(r, c) | v.attr_at(r, c) << 8);
                const pc::MouseDriver& m = machine_->mouse;
                // The text pointer is drawn by keeping the bits of the screen mask and then
                // flipping those of the cursor mask. With masks 0x77FF and 0x7700, for example,
                // 0x1F41 becomes 0x1741 and then 0x6041: the same character in other colours.
                if (m.installed() && m.cursor_shown() && m.row() == r && m.col() == c)
                    word = static_cast<std::uint16_t>((word & m.screen_mask()) ^ m.cursor_mask());
                // The cursor draws over part of its cell, so the glyph alone does not tell what
                // the pixels there should be; that one cell is left out.
                if (v.cursor_visible() && v.cursor_row() == r && v.cursor_col() == c) continue;
                const std::uint8_t ch = word & 0xFF, attr = word >> 8;
                // The attribute's low four bits pick the foreground register. The background gets
                // just three, because bit 7 means blinking: 0x9F has foreground 15 and background
                // 1.
                const std::uint32_t fg = ega_rgb(v.palette_register(attr & 15));
                const std::uint32_t bg = ega_rgb(v.palette_register((attr >> 4) & 7));
                // A cell counts as bad as soon as one of its pixels is wrong, and it is reported
                // once, by row and column.
                if (cell_mismatches(img, l, r, c, v.glyphs().data() + ch * h, fg, bg))
                    bad.emplace_back(r, c);
            }
        }
        return bad;
    }
};

// The comparison runs inside the menu step, while the system is still up, so video memory and the
// picture belong to the same moment.
TEST_F(WindowConsoleTest, FirstStartMainMenuShowsEveryCellAsVideoMemoryHoldsIt) {
    run_to_main_menu([this](pc::Machine&) {
        const Image img = shot("main-menu");
        const console::window::Layout& l = console_->layout();
        // At scale 1 the frame is 80 columns of 8 pixels by 25 rows of 16, hence 640 by 400.
        EXPECT_EQ(l.scale, 1);
        EXPECT_EQ(l.frame_width, 640);
        EXPECT_EQ(l.frame_height, 400);
        const auto bad = cells_unlike_memory(img);
        // The streamed part is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(bad.empty()) << bad.size() << " cells differ, the first at row "
                                 << bad.front().first << ", column " << bad.front().second;
    });
}

// One picture with the adapter's own font is the base. Each font is then loaded over it, and a
// cell must differ from the base exactly when the glyph of its character has changed in the
// adapter's font memory.
TEST_F(WindowConsoleTest, EachFontChangesThePixelsOfTheLettersItCoversAndNothingElse) {
    run_to_main_menu([this](pc::Machine& m) {
        const Image base = shot();
        // This has to be a copy: load_user_font changes the glyphs the adapter hands out, and the
        // original shapes are needed later both to compare with and to load back.
        const std::vector<std::uint8_t> rom(m.video.glyphs().begin(), m.video.glyphs().end());
        const int h = m.video.char_height();
        // A failed assertion leaves this lambda and not the whole test; the power-off queued
        // behind it still ends the run.
        ASSERT_EQ(h, 16);
        const auto& l = console_->layout();
        int index = 4;
        for (const extlib::fonts::GlyphTable* font : extlib::fonts::all_tables()) {
            m.video.load_user_font(font->rows(h), h, font->first, font->count, 0);
            const Image img = shot("font-" + std::to_string(index++) + "-" + font->title);
            int letters_changed = 0, letters_same = 0;
            for (int r = 0; r < m.video.rows(); ++r) {
                for (int c = 0; c < 80; ++c) {
                    const std::uint8_t ch = m.video.char_at(r, c);
                    // Both pixel loops stop at the first difference, since one changed pixel
                    // settles the question for the cell.
                    bool differs = false;
                    for (int y = 0; y < h && !differs; ++y)
                        for (int x = 0; x < 8 && !differs; ++x)
                            differs = img.at(l.left + c * 8 + x, l.top + r * h + y) !=
                                      base.at(l.left + c * 8 + x, l.top + r * h + y);
                    // The range is half open: a table with first 65 and count 26 covers 65 to 90,
                    // and 91 is outside.
                    const bool covered = ch >= font->first && ch < font->first + font->count;
                    // A font may cover a character and still draw it just as the adapter does, so
                    // being covered is not enough to expect a change. The 16 bytes of the glyph
                    // now loaded are compared with the saved ones.
                    const bool new_shape =
                        covered && !std::equal(rom.begin() + ch * h, rom.begin() + (ch + 1) * h,
                                               m.video.glyphs().begin() + ch * h);
                    if (!new_shape) {
                        EXPECT_FALSE(differs) << font->title << ": row " << r << ", column " << c;
                        ++letters_same;
                    } else {
                        EXPECT_TRUE(differs) << font->title << ": row " << r << ", column " << c;
                        ++letters_changed;
                    }
                }
            }
            // These two counts keep the cell checks from passing for nothing: a font that loaded
            // no new shapes would satisfy each of them, but would leave the first count at 0.
            EXPECT_GT(letters_changed, 20) << font->title;
            EXPECT_GT(letters_same, 100) << font->title;
            // The full set of 256 goes back before the next font. Otherwise letters changed by
            // this one would still differ from the base picture where the next font does not cover
            // them.
            m.video.load_user_font(rom, h, 0, 256, 0);
        }
        const auto bad = cells_unlike_memory(shot());
        EXPECT_TRUE(bad.empty()) << "the adapter's own font back: " << bad.size() << " cells differ";
    });
}

// FONT is called directly, without the start-up and the menu. The gate and the step are queued
// first because they must act while FONT is running, and the Escape at the end of the step lets it
// return.
TEST_F(WindowConsoleTest, VideoTypeWindowIsShown) {
    app::Shell shell(*machine_);
    gate([this](pc::Machine&) { return screen_has(4, "1. 80X25 CGA/EGA/VGA"); });
    step([this](pc::Machine&) {
        const auto bad = cells_unlike_memory(shot("video-type-window"));
        EXPECT_TRUE(bad.empty()) << bad.size() << " cells differ";
        push_stroke(SDL_SCANCODE_ESCAPE);
    });
    utilities::FONT(shell.tk);
    EXPECT_TRUE(steps_.empty());
}

TEST_F(WindowConsoleTest, PaletteRegistersRecolourTheCellsThatUseThem) {
    pc::VideoAdapter& v = machine_->video;
    struct Case {
        std::uint8_t attr;
        bool uses_register_1;
    };
    // A case is true when either half of the attribute selects register 1: 0x1E and 0x71 by one
    // half, 0x11 by both. 0x9F belongs here too, because its background is 9 without the blink
    // bit, which is 1.
    const Case cases[] = {{0x1E, true}, {0x71, true}, {0x11, true}, {0x4E, false},
                          {0x07, false}, {0x9F, true}};
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) v.put(3, i, 'A', cases[i].attr);
    // A blank shows background and nothing else, so any pixel of this cell gives the colour of
    // register 1. Column 20 is clear of the cases in columns 0 to 5.
    v.put(3, 20, ' ', 0x10);
    // With the pointer gone, no cell has its colours changed by the mouse masks.
    machine_->mouse.set_installed(false);
    const Image before = shot();
    // 0x3C sets bits 2 to 5: red gets 0xAA and 0x55, green and blue 0x55 each. That is the
    // 0xFF5555 expected of the blank below.
    v.set_palette_register(1, 0x3C);  // blue becomes bright red
    const Image after = shot("palette-register-1-bright-red");
    const auto& l = console_->layout();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        bool differs = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                differs = differs || before.at(l.left + i * 8 + x, l.top + 3 * 16 + y) !=
                                         after.at(l.left + i * 8 + x, l.top + 3 * 16 + y);
        // Equality checks both directions: cells using register 1 must change, and the others must
        // keep their pixels.
        EXPECT_EQ(differs, cases[i].uses_register_1) << std::hex << int{cases[i].attr};
    }
    // A blank on background 1 is all the new colour.
    EXPECT_EQ(after.at(l.left + 20 * 8 + 3, l.top + 3 * 16 + 5), 0xFF5555u);
    // Rows nobody wrote on stay as they were.
    EXPECT_EQ(after.at(l.left + 5, l.top + 20 * 16 + 5), before.at(l.left + 5, l.top + 20 * 16 + 5));
}

TEST_F(WindowConsoleTest, BlinkingCharactersAndTheCursorShowInTheirPhaseOnly) {
    pc::VideoAdapter& v = machine_->video;
    machine_->mouse.set_installed(false);
    v.put(2, 0, 'B', 0x87);  // blinking
    v.put(2, 1, 'N', 0x07);
    // The cursor stands on a blank, so each lit pixel in this cell belongs to the cursor and can
    // simply be counted.
    v.put(2, 5, ' ', 0x07);
    v.set_cursor_position(2, 5);
    // The high byte is the first cursor line and the low byte the last, here 6 and 7. The two
    // lines of 8 pixels are the 16 lit pixels counted below.
    v.set_cursor_shape(0x0607);
    const auto& l = console_->layout();
    const std::uint8_t* glyph_b = v.glyphs().data() + 'B' * 16;
    const std::uint8_t* glyph_n = v.glyphs().data() + 'N' * 16;
    auto cursor_pixels = [&](const Image& img) {
        int lit = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) lit += img.at(l.left + 5 * 8 + x, l.top + 2 * 16 + y) != 0;
        return lit;
    };
    struct Phase {
        // The clock counts microseconds. Eight frames take 8,000,000 / 70 = 114,285 after the
        // division drops its fraction, just short of the change; the added 10 puts the moment
        // safely behind it. At 24 frames the characters are in their second period and the cursor
        // in its fourth, so both are hidden.
        std::int64_t clock;
        bool characters, cursor;
    };
    // Characters change every 16 of the adapter's 70 frames a second, the cursor every 8.
    const Phase phases[] = {{0, true, true},
                            {8'000'000 / 70 + 10, true, false},
                            {16'000'000 / 70 + 10, false, true},
                            {24'000'000 / 70 + 10, false, false}};
    for (const Phase& p : phases) {
        // The blink phase follows this fixture clock and not real time, so the four pictures do
        // not depend on how fast the test runs.
        blink_clock_ = p.clock;
        const Image img =
            shot(p.characters != p.cursor ? "" : (p.cursor ? "blink-on" : "blink-off"));
        // A null glyph asks for a cell of plain background, which is how a blinking character
        // looks in its hidden phase. The colour 0xAAAAAA is the light grey of foreground 7.
        EXPECT_EQ(cell_mismatches(img, l, 2, 0, p.characters ? glyph_b : nullptr, 0xAAAAAA, 0), 0)
            << "at " << p.clock;
        // The steady N is the control: it must be there in each phase, also when the B beside it
        // is gone.
        EXPECT_EQ(cell_mismatches(img, l, 2, 1, glyph_n, 0xAAAAAA, 0), 0) << "at " << p.clock;
        // The underline cursor: two scan lines of the cell's 16, in its foreground.
        EXPECT_EQ(cursor_pixels(img), p.cursor ? 16 : 0) << "at " << p.clock;
    }
}

TEST_F(WindowConsoleTest, AResizedWindowShowsTheScreenAtTheLargestWholeMultipleCentred) {
    SDL_Window* window = nullptr;
    // The console is not asked for its window; the loop tries SDL's window numbers from 1 and
    // stops at the first that exists.
    for (Uint32 id = 1; id < 1000 && !window; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    machine_->mouse.set_installed(false);
    machine_->video.put(0, 0, 'A', 0x1F);
    // Bit 5 of the first byte switches the cursor off, so it cannot cover part of the letter.
    machine_->video.set_cursor_shape(0x2000);
    SDL_SetWindowSize(window, 1300, 900);
    // Pushed or pending events are taken in when the console waits. An empty step followed by one
    // wait is used here and in the tests below to let that happen before the result is looked at.
    step([](pc::Machine&) {});
    console_->wait(*machine_, 0);
    const Image img = shot();
    ASSERT_EQ(img.width, 1300);
    ASSERT_EQ(img.height, 900);
    const auto& l = console_->layout();
    // 1300 / 640 and 900 / 400 both round down to 2, so the picture is 1280 by 800. The rest is
    // shared between the sides: (1300 - 1280) / 2 = 10 and (900 - 800) / 2 = 50.
    EXPECT_EQ(l.scale, 2);
    EXPECT_EQ(l.left, 10);
    EXPECT_EQ(l.top, 50);
    const std::uint8_t* a = machine_->video.glyphs().data() + 'A' * 16;
    int bad = 0;
    for (int line = 0; line < 16; ++line)
        for (int dot = 0; dot < 8; ++dot)
            for (int k = 0; k < 4; ++k) {
                // The top bit of a glyph byte is the leftmost dot. Attribute 0x1F gives white on
                // blue, so a set bit wants 0xFFFFFF and a clear one 0x0000AA.
                const std::uint32_t want = (a[line] & (0x80 >> dot)) ? 0xFFFFFF : 0x0000AA;
                // The four values of k walk the 2 by 2 block one dot is enlarged to: the remainder
                // is the step right and the quotient the step down, so k = 3 is the lower right
                // pixel.
                bad += img.at(10 + dot * 2 + k % 2, 50 + line * 2 + k / 2) != want;
            }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(img.at(5, 5), 0u) << "the margin is black";
    // The picture ends at column 1289 and row 849, so this point lies in the margin at the
    // opposite corner.
    EXPECT_EQ(img.at(1295, 895), 0u);
}

// --- keys and the mouse ----------------------------------------------------------------------

struct KeyCase {
    const char* name;
    std::function<void()> push;
    // The words expected in the BIOS buffer, in order: scan code in the high byte, character in
    // the low one. An empty list means the key must leave nothing there.
    std::vector<std::uint16_t> words;
    std::uint8_t locks = pc::shift::kNumLock;  // the lock bits of the shift state afterwards
};

class WindowKeysTest : public WindowTest {};

// Each case pushes SDL events, lets the console take them in and drains the keyboard buffer.
// 0x1E61, for example, is scan code 0x1E with 'a'; in 0x2882 the low byte 0x82 is the code page
// 437 place of the accented e that the UTF-8 text spells.
TEST_F(WindowKeysTest, KeysReachTheBiosBufferWithThePcWords) {
    using P = WindowTest;
    // SDL events carry the host's modifiers. Most cases include Num Lock so that the events agree
    // with the shift state each case starts from.
    const Uint16 num = KMOD_NUM;
    const std::vector<KeyCase> cases = {
        {"a typed", [&] { P::push_stroke(SDL_SCANCODE_A, "a", num); }, {0x1E61}},
        {"Shift-a typed A",
         [&] {
             P::push_key(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT | num);
             P::push_stroke(SDL_SCANCODE_A, "A", KMOD_LSHIFT | num);
             P::push_key(SDL_SCANCODE_LSHIFT, false, num);
         },
         {0x1E41}},
        {"the layout's own character keeps the key's scan code",
         [&] { P::push_stroke(SDL_SCANCODE_APOSTROPHE, "\xC3\xA9", num); }, {0x2882}},
        {"text from an input method has scan code 0", [&] { P::push_text("\xC3\xBC"); }, {0x0081}},
        {"Ctrl-C",
         [&] {
             // Ctrl turns C into character 3, while the scan code 0x2E stays that of the key.
             P::push_key(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL | num);
             P::push_stroke(SDL_SCANCODE_C, nullptr, KMOD_LCTRL | num);
             P::push_key(SDL_SCANCODE_LCTRL, false, num);
         },
         {0x2E03}},
        {"Alt-V with its text ignored",
         [&] {
             // An Alt word has character 0. If the text "v" were taken as well, a second word
             // would follow and the list would not match.
             P::push_key(SDL_SCANCODE_LALT, true, KMOD_LALT | num);
             P::push_stroke(SDL_SCANCODE_V, "v", KMOD_LALT | num);
             P::push_key(SDL_SCANCODE_LALT, false, num);
         },
         {0x2F00}},
        {"F10 and Enter", [&] {
             P::push_stroke(SDL_SCANCODE_F10, nullptr, num);
             P::push_stroke(SDL_SCANCODE_RETURN, nullptr, num);
         }, {0x4400, 0x1C0D}},
        {"grey Up and keypad Enter", [&] {
             // The same keys exist twice on the keyboard, and 0xE0 tells them apart: the grey
             // arrow has it in place of the character, the keypad Enter in place of the scan code.
             P::push_stroke(SDL_SCANCODE_UP, nullptr, num);
             P::push_stroke(SDL_SCANCODE_KP_ENTER, nullptr, num);
         }, {0x48E0, 0xE00D}},
        {"keypad 8 with Num Lock on, then off",
         [&] {
             // One key, two words: with Num Lock on it gives '8' (0x38), with it off the bare scan
             // code 0x48 of the arrow. Num Lock itself gives no word, and the case ends with its
             // lock bit clear.
             P::push_stroke(SDL_SCANCODE_KP_8, "8", num);
             P::push_stroke(SDL_SCANCODE_NUMLOCKCLEAR, nullptr, KMOD_NONE);
             P::push_stroke(SDL_SCANCODE_KP_8, nullptr, KMOD_NONE);
         },
         {0x4838, 0x4800},
         0},
        {"Alt with keypad 1 3 0 types code 130",
         [&] {
             // The digits build a decimal number, 1, 13, 130, and give no words of their own. The
             // single word comes when Alt is released: 130 is 0x82, with scan code 0.
             const Uint16 alt = KMOD_LALT | num;
             P::push_key(SDL_SCANCODE_LALT, true, alt);
             P::push_stroke(SDL_SCANCODE_KP_1, "1", alt);
             P::push_stroke(SDL_SCANCODE_KP_3, "3", alt);
             P::push_stroke(SDL_SCANCODE_KP_0, "0", alt);
             P::push_key(SDL_SCANCODE_LALT, false, num);
         },
         {0x0082}},
        {"Caps Lock follows the host and gives no word",
         [&] { P::push_stroke(SDL_SCANCODE_CAPSLOCK, nullptr, KMOD_CAPS | num); },
         {},
         pc::shift::kNumLock | pc::shift::kCapsLock},
        {"Scroll Lock is the real key", [&] { P::push_stroke(SDL_SCANCODE_SCROLLLOCK, nullptr, num); },
         {}, pc::shift::kNumLock | pc::shift::kScrollLock},
        {"F12 gives its word and stands for Scroll Lock",
         [&] { P::push_stroke(SDL_SCANCODE_F12, nullptr, num); },
         {0x8600},
         pc::shift::kNumLock | pc::shift::kScrollLock},
        {"Alt-Enter is the window's own", [&] {
             P::push_key(SDL_SCANCODE_LALT, true, KMOD_LALT | num);
             P::push_stroke(SDL_SCANCODE_RETURN, nullptr, KMOD_LALT | num);
             P::push_key(SDL_SCANCODE_LALT, false, num);
         }, {}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        machine_->keyboard.clear();
        // The cases share one machine, and some leave Caps Lock or Scroll Lock on, so the buffer
        // and the lock bits are put back before each.
        machine_->keyboard.set_shift_state(pc::shift::kNumLock);
        c.push();
        step([](pc::Machine&) {});
        console_->wait(*machine_, 0);
        std::vector<std::uint16_t> words;
        while (auto w = machine_->keyboard.read()) words.push_back(*w);
        EXPECT_EQ(words, c.words);
        const std::uint8_t locks = pc::shift::kCapsLock | pc::shift::kNumLock | pc::shift::kScrollLock;
        EXPECT_EQ(machine_->keyboard.shift_state() & locks, c.locks);
        // The low four bits of the BIOS shift state are the two Shift keys, Ctrl and Alt; a case
        // that presses one must also have released it.
        EXPECT_EQ(machine_->keyboard.shift_state() & 0x0F, 0) << "a modifier still held";
    }
}

// Keys the window takes faster than the system reads them (a tool that types, an input
// method's text) wait for the BIOS buffer and arrive whole; a character code page 437 lacks
// is refused with the bell, as a full buffer refuses a key.
TEST_F(WindowKeysTest, ABurstArrivesWholeAndAnUntypableCharacterBeeps) {
    // These 40 characters are far more than the 15 keys a PC's BIOS buffer holds, so the test
    // depends on the rest being kept until there is room.
    const std::string text = "Pasted description with forty characters";
    for (std::size_t i = 0; i < text.size(); ++i) {
        push_text(text.substr(i, 1).c_str());
        if (i == 19) push_text("\xE2\x82\xAC");  // the euro sign among them
    }
    const std::size_t sounds = machine_->speaker.log().size();
    step([](pc::Machine&) {});
    console_->wait(*machine_, 0);
    std::string got;
    // The loop goes on while keys are in the buffer or still waiting for it. The limit of 100
    // turns a queue that does not empty into a failed comparison instead of an endless loop.
    for (int polls = 0; polls < 100 && (machine_->keyboard.size() || machine_->pending_keys());
         ++polls) {
        // Each poll gives waiting keys a chance to move into the buffer, and the loop below then
        // empties it to make room for the next ones.
        machine_->poll();
        while (auto w = machine_->keyboard.read()) got += static_cast<char>(*w & 0xFF);
    }
    EXPECT_EQ(got, text);
    // Exactly one sound for one refused character. The assertion also guarantees that back() has
    // an entry to return.
    ASSERT_EQ(machine_->speaker.log().size(), sounds + 1);
    EXPECT_EQ(machine_->speaker.log().back().frequency, 0) << "the bell";
}

TEST_F(WindowKeysTest, ModifiersCountWhileHeld) {
    push_key(SDL_SCANCODE_RSHIFT, true, KMOD_RSHIFT);
    push_key(SDL_SCANCODE_LCTRL, true, KMOD_RSHIFT | KMOD_LCTRL);
    step([](pc::Machine&) {});
    console_->wait(*machine_, 0);
    EXPECT_EQ(machine_->keyboard.shift_state() & 0x0F, pc::shift::kRightShift | pc::shift::kCtrl);
    push_key(SDL_SCANCODE_RSHIFT, false, KMOD_LCTRL);
    step([](pc::Machine&) {});
    console_->wait(*machine_, 0);
    EXPECT_EQ(machine_->keyboard.shift_state() & 0x0F, pc::shift::kCtrl);
    // The window losing the keyboard lets everything go.
    SDL_Event e{};
    // No key-up event is pushed for Ctrl, which is still held at this point, so the loss of focus
    // alone has to clear it.
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    step([](pc::Machine&) {});
    console_->wait(*machine_, 0);
    EXPECT_EQ(machine_->keyboard.shift_state() & 0x0F, 0);
}

TEST_F(WindowKeysTest, MouseMovesByCellsInTheDriversUnitsWithButtonsAndWheel) {
    const auto& l = console_->layout();
    auto push_motion = [&](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    };
    auto take = [&] {
        step([](pc::Machine&) {});
        console_->wait(*machine_, 0);
    };
    // Any pixel of a cell means the whole cell, and the driver counts 8 units per cell both ways
    // although a cell is 16 pixels high: column 40 gives 40 * 8 = 320, row 12 gives 12 * 8 = 96.
    push_motion(l.left + 40 * 8 + 7, l.top + 12 * 16 + 15);  // the last pixel of row 12, column 40
    take();
    EXPECT_EQ(machine_->mouse.x(), 320);
    EXPECT_EQ(machine_->mouse.y(), 96);
    push_motion(l.left + 41 * 8, l.top + 13 * 16);
    take();
    EXPECT_EQ(machine_->mouse.col(), 41);
    EXPECT_EQ(machine_->mouse.row(), 13);
    int h = 0, v = 0;
    // The counters hold just the second move, one column right and one row down; the first one has
    // added nothing to them.
    machine_->mouse.read_motion(h, v);
    EXPECT_EQ(h, 8);   // one column: 8 mickeys
    EXPECT_EQ(v, 16);  // one row: 16

    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_RIGHT;
    b.button.x = l.left + 41 * 8;
    b.button.y = l.top + 13 * 16;
    SDL_PushEvent(&b);
    take();
    EXPECT_EQ(machine_->mouse.buttons(), pc::button::kRight);
    // The same event is sent again with only its type changed, so the release happens at the place
    // of the press.
    b.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&b);
    take();
    EXPECT_EQ(machine_->mouse.buttons(), 0);

    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    // SDL counts a turn away from the user as positive, the driver as negative, so the sign is
    // reversed on the way.
    w.wheel.y = 2;  // away from the user: up
    SDL_PushEvent(&w);
    take();
    EXPECT_EQ(machine_->mouse.read_wheel(), -2);
}

// --- programs on the window's terminal ---------------------------------------------------

class WindowChildTest : public WindowTest {
protected:
    // Whether the window shows `text` at the start of `row` in light grey on black.
    bool window_shows(int row, const std::string& text) {
        // A new picture is taken on each call, so a gate that asks again sees what the program has
        // written since. Only the cells under the text are compared; whatever follows it on the
        // row is ignored.
        const Image img = console_->screenshot(*machine_);
        const auto& l = console_->layout();
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto ch = static_cast<std::uint8_t>(text[i]);
            const std::uint8_t* glyph = machine_->video.glyphs().data() + ch * l.cell_height;
            // A blank is passed as a null glyph, meaning plain background. The first cell that
            // does not match ends the search.
            if (cell_mismatches(img, l, row, static_cast<int>(i), ch == ' ' ? nullptr : glyph,
                                0xAAAAAA, 0))
                return false;
        }
        return true;
    }
    // The row of the window that shows `text` from column 0, or -1.
    int row_showing(const std::string& text) {
        // The rows are tried from the top, so the first match is the uppermost one.
        for (int r = 0; r < machine_->video.rows(); ++r)
            if (window_shows(r, text)) return r;
        return -1;
    }
};

TEST_F(WindowChildTest, OutputAppearsInTheWindowAndKeysReachTheProgram) {
    // The program's output starts at the cursor, so a fresh mode 3 screen with the cursor at the
    // top left fixes the rows the gates expect.
    machine_->video.set_mode(3);
    machine_->video.set_cursor_position(0, 0);
    // The key presses wait until the program's greeting is visible, which shows that the program
    // is running and its output reaches the window.
    gate([this](pc::Machine&) { return row_showing("hello") == 0; });
    step([this](pc::Machine&) {
        shot("child-echo-hello");
        push_stroke(SDL_SCANCODE_Y, "y");
        push_stroke(SDL_SCANCODE_RETURN);
    });
    pc::ChildRequest request;
    // The screen then reads "hello" in row 0, the echoed "y" in row 1 and "got y" in row 2, the
    // row the later gate looks for.
    request.command_line = "echo hello; read answer; echo \"got $answer\"; exit 0";
    request.host_directory = dir_.string();
    const pc::ChildResult r = console_->run_child(*machine_, request);
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(steps_.empty());
    // The program's screen stays for Ctrl-O: the typed line echoed and the answer.
    gate([this](pc::Machine&) { return row_showing("got y") == 2; });
    // The saved program screen stays until a key is pressed; this one lets show_program_screen
    // return.
    step([](pc::Machine&) { push_stroke(SDL_SCANCODE_SPACE, " "); });
    EXPECT_TRUE(console_->show_program_screen(*machine_));
    EXPECT_TRUE(steps_.empty());
    // Back to the emulated screen.
    EXPECT_EQ(row_showing("hello"), -1);
}

TEST_F(WindowChildTest, TheLoadingMessageKeepsItsColourAndBlinksOverTheProgramsOutput) {
    pc::VideoAdapter& v = machine_->video;
    v.set_mode(3);
    // 32 characters from column 24 to 55, in the middle of the 80. Attribute 0x8F is bright white
    // on black with the blink bit set.
    const std::string message = "Loading Program Please Wait.....";
    for (std::size_t i = 0; i < message.size(); ++i)
        v.put(12, 24 + static_cast<int>(i), static_cast<std::uint8_t>(message[i]), 0x8F);
    // The program starts writing at the cursor, so its output begins in the row under the message
    // and does not overwrite it.
    v.set_cursor_position(13, 0);
    // The message in bright white while the characters show, gone while they do not.
    auto message_shows = [this, &message](bool visible) {
        const Image img = console_->screenshot(*machine_);
        const auto& l = console_->layout();
        int bad = 0;
        for (std::size_t i = 0; i < message.size(); ++i) {
            const auto ch = static_cast<std::uint8_t>(message[i]);
            const std::uint8_t* glyph = machine_->video.glyphs().data() + ch * l.cell_height;
            bad += cell_mismatches(img, l, 12, 24 + static_cast<int>(i),
                                   visible && ch != ' ' ? glyph : nullptr, 0xFFFFFF, 0);
        }
        return bad == 0;
    };
    bool shown = false, hidden = false;
    gate([this](pc::Machine&) { return row_showing("ready") == 13; });
    step([&](pc::Machine&) {
        shown = message_shows(true);
        // Just past 16 frames, where blinking characters are in their hidden phase; the clock goes
        // back to 0 before the program is allowed to finish.
        blink_clock_ = 16'000'000 / 70 + 10;
        hidden = message_shows(false);
        blink_clock_ = 0;
        push_stroke(SDL_SCANCODE_RETURN);
    });
    pc::ChildRequest request;
    request.command_line = "echo ready; read answer; exit 0";
    request.host_directory = dir_.string();
    const pc::ChildResult r = console_->run_child(*machine_, request);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(steps_.empty());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hidden);
}

TEST_F(WindowChildTest, ProgramThatEndsBadlyIsReportedUntilAKeyAndShownAgainLater) {
    machine_->video.set_mode(3);
    EXPECT_FALSE(console_->show_program_screen(*machine_)) << "no program has run yet";
    const std::string notice =
        "The program ended: exit status 3. Press any key to return to Tessaro.";
    // Two equal scripts are queued in advance: run_child uses up the first, show_program_screen
    // the second. Both must show the output and the notice below it, and wait for a key.
    for (const char* when : {"after the run", "again later"}) {
        SCOPED_TRACE(when);
        gate([this, notice](pc::Machine&) {
            return row_showing("oops") == 0 && window_shows(1, notice);
        });
        step([](pc::Machine&) { push_stroke(SDL_SCANCODE_Q, "q"); });
    }
    pc::ChildRequest request;
    request.command_line = "echo oops; exit 3";
    const pc::ChildResult r = console_->run_child(*machine_, request);
    EXPECT_EQ(r.exit_status, 3);
    // Each script is a gate and a step, so two of the four entries must remain. More would mean
    // that run_child returned before its notice was seen and answered.
    EXPECT_EQ(steps_.size(), 2u) << "the notice did not wait for a key";
    EXPECT_TRUE(console_->show_program_screen(*machine_));
    EXPECT_TRUE(steps_.empty());
}

TEST(WindowDisplay, WithoutADisplayTheWindowSaysSoAndEndsWithStatus2) {
    // The variables are removed for the started program alone. SDL_VIDEODRIVER has to go as well,
    // or a driver chosen for the tests could stand in for the missing display. Error output is
    // joined to the normal one because popen reads just that.
    const std::string cmd = std::string("cd /tmp && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") +
                            TESSARO_BINARY + " --window 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(out.find("DISPLAY"), std::string::npos) << out;
}

// A copy of the program with no module beside it, or a file there that is no module: --window
// names the file and ends with status 2 before it looks for a display.
TEST(WindowModule, AProgramThatCannotOpenItsModuleSaysWhichAndEndsWithStatus2) {
    struct Case {
        const char* beside;  // what lies beside the copy as tessaro-window.so (null: nothing)
        // The beginning of the expected output. The first text is a full line; the second stops
        // where the system loader's own wording starts, which differs between systems.
        std::string said;
    };
    test_support::TempDir dir("tessaro-module");
    const std::filesystem::path bin = dir.path() / "bin";
    std::filesystem::create_directories(bin);
    // The program is run from a copy so that the test decides what lies beside it, without
    // touching the directory of the real one.
    std::filesystem::copy_file(TESSARO_BINARY, bin / "tessaro");
    const std::string module = (bin / "tessaro-window.so").string();
    const Case cases[] = {
        {nullptr, "tessaro: --window: the window needs the tessaro window module (missing: " +
                      (dir.path() / "lib" / "tessaro" / "tessaro-window.so").string() + ")\n"},
        {"not a library", "tessaro: --window: the window module " + module + " cannot be loaded: " +
                              module + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beside ? c.beside : "nothing");
        // The file of the previous case must not remain; removing one that does not exist is no
        // error.
        std::filesystem::remove(module);
        if (c.beside) test_support::write_file(module, c.beside);
        // DISPLAY is set so that a missing display cannot be what ends the run with status 2.
        const std::string cmd = "cd " + dir.string() + " && DISPLAY=:0 " + (bin / "tessaro").string() +
                                " --window 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        const int status = ::pclose(p);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the output begins with the expected text.
        EXPECT_EQ(out.rfind(c.said, 0), 0u) << out;
        // A first start creates this file in the current directory, so its absence shows that the
        // system did not get that far.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "ZEL01.DBF")) << "the run went on";
    }
}

}  // namespace
}  // namespace tessaro::window_testing

namespace tessaro::window_testing {
namespace {

// A process started with fork and exec, ended and collected when the object goes.
struct Child {
    pid_t pid = -1;
    // The positive check matters: kill with -1 would signal every process the user may reach, and
    // with 0 the whole process group. The wait after the kill collects the process so that no
    // zombie stays.
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Waits up to `ms` for it to end; its wait status, or -1 while it still runs.
    int wait_for(int ms) {
        // One look every 20 ms, the first at once: 1500 gives 76 looks. A process that has already
        // ended is therefore reported without delay.
        for (int waited = 0; waited <= ms; waited += 20) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                // Once collected, the number may be given to another process, so it is forgotten
                // here and the destructor leaves it alone.
                pid = -1;
                return status;
            }
            ::usleep(20'000);
        }
        return -1;
    }
};

#ifdef TESSARO_HAVE_X11
// Both fields keep their defaults, an empty name and 0, when the display cannot be opened or no
// window has a class.
struct WindowLooks {
    std::string class_name;  // WM_CLASS's class of the top-level window that has one
    long icon_size = 0;      // the width of its first _NET_WM_ICON picture
};

// Looks through the direct children of the root window and stops at the first with a class name.
// That finds the program's window because this bare X server has no window manager to wrap it in a
// frame.
WindowLooks x_window_looks(const std::string& display_name) {
    WindowLooks looks;
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) return looks;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
        for (unsigned i = 0; i < count && looks.class_name.empty(); ++i) {
            XClassHint hint{};
            if (!XGetClassHint(display, children[i], &hint)) continue;
            looks.class_name = hint.res_class ? hint.res_class : "";
            // Xlib allocates both strings for the caller. The class has been copied into the
            // result before they are freed.
            XFree(hint.res_name);
            XFree(hint.res_class);
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            // The request covers two 32-bit items, the width and height that open an icon picture.
            // Xlib returns items of format 32 as an array of long, whatever the size of long,
            // hence the cast below.
            if (XGetWindowProperty(display, children[i], icon, 0, 2, False, AnyPropertyType, &type,
                                   &format, &items, &left, &data) == Success &&
                data && items == 2 && format == 32)
                looks.icon_size = reinterpret_cast<long*>(data)[0];
            if (data) XFree(data);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return looks;
}
#endif

// Starts a virtual X server, runs the real program on it in a temporary directory, looks at its
// window from outside and then asks it to close. The server comes first because the program needs
// its display number.
TEST(WindowOnX, OpensOnAnXServerAndClosingTheWindowEndsTheRun) {
    test_support::TempDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Objects go in reverse order, also when an assertion leaves the test early: first the
    // program, then the server, and last the directory they used.
    Child x;
    x.pid = ::fork();
    ASSERT_GE(x.pid, 0);
    if (x.pid == 0) {
        ::close(fds[0]);
        // Xvfb picks a free display and writes its number and a line end to this descriptor, so
        // parallel runs do not compete for a fixed number.
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                 "1400x900x24", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The read waits until the server has named its display. The parent has closed its own writing
    // end, so if Xvfb cannot be started the pipe ends and the number stays empty instead of the
    // read blocking for good.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start (is the xvfb package installed?)";

    // The session bus library keeps what it allocates for the whole process: not ours to free
    // (this matters only to a build with the leak checker).
    const std::string suppressions = dir.file("lsan.supp");
    test_support::write_file(suppressions, "leak:libdbus-1.so\n");
    Child t;
    t.pid = ::fork();
    ASSERT_GE(t.pid, 0);
    if (t.pid == 0) {
        // The program makes its files in the current directory, so it has to be in the temporary
        // one before it starts; the relative log name below lands there too.
        if (::chdir(dir.string().c_str()) != 0) ::_exit(126);
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::unsetenv("SDL_VIDEODRIVER");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("TESSARO_SOUND", "off", 1);
        ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions + ":print_suppressions=0").c_str(), 1);
        const int log = ::open("run.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execl(TESSARO_BINARY, TESSARO_BINARY, "--window", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Here -1 is the good result: after a second and a half the program is still running.
    // Otherwise its log is shown.
    EXPECT_EQ(t.wait_for(1500), -1) << "the window did not stay open: "
                                    << test_support::slurp(dir.file("run.log"));
#ifdef TESSARO_HAVE_X11
    // The desktop finds the window's launcher by its class and shows its icon.
    const WindowLooks looks = x_window_looks(":" + number);
    EXPECT_EQ(looks.class_name, "tessaro");
    EXPECT_EQ(looks.icon_size, 64);
#endif
    // The window manager's close, as SDL hears it from a terminating signal.
    ::kill(t.pid, SIGTERM);
    const int status = t.wait_for(5000);
    ASSERT_NE(status, -1) << "still running after the window was closed";
    // A normal exit with status 0 is required. Had the signal simply killed the process, WIFEXITED
    // would be false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ": " << test_support::slurp(dir.file("run.log"));
    // The first start's files were made in its directory.
    EXPECT_TRUE(std::filesystem::exists(dir.file("ZEL01.DBF")));
}

}  // namespace
}  // namespace tessaro::window_testing
