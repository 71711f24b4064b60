#include "console/window/window_console.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console/icon.h"
#include "console/keymap.h"
#include "console/window/child_terminal.h"
#include "console/window/fallback_font.h"
#include "console/window/scan_keys.h"
#include "console/window/screen_looks.h"
#include "console/window/speaker_wave.h"
#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/screen_snapshot.h"

namespace tessaro::console {

namespace {

using window::CellLook;
using window::PcKey;

constexpr std::int64_t kFrameMicros = 16'000;  // about 60 frames a second at most
constexpr std::int64_t kPumpMicros = 1'000;    // a poll in the middle of work looks this often
// The adapter blinks by its vertical retrace (70 a second): the cursor every 8, the
// characters every 16.
constexpr std::int64_t kCursorPhaseMicros = 8'000'000 / 70;
constexpr std::int64_t kBlinkPhaseMicros = 16'000'000 / 70;
constexpr int kSampleRate = 44100;
constexpr std::size_t kMostQueuedBytes = kSampleRate * 2 * 2;  // two seconds of sound

std::int64_t steady_micros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The PC keyboard's key at a key of the host (USB usage codes, as SDL names them).
PcKey pc_key(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
        static constexpr std::uint8_t kLetters[26] = {
            0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
            0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return {kLetters[s - SDL_SCANCODE_A], false};
    }
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0)
        return {static_cast<std::uint8_t>(0x02 + (s - SDL_SCANCODE_1)), false};
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10)
        return {static_cast<std::uint8_t>(0x3B + (s - SDL_SCANCODE_F1)), false};
    switch (s) {
        case SDL_SCANCODE_RETURN: return {0x1C, false};
        case SDL_SCANCODE_ESCAPE: return {0x01, false};
        case SDL_SCANCODE_BACKSPACE: return {0x0E, false};
        case SDL_SCANCODE_TAB: return {0x0F, false};
        case SDL_SCANCODE_SPACE: return {0x39, false};
        case SDL_SCANCODE_MINUS: return {0x0C, false};
        case SDL_SCANCODE_EQUALS: return {0x0D, false};
        case SDL_SCANCODE_LEFTBRACKET: return {0x1A, false};
        case SDL_SCANCODE_RIGHTBRACKET: return {0x1B, false};
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: return {0x2B, false};
        case SDL_SCANCODE_SEMICOLON: return {0x27, false};
        case SDL_SCANCODE_APOSTROPHE: return {0x28, false};
        case SDL_SCANCODE_GRAVE: return {0x29, false};
        case SDL_SCANCODE_COMMA: return {0x33, false};
        case SDL_SCANCODE_PERIOD: return {0x34, false};
        case SDL_SCANCODE_SLASH: return {0x35, false};
        case SDL_SCANCODE_NONUSBACKSLASH: return {0x56, false};
        case SDL_SCANCODE_CAPSLOCK: return {0x3A, false};
        case SDL_SCANCODE_F11: return {0x57, false};
        case SDL_SCANCODE_F12: return {0x58, false};
        case SDL_SCANCODE_SCROLLLOCK: return {0x46, false};
        case SDL_SCANCODE_NUMLOCKCLEAR: return {0x45, false};
        case SDL_SCANCODE_INSERT: return {0x52, true};
        case SDL_SCANCODE_HOME: return {0x47, true};
        case SDL_SCANCODE_PAGEUP: return {0x49, true};
        case SDL_SCANCODE_DELETE: return {0x53, true};
        case SDL_SCANCODE_END: return {0x4F, true};
        case SDL_SCANCODE_PAGEDOWN: return {0x51, true};
        case SDL_SCANCODE_RIGHT: return {0x4D, true};
        case SDL_SCANCODE_LEFT: return {0x4B, true};
        case SDL_SCANCODE_DOWN: return {0x50, true};
        case SDL_SCANCODE_UP: return {0x48, true};
        case SDL_SCANCODE_KP_DIVIDE: return {0x35, true};
        case SDL_SCANCODE_KP_MULTIPLY: return {0x37, false};
        case SDL_SCANCODE_KP_MINUS: return {0x4A, false};
        case SDL_SCANCODE_KP_PLUS: return {0x4E, false};
        case SDL_SCANCODE_KP_ENTER: return {0x1C, true};
        case SDL_SCANCODE_KP_1: return {0x4F, false};
        case SDL_SCANCODE_KP_2: return {0x50, false};
        case SDL_SCANCODE_KP_3: return {0x51, false};
        case SDL_SCANCODE_KP_4: return {0x4B, false};
        case SDL_SCANCODE_KP_5: return {0x4C, false};
        case SDL_SCANCODE_KP_6: return {0x4D, false};
        case SDL_SCANCODE_KP_7: return {0x47, false};
        case SDL_SCANCODE_KP_8: return {0x48, false};
        case SDL_SCANCODE_KP_9: return {0x49, false};
        case SDL_SCANCODE_KP_0: return {0x52, false};
        case SDL_SCANCODE_KP_PERIOD: return {0x53, false};
        case SDL_SCANCODE_LCTRL: return {0x1D, false};
        case SDL_SCANCODE_RCTRL: return {0x1D, true};
        case SDL_SCANCODE_LSHIFT: return {0x2A, false};
        case SDL_SCANCODE_RSHIFT: return {0x36, false};
        case SDL_SCANCODE_LALT: return {0x38, false};
        case SDL_SCANCODE_RALT: return {0x38, true};
        default: return {0, false};
    }
}

bool modifier_or_lock(PcKey k) {
    switch (k.scan) {
        case window::scan::kLeftShift:
        case window::scan::kRightShift:
        case window::scan::kCtrl:
        case window::scan::kAlt: return true;
        case window::scan::kCapsLock:
        case window::scan::kNumLock:
        case window::scan::kScrollLock: return !k.extended;
        default: return false;
    }
}

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (end && *end == 0 && n > 0 && n <= 16) ? static_cast<int>(n) : fallback;
}

int mouse_button_mask(std::uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return pc::button::kLeft;
        case SDL_BUTTON_RIGHT: return pc::button::kRight;
        case SDL_BUTTON_MIDDLE: return pc::button::kMiddle;
        default: return 0;
    }
}

class SdlWindowConsole final : public WindowConsole {
public:
    SdlWindowConsole(pc::Machine& machine, WindowOptions options)
        : machine_(machine), options_(std::move(options)), wave_(kSampleRate) {}
    ~SdlWindowConsole() override { restore(); }

    bool open(std::string* error) {
        // The window's class, by which the desktop finds its launcher and icon (X11's
        // WM_CLASS, Wayland's app id). SDL reads it from the environment when the window is
        // made; what is set here is taken away again, so programs run in the window do not
        // inherit it.
        WindowClass window_class;
        SDL_SetHint(SDL_HINT_APP_NAME, "Tessaro");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        sdl_ = true;
        wake_event_ = SDL_RegisterEvents(1);
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // The window's own pixels, written where cells change: no texture, no renderer
        // between (on a display without a graphics card a renderer is software GL, and costly).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const pc::ScreenSnapshot screen = pc::screen_snapshot(machine_.video);
        const int cw = window::cell_width_of(screen.type);
        const int h = screen.char_height;
        const int rows = screen.rows;
        int scale = options_.scale;
        if (scale <= 0) {
            scale = 1;
            SDL_Rect usable{};
            if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
                for (int k = 3; k > 1; --k) {
                    int w = 0, ht = 0;
                    window::window_size_for(80, rows, cw, h, k, options_.four_by_three, w, ht);
                    if (w <= usable.w && ht <= usable.h) {
                        scale = k;
                        break;
                    }
                }
            }
        }
        int w = 0, ht = 0;
        window::window_size_for(80, rows, cw, h, scale, options_.four_by_three, w, ht);
        window_ = SDL_CreateWindow("Tessaro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                   ht, SDL_WINDOW_RESIZABLE);
        if (!window_) {
            if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        set_icon();
        SDL_SetWindowMinimumSize(window_, 80 * cw, rows * h / 2);
        SDL_StartTextInput();
        machine_.mouse.set_installed(true);
        if (!take_surface()) {
            if (error) *error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        follow_host_locks();
        draw(true);
        return true;
    }

    // --- pc::Console ---------------------------------------------------------------------

    void pump(pc::Machine&) override {
        if (!window_) return;
        const std::int64_t now = clock();
        if (now - last_pump_ >= kPumpMicros) {
            last_pump_ = now;
            take_events();
        }
        settle();
    }

    void wait(pc::Machine& m, std::int64_t max_micros) override {
        if (!window_) return;
        if (options_.on_wait) {
            take_events();
            settle();
            options_.on_wait(m);
            take_events();
            settle();
            if (quit_) throw pc::PowerOff{0};
            return;
        }
        const std::int64_t deadline =
            clock() + std::clamp<std::int64_t>(max_micros, 0, std::int64_t{1} << 40);
        for (;;) {
            if (take_events()) break;
            settle();
            if (quit_) break;
            const std::int64_t now = clock();
            if (now >= deadline) break;
            const std::int64_t wake = std::min(deadline, next_wake());
            SDL_Event e;
            const int ms = static_cast<int>(std::clamp<std::int64_t>((wake - now + 999) / 1000, 1,
                                                                     1'000'000));
            if (SDL_WaitEventTimeout(&e, ms) && handle(e)) {
                take_events();
                break;
            }
        }
        settle();
        // Closing the window ends the run as the power going off would, at a wait for input,
        // where the system is between two pieces of work.
        if (quit_) throw pc::PowerOff{0};
    }

    void present(pc::Machine&) override {
        if (window_) settle();
    }

    void flush(pc::Machine&) override {
        if (window_) draw(false);
    }

    void beep() override {
        if (!options_.sound || !window_ || machine_.speaker.log().empty()) return;
        const pc::SoundEvent event = machine_.speaker.log().back();
        if (!open_audio()) return;
        samples_.clear();
        wave_.sound(event, samples_);
        if (SDL_GetQueuedAudioSize(audio_) > kMostQueuedBytes) SDL_ClearQueuedAudio(audio_);
        SDL_QueueAudio(audio_, samples_.data(),
                       static_cast<Uint32>(samples_.size() * sizeof(std::int16_t)));
        SDL_PauseAudioDevice(audio_, 0);
    }

    pc::ChildResult run_child(pc::Machine& m, const pc::ChildRequest& request) override {
        if (!window_) return pc::run_child_process(request, false);
        flush(m);
        const pc::ScreenSnapshot screen = pc::screen_snapshot(machine_.video);
        auto child = std::make_unique<window::ChildTerminal>(screen.rows, 80);
        child->seed(screen);
        std::string error;
        const Uint32 wake = wake_event_;
        if (!child->start(request, [wake] {
                SDL_Event e{};
                e.type = wake;
                SDL_PushEvent(&e);
            }, &error)) {
            pc::ChildResult failed;
            return failed;
        }
        child_ = std::move(child);
        showing_child_ = true;
        picture_.invalidate();
        draw(true);
        bool closing = false;
        while (!child_->ended()) {
            wait_for_window(m, 5);
            if (quit_ && !closing) {
                closing = true;
                child_->hang_up();
            }
            child_dirty_ = child_->take_output() || child_dirty_;
            ring_child_bell();
            settle();
        }
        pc::ChildResult result = child_->finish();
        child_dirty_ = true;  // its last output
        const std::string notice = pc::end_notice(result);
        if (!notice.empty() && !quit_) {
            // On the line under the output, as a terminal would show it.
            child_->show((child_->cursor_col() ? "\r\n" : "") + notice);
            hold_child_screen(m);
        }
        showing_child_ = false;
        picture_.invalidate();
        release_everything();
        draw(true);
        if (quit_) throw pc::PowerOff{0};
        return result;
    }

    bool show_program_screen(pc::Machine& m) override {
        if (!window_ || !child_) return false;
        showing_child_ = true;
        picture_.invalidate();
        draw(true);
        hold_child_screen(m);
        showing_child_ = false;
        picture_.invalidate();
        draw(true);
        if (quit_) throw pc::PowerOff{0};
        return true;
    }

    // The environment variables SDL takes the window's class from, set while it makes the
    // window unless the user set them.
    struct WindowClass {
        std::vector<const char*> set;
        WindowClass() {
            for (const char* name : {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"}) {
                if (std::getenv(name)) continue;
                ::setenv(name, "tessaro", 0);
                set.push_back(name);
            }
        }
        ~WindowClass() {
            for (const char* name : set) ::unsetenv(name);
        }
        WindowClass(const WindowClass&) = delete;
        WindowClass& operator=(const WindowClass&) = delete;
    };

    // The icon of the desktop's launchers, drawn from the same glyphs.
    void set_icon() {
        const IconPicture icon = draw_icon(64);
        std::vector<std::uint32_t> argb(icon.pixels.size());
        for (std::size_t i = 0; i < argb.size(); ++i) {
            const Rgb8 c = icon.palette[icon.pixels[i] & 0x0F];
            argb[i] = 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
        }
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            argb.data(), icon.size, icon.size, 32, icon.size * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return;
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }

    void restore() override {
        child_.reset();
        if (audio_) {
            SDL_CloseAudioDevice(audio_);
            audio_ = 0;
        }
        if (shadow_) {
            SDL_FreeSurface(shadow_);
            shadow_ = nullptr;
        }
        if (window_) {
            SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
        if (sdl_) {
            SDL_Quit();
            sdl_ = false;
        }
    }

    bool headless() const override { return false; }

    // --- WindowConsole -------------------------------------------------------------------

    Image screenshot(pc::Machine&) override {
        Image img;
        if (!window_) return img;
        draw(false);
        const window::Target t = target();
        img.width = t.width;
        img.height = t.height;
        img.pixels.resize(static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height));
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x)
                img.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) +
                           static_cast<std::size_t>(x)] =
                    t.pixels[static_cast<std::ptrdiff_t>(y) * t.pitch + x] & 0xFFFFFF;
        return img;
    }

    const window::Layout& layout() const override { return picture_.layout(); }
    std::uint64_t cells_painted() const override { return cells_painted_; }

private:
    std::int64_t clock() const { return options_.clock ? options_.clock() : steady_micros(); }

    // --- the surface and the picture ------------------------------------------------------

    bool take_surface() {
        surface_ = SDL_GetWindowSurface(window_);
        if (!surface_) return false;
        const SDL_PixelFormat* f = surface_->format;
        const bool direct = f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 &&
                            f->Gmask == 0x00FF00 && f->Bmask == 0x0000FF;
        if (shadow_) {
            SDL_FreeSurface(shadow_);
            shadow_ = nullptr;
        }
        if (!direct) {
            // Painted in our format, then converted into the window's.
            shadow_ = SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32,
                                                     SDL_PIXELFORMAT_RGB888);
            if (!shadow_) return false;
        }
        picture_.invalidate();
        geometry_ = {};
        return true;
    }

    window::Target target() const {
        SDL_Surface* s = shadow_ ? shadow_ : surface_;
        window::Target t;
        if (!s) return t;
        t.pixels = static_cast<std::uint32_t*>(s->pixels);
        t.pitch = s->pitch / 4;
        t.width = s->w;
        t.height = s->h;
        return t;
    }

    struct Geometry {
        int rows = 0, cell_width = 0, cell_height = 0, width = 0, height = 0;
        bool operator==(const Geometry&) const = default;
    };

    Geometry geometry_now(const pc::ScreenSnapshot& screen) const {
        Geometry g;
        g.rows = showing_child_ && child_ ? child_->rows() : screen.rows;
        g.cell_width = window::cell_width_of(screen.type);
        g.cell_height = std::clamp(screen.char_height, 1, 16);
        g.width = surface_ ? surface_->w : 0;
        g.height = surface_ ? surface_->h : 0;
        return g;
    }

    window::BlinkPhases phases() const {
        const std::int64_t now = clock();
        return {(now / kCursorPhaseMicros) % 2 == 0, (now / kBlinkPhaseMicros) % 2 == 0};
    }

    // What the picture was painted from: when none of it changed there is nothing to draw.
    struct Shown {
        std::uint64_t video = 0, mouse = 0;
        window::BlinkPhases phases;
        bool child = false;
        bool operator==(const Shown& o) const {
            return video == o.video && mouse == o.mouse && phases.cursor == o.phases.cursor &&
                   phases.characters == o.phases.characters && child == o.child;
        }
    };

    Shown shown_now() const {
        Shown s;
        s.video = machine_.video.generation();
        s.mouse = machine_.mouse.generation();
        s.phases = phases();
        // A phase that changes nothing seen does not count.
        if (!blinking_.cursor) s.phases.cursor = true;
        if (!blinking_.characters) s.phases.characters = true;
        s.child = showing_child_;
        return s;
    }

    bool changed() const { return !(shown_now() == shown_) || !drawn_once_; }

    // Draws whatever changed; `force` draws even when nothing seems to have.
    void draw(bool force) {
        if (!surface_) return;
        held_ = false;
        if (!force && !changed() && !child_dirty_) return;
        last_frame_ = clock();
        const pc::ScreenSnapshot screen = pc::screen_snapshot(machine_.video, machine_.mouse);
        const Geometry g = geometry_now(screen);
        if (!(g == geometry_)) {
            geometry_ = g;
            picture_.set_layout(window::fit_layout(80, g.rows, g.cell_width, g.cell_height, g.width,
                                                   g.height, options_.four_by_three));
        }
        // A font loaded: the cells keep their glyph pointers, so every cell is painted again.
        if (screen.glyph_generation != glyph_generation_) {
            glyph_generation_ = screen.glyph_generation;
            const std::span<const std::uint8_t> glyphs = screen.glyphs;
            if (!std::equal(glyphs.begin(), glyphs.end(), glyphs_shown_.begin(), glyphs_shown_.end())) {
                glyphs_shown_.assign(glyphs.begin(), glyphs.end());
                picture_.invalidate();
            }
        }
        const window::BlinkPhases ph = phases();
        if (showing_child_ && child_) {
            child_looks(screen, ph);
        } else {
            blinking_ = window::resolve_screen(screen, ph, looks_);
        }
        shown_ = shown_now();
        drawn_once_ = true;
        child_dirty_ = false;
        dirty_.clear();
        cells_painted_ += static_cast<std::uint64_t>(picture_.paint(target(), looks_, dirty_));
        if (dirty_.empty()) return;
        rects_.clear();
        for (const window::Rect& r : dirty_) rects_.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
        if (shadow_) {
            for (SDL_Rect r : rects_) {
                SDL_Rect d = r;
                SDL_BlitSurface(shadow_, &r, surface_, &d);
            }
        }
        SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }

    // The cells of the program's screen: code page 437 shapes of the adapter where CP437 has
    // the character, the fallback font's for the rest.
    void child_looks(const pc::ScreenSnapshot& screen, window::BlinkPhases ph) {
        const int rows = child_->rows(), columns = child_->columns();
        const int h = std::clamp(screen.char_height, 1, 16);
        const std::span<const std::uint8_t> glyphs = screen.glyphs;
        const bool have_glyphs = glyphs.size() >= static_cast<std::size_t>(256 * h);
        const std::uint16_t underline = static_cast<std::uint16_t>(1u << std::max(h - 2, 0));
        const std::uint16_t cursor =
            window::cursor_lines(0x0607, h, screen.type);
        looks_.assign(static_cast<std::size_t>(rows * 80), CellLook{});
        blinking_ = {};
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns && c < 80; ++c) {
                const window::ChildCell cell = child_->cell(r, c);
                CellLook& look = looks_[static_cast<std::size_t>(r * 80 + c)];
                look.fg = cell.fg;
                look.bg = cell.bg;
                std::uint8_t byte = 0;
                if (cell.ch == 0 || cell.ch == U' ') {
                    look.glyph = nullptr;
                } else if (have_glyphs && pc::unicode_to_cp437(cell.ch, byte)) {
                    look.glyph = glyphs.data() + static_cast<std::size_t>(byte) * h;
                    look.ninth_dot = byte >= 0xC0 && byte <= 0xDF;
                } else {
                    look.glyph = fallback_.glyph(cell.ch, h);
                }
                if (cell.underline) look.solid_lines |= underline;
                std::uint16_t cursor_now = 0;
                if (child_->cursor_visible() && r == child_->cursor_row() && c == child_->cursor_col()) {
                    blinking_.cursor = true;
                    if (ph.cursor) cursor_now = cursor;
                }
                look.solid_lines |= cursor_now;
                if (cell.blink) {
                    blinking_.characters = true;
                    if (!ph.characters) {
                        // As on the adapter: the dots and the underline in the background's
                        // colour, the cursor still in the foreground's.
                        look.glyph = nullptr;
                        look.ninth_dot = false;
                        look.solid_lines = cursor_now;
                        if (!cursor_now) look.fg = look.bg;
                    }
                }
            }
        }
    }

    // Draws what changed (the screen, the mouse, a blink's phase, the program's output) when
    // the frame interval allows, else holds it back for the wait to draw in time.
    void settle() {
        if (!held_ && !child_dirty_ && !changed()) return;
        if (clock() - last_frame_ >= kFrameMicros) draw(false);
        else held_ = true;
    }

    // When the wait must end for drawing: a held-back frame or the next blink phase.
    std::int64_t next_wake() const {
        std::int64_t wake = std::numeric_limits<std::int64_t>::max();
        const std::int64_t now = clock();
        if (held_) wake = std::min(wake, last_frame_ + kFrameMicros);
        if (blinking_.cursor) wake = std::min(wake, (now / kCursorPhaseMicros + 1) * kCursorPhaseMicros);
        if (blinking_.characters)
            wake = std::min(wake, (now / kBlinkPhaseMicros + 1) * kBlinkPhaseMicros);
        return wake;
    }

    // --- input -----------------------------------------------------------------------------

    // Takes the events that are in; true when one was input for the machine (or the program).
    bool take_events() {
        bool input = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) input = handle(e) || input;
        return input;
    }

    bool handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                quit_ = true;
                return true;
            case SDL_WINDOWEVENT: window_event(e.window); return false;
            case SDL_KEYDOWN: return key_down(e.key);
            case SDL_KEYUP: return key_up(e.key);
            case SDL_TEXTINPUT: return text_input(e.text.text);
            case SDL_MOUSEMOTION: return mouse_to(e.motion.x, e.motion.y);
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                mouse_to(e.button.x, e.button.y);
                const int mask = mouse_button_mask(e.button.button);
                if (!mask || showing_child_) return false;
                if (e.type == SDL_MOUSEBUTTONDOWN) machine_.mouse.press(mask);
                else machine_.mouse.release(mask);
                return true;
            }
            case SDL_MOUSEWHEEL: {
                if (showing_child_) return false;
                int y = e.wheel.y;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                if (y == 0) return false;
                machine_.mouse.turn_wheel(-y);  // away from the user is up, negative
                return true;
            }
            default:
                if (e.type == wake_event_) {
                    if (child_) child_dirty_ = child_->take_output() || child_dirty_;
                    return true;
                }
                return false;
        }
    }

    bool child_running() const { return child_ && showing_child_ && !child_->ended(); }

    void window_event(const SDL_WindowEvent& w) {
        switch (w.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
                take_surface();
                draw(true);
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                // The framebuffer still holds the picture: it only goes to the window again.
                SDL_UpdateWindowSurface(window_);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST: release_everything(); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: follow_host_locks(); break;
            case SDL_WINDOWEVENT_LEAVE: SDL_ShowCursor(SDL_ENABLE); break;
            default: break;
        }
    }

    // A keystroke into the BIOS buffer, as the keyboard interrupt takes it (held in the
    // machine's host queue while the buffer is full).
    void strike(std::uint16_t word) { machine_.strike_key(word); }

    std::uint8_t state() const { return machine_.keyboard.shift_state(); }
    void set_state(std::uint8_t s) {
        if (s != machine_.keyboard.shift_state()) machine_.keyboard.set_shift_state(s);
    }

    // Caps Lock and Num Lock as the host has them (and Scroll Lock where it tells).
    void follow_host_locks() {
        const SDL_Keymod mod = SDL_GetModState();
        std::uint8_t s = state() & static_cast<std::uint8_t>(~(pc::shift::kCapsLock | pc::shift::kNumLock));
        if (mod & KMOD_CAPS) s |= pc::shift::kCapsLock;
        if (mod & KMOD_NUM) s |= pc::shift::kNumLock;
        if (mod & KMOD_SCROLL) s |= pc::shift::kScrollLock;
        set_state(s);
    }

    void release_everything() {
        flush_pending(false);
        std::uint8_t s = state();
        scan_.release_all(s);
        set_state(s);
        if (!showing_child_)
            machine_.mouse.release(pc::button::kLeft | pc::button::kRight | pc::button::kMiddle);
    }

    bool key_down(const SDL_KeyboardEvent& e) {
        bool input = flush_pending(true);
        suppress_text_ = false;
        const PcKey k = pc_key(e.keysym.scancode);
        if (!k.scan) return input;
        // A program's screen held until a key: any key but a modifier ends it.
        if (showing_child_ && !child_running() && !modifier_or_lock(k)) {
            any_key_ = true;
            suppress_text_ = true;
            return true;
        }
        std::uint8_t s = state();
        if (e.repeat && modifier_or_lock(k)) return input;
        // Alt-Enter: full screen and back; the system never sees it.
        if (k.scan == 0x1C && (e.keysym.mod & KMOD_ALT) && !(e.keysym.mod & KMOD_CTRL)) {
            const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            suppress_text_ = true;
            return input;
        }
        // The host's lock state is the truth (it may have changed while we had no focus).
        if (!(k.scan == window::scan::kCapsLock || k.scan == window::scan::kNumLock) || k.extended) {
            s &= static_cast<std::uint8_t>(~(pc::shift::kCapsLock | pc::shift::kNumLock));
            if (e.keysym.mod & KMOD_CAPS) s |= pc::shift::kCapsLock;
            if (e.keysym.mod & KMOD_NUM) s |= pc::shift::kNumLock;
        }
        const bool ctrl = s & pc::shift::kCtrl;
        const bool left_alt = (s & pc::shift::kAlt) && (e.keysym.mod & KMOD_LALT);
        if (window::ScanKeyboard::typing_key(k) && !ctrl && !left_alt) {
            // The character comes from the host's layout (the text that follows the key);
            // with right Alt alone it may be the layout's third character, or Alt with the key.
            pending_ = k;
            pending_alt_ = (s & pc::shift::kAlt) != 0;
            pending_plain_ = SDL_GetKeyFromScancode(e.keysym.scancode);
            if (pending_alt_) pending_word_ = scan_.press(k, s);
            set_state(s);
            return input;
        }
        const std::optional<std::uint16_t> word = scan_.press(k, s);
        set_state(s);
        // The key gave its word (or none): text the host makes of it is not wanted.
        suppress_text_ = true;
        if (showing_child_) {
            if (child_running() && !modifier_or_lock(k)) child_->key(k, s);
            if (!child_running() && !modifier_or_lock(k)) any_key_ = true;
            return true;
        }
        if (word) strike(*word);
        return true;
    }

    bool key_up(const SDL_KeyboardEvent& e) {
        const PcKey k = pc_key(e.keysym.scancode);
        suppress_text_ = false;
        bool input = false;
        if (pending_ && *pending_ == k) input = flush_pending(true);
        if (!k.scan) return input;
        std::uint8_t s = state();
        const std::optional<std::uint16_t> word = scan_.release(k, s);
        set_state(s);
        if (!word) return input;
        // The end of an Alt-keypad entry.
        if (showing_child_) {
            if (child_running()) child_->text(pc::cp437_to_unicode(static_cast<std::uint8_t>(*word)));
            else any_key_ = true;
            return true;
        }
        strike(*word);
        return true;
    }

    // A typing key whose text did not come: with right Alt it was Alt with the key.
    bool flush_pending(bool deliver) {
        if (!pending_) return false;
        const std::optional<std::uint16_t> word = pending_alt_ ? pending_word_ : std::nullopt;
        const PcKey k = *pending_;
        pending_.reset();
        if (!deliver || !word) return false;
        if (showing_child_) {
            if (child_running()) child_->key(k, state());
            else any_key_ = true;
            return true;
        }
        strike(*word);
        return true;
    }

    bool text_input(const char* utf8) {
        if (suppress_text_ && !pending_) return false;
        const std::string_view text(utf8);
        bool input = false;
        std::size_t at = 0;
        bool first = true;
        while (at < text.size()) {
            char32_t c = 0;
            std::size_t len = 1;
            if (!pc::next_utf8(text, at, c, len)) {
                at += 1;
                continue;
            }
            at += len;
            std::uint8_t scan_code = 0;
            if (first && pending_) {
                // Right Alt that typed the key's own character is Alt with the key.
                if (pending_alt_ && static_cast<SDL_Keycode>(c) == pending_plain_) {
                    input = flush_pending(true) || input;
                    first = false;
                    continue;
                }
                scan_code = pending_->scan;
                pending_.reset();
            }
            first = false;
            input = true;
            if (showing_child_) {
                if (child_running()) child_->text(c);
                else any_key_ = true;
                continue;
            }
            if (const auto word = window::ScanKeyboard::typed(scan_code, c))
                strike(*word);
            else if (untypable(KeyEvent{Key::Char, c, 0}))
                machine_.refuse_key();
        }
        return input;
    }

    bool mouse_to(int x, int y) {
        const window::Layout& l = picture_.layout();
        const bool inside = x >= l.left && x < l.left + l.frame_width && y >= l.top &&
                            y < l.top + l.frame_height;
        SDL_ShowCursor(inside ? SDL_DISABLE : SDL_ENABLE);
        if (showing_child_ || l.line_start.empty()) return false;
        const int cw = l.cell_width * l.scale;
        const int col = std::clamp((x - l.left) / std::max(cw, 1), 0, 79);
        const auto line = std::upper_bound(l.line_start.begin(), l.line_start.end(), y - l.top);
        const int source_line = static_cast<int>(line - l.line_start.begin()) - 1;
        const int row = std::clamp(source_line / std::max(l.cell_height, 1), 0,
                                   machine_.video.rows() - 1);
        if (row == hand_row_ && col == hand_col_) return false;
        hand_row_ = row;
        hand_col_ = col;
        machine_.mouse.move_to_cell(row, col);
        return true;
    }

    // Holds the program's screen until a key, which is taken.
    void hold_child_screen(pc::Machine& m) {
        any_key_ = false;
        while (!any_key_ && !quit_) {
            wait_for_window(m, 1);
            settle();
        }
        any_key_ = false;
    }

    // One turn of a loop of our own that waits for the window (a program running, its screen
    // held): events, or a test's step and `test_ms` of waiting, else until the next blink.
    void wait_for_window(pc::Machine& m, int test_ms) {
        SDL_Event e;
        if (options_.on_wait) {
            take_events();
            if (any_key_ || quit_) return;
            options_.on_wait(m);
            if (SDL_WaitEventTimeout(&e, test_ms)) handle(e);
        } else {
            const std::int64_t now = clock();
            const int ms = static_cast<int>(
                std::clamp<std::int64_t>((next_wake() - now + 999) / 1000, 1, 1000));
            if (SDL_WaitEventTimeout(&e, ms)) handle(e);
        }
        take_events();
    }

    void ring_child_bell() {
        if (!child_->take_bell()) return;
        machine_.speaker.bell();
    }

    bool open_audio() {
        if (audio_) return true;
        if (audio_failed_) return false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            audio_failed_ = true;
            return false;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = kSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!audio_) audio_failed_ = true;
        return audio_ != 0;
    }

    pc::Machine& machine_;
    WindowOptions options_;
    bool sdl_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // the window's own, owned by SDL
    SDL_Surface* shadow_ = nullptr;   // ours, when the window's pixels are not 0x00RRGGBB
    Uint32 wake_event_ = 0;
    window::Picture picture_;
    Geometry geometry_;
    std::vector<CellLook> looks_;
    std::vector<std::uint8_t> glyphs_shown_;  // the character generator as last painted
    std::uint64_t glyph_generation_ = 0;
    std::vector<window::Rect> dirty_;
    std::vector<SDL_Rect> rects_;
    window::Blinking blinking_;
    Shown shown_;
    bool drawn_once_ = false;
    bool held_ = false;
    bool child_dirty_ = false;
    std::int64_t last_frame_ = 0;
    std::int64_t last_pump_ = 0;
    std::uint64_t cells_painted_ = 0;

    window::ScanKeyboard scan_;
    std::optional<PcKey> pending_;  // a typing key waiting for its text
    bool pending_alt_ = false;
    SDL_Keycode pending_plain_ = 0;
    std::optional<std::uint16_t> pending_word_;
    bool suppress_text_ = false;  // the key's text is not wanted (it gave its word already)
    int hand_row_ = -1, hand_col_ = -1;
    bool quit_ = false;
    bool any_key_ = false;

    std::unique_ptr<window::ChildTerminal> child_;  // the last program's terminal
    bool showing_child_ = false;
    window::FallbackFont fallback_;

    window::SpeakerWave wave_;
    std::vector<std::int16_t> samples_;
    SDL_AudioDeviceID audio_ = 0;
    bool audio_failed_ = false;
};

}  // namespace

WindowOptions window_options_from_environment() {
    WindowOptions o;
    o.scale = env_int("TESSARO_WINDOW_SCALE", 0);
    const char* aspect = std::getenv("TESSARO_WINDOW_ASPECT");
    o.four_by_three = aspect && std::string_view(aspect) == "4:3";
    o.sound = pc::sound_enabled_by_environment();
    return o;
}

bool display_available(std::string* why) {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER")) return true;
    if (why) *why = "no graphical display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
}

std::unique_ptr<WindowConsole> make_window_console(pc::Machine& machine,
                                                   const WindowOptions& options,
                                                   std::string* error) {
    auto console = std::make_unique<SdlWindowConsole>(machine, options);
    if (!console->open(error)) return nullptr;
    return console;
}

}  // namespace tessaro::console
