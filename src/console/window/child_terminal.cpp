#include "console/window/child_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/window/screen_looks.h"
#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace tessaro::console::window {

struct ChildTerminal::Vt {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    ~Vt() {
        if (vt) vterm_free(vt);
    }
};

namespace {

ChildTerminal* self_of(void* user) { return static_cast<ChildTerminal*>(user); }

VTermModifier modifiers_of(std::uint8_t state) {
    int m = VTERM_MOD_NONE;
    if (state & (pc::shift::kLeftShift | pc::shift::kRightShift)) m |= VTERM_MOD_SHIFT;
    if (state & pc::shift::kCtrl) m |= VTERM_MOD_CTRL;
    if (state & pc::shift::kAlt) m |= VTERM_MOD_ALT;
    return static_cast<VTermModifier>(m);
}

// The key a terminal would send for a PC key; VTERM_KEY_NONE for a typing key.
VTermKey terminal_key(PcKey key, std::uint8_t state) {
    if (key.extended) {
        switch (key.scan) {
            case 0x47: return VTERM_KEY_HOME;
            case 0x48: return VTERM_KEY_UP;
            case 0x49: return VTERM_KEY_PAGEUP;
            case 0x4B: return VTERM_KEY_LEFT;
            case 0x4D: return VTERM_KEY_RIGHT;
            case 0x4F: return VTERM_KEY_END;
            case 0x50: return VTERM_KEY_DOWN;
            case 0x51: return VTERM_KEY_PAGEDOWN;
            case 0x52: return VTERM_KEY_INS;
            case 0x53: return VTERM_KEY_DEL;
            case 0x1C: return VTERM_KEY_KP_ENTER;
            case 0x35: return VTERM_KEY_KP_DIVIDE;
            default: return VTERM_KEY_NONE;
        }
    }
    const bool digits = ((state & pc::shift::kNumLock) != 0) !=
                        ((state & (pc::shift::kLeftShift | pc::shift::kRightShift)) != 0);
    switch (key.scan) {
        case 0x01: return VTERM_KEY_ESCAPE;
        case 0x0E: return VTERM_KEY_BACKSPACE;
        case 0x0F: return VTERM_KEY_TAB;
        case 0x1C: return VTERM_KEY_ENTER;
        case 0x37: return VTERM_KEY_KP_MULT;
        case 0x4A: return VTERM_KEY_KP_MINUS;
        case 0x4E: return VTERM_KEY_KP_PLUS;
        case 0x47: return digits ? VTERM_KEY_KP_7 : VTERM_KEY_HOME;
        case 0x48: return digits ? VTERM_KEY_KP_8 : VTERM_KEY_UP;
        case 0x49: return digits ? VTERM_KEY_KP_9 : VTERM_KEY_PAGEUP;
        case 0x4B: return digits ? VTERM_KEY_KP_4 : VTERM_KEY_LEFT;
        case 0x4C: return digits ? VTERM_KEY_KP_5 : VTERM_KEY_NONE;
        case 0x4D: return digits ? VTERM_KEY_KP_6 : VTERM_KEY_RIGHT;
        case 0x4F: return digits ? VTERM_KEY_KP_1 : VTERM_KEY_END;
        case 0x50: return digits ? VTERM_KEY_KP_2 : VTERM_KEY_DOWN;
        case 0x51: return digits ? VTERM_KEY_KP_3 : VTERM_KEY_PAGEDOWN;
        case 0x52: return digits ? VTERM_KEY_KP_0 : VTERM_KEY_INS;
        case 0x53: return digits ? VTERM_KEY_KP_PERIOD : VTERM_KEY_DEL;
        case 0x57: return static_cast<VTermKey>(VTERM_KEY_FUNCTION(11));
        case 0x58: return static_cast<VTermKey>(VTERM_KEY_FUNCTION(12));
        default: break;
    }
    if (key.scan >= 0x3B && key.scan <= 0x44)
        return static_cast<VTermKey>(VTERM_KEY_FUNCTION(key.scan - 0x3B + 1));
    return VTERM_KEY_NONE;
}

// The PC's colours for the 16 colours of a terminal (ANSI order: black red green yellow blue
// magenta cyan white, then the bright ones).
constexpr std::uint32_t kDefaultFg = 0xAAAAAA, kDefaultBg = 0x000000;
constexpr int kAnsiToPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

std::uint32_t rgb_of(const VTermScreen* screen, VTermColor c) {
    vterm_screen_convert_color_to_rgb(screen, &c);
    return (std::uint32_t{c.rgb.red} << 16) | (std::uint32_t{c.rgb.green} << 8) | c.rgb.blue;
}

// The pen that writes a cell as it is: its colours exactly, underline and blink.
std::string pen_of(const ChildCell& c) {
    auto rgb = [](std::uint32_t v) {
        return std::to_string(v >> 16) + ";" + std::to_string((v >> 8) & 0xFF) + ";" +
               std::to_string(v & 0xFF);
    };
    std::string s = "\x1b[0;38;2;" + rgb(c.fg) + ";48;2;" + rgb(c.bg);
    if (c.underline) s += ";4";
    if (c.blink) s += ";5";
    return s + "m";
}

// A cell the terminal's own erase leaves as it is.
bool plain_blank(const ChildCell& c) {
    return (c.ch == 0 || c.ch == U' ') && c.fg == kDefaultFg && c.bg == kDefaultBg && !c.underline;
}

int on_damage(VTermRect, void*) { return 1; }
int on_move_cursor(VTermPos pos, VTermPos, int visible, void* user);
int on_term_prop(VTermProp prop, VTermValue* val, void* user);
int on_bell(void* user);

}  // namespace

// Callbacks that reach the object's private state.
struct ChildTerminalAccess {
    static void cursor(ChildTerminal& t, int row, int col) {
        t.cursor_row_ = row;
        t.cursor_col_ = col;
    }
    static void visible(ChildTerminal& t, bool v) { t.cursor_visible_ = v; }
    static void bell(ChildTerminal& t) { t.bell_ = true; }
    static void output(ChildTerminal& t, const char* s, std::size_t n) { t.write_to_program(s, n); }
};

namespace {

int on_move_cursor(VTermPos pos, VTermPos, int, void* user) {
    ChildTerminalAccess::cursor(*self_of(user), pos.row, pos.col);
    return 1;
}

int on_term_prop(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) ChildTerminalAccess::visible(*self_of(user), val->boolean);
    return 1;
}

int on_bell(void* user) {
    ChildTerminalAccess::bell(*self_of(user));
    return 1;
}

void on_output(const char* s, size_t len, void* user) {
    ChildTerminalAccess::output(*self_of(user), s, len);
}

const VTermScreenCallbacks kCallbacks = {
    on_damage, nullptr, on_move_cursor, on_term_prop, on_bell, nullptr, nullptr, nullptr,
};

}  // namespace

ChildTerminal::ChildTerminal(int rows, int columns)
    : rows_(std::max(rows, 1)), columns_(std::max(columns, 1)), vt_(std::make_unique<Vt>()) {
    vt_->vt = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_->vt, 1);
    vt_->screen = vterm_obtain_screen(vt_->vt);
    vt_->state = vterm_obtain_state(vt_->vt);
    vterm_screen_set_callbacks(vt_->screen, &kCallbacks, this);
    vterm_output_set_callback(vt_->vt, on_output, this);
    vterm_screen_enable_altscreen(vt_->screen, 1);
    // The PC's own colours: light grey on black, the 16 attribute colours, bold as bright.
    const std::array<pc::Rgb, 16> palette = pc::palette_colours(pc::kDefaultPalette);
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t c = attribute_colour(palette, kAnsiToPc[i]);
        VTermColor col;
        vterm_color_rgb(&col, static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                        static_cast<std::uint8_t>(c));
        vterm_state_set_palette_color(vt_->state, i, &col);
    }
    VTermColor fg, bg;
    vterm_color_rgb(&fg, kDefaultFg >> 16, (kDefaultFg >> 8) & 0xFF, kDefaultFg & 0xFF);
    vterm_color_rgb(&bg, kDefaultBg >> 16, (kDefaultBg >> 8) & 0xFF, kDefaultBg & 0xFF);
    vterm_state_set_default_colors(vt_->state, &fg, &bg);
    vterm_state_set_bold_highbright(vt_->state, 1);
    vterm_screen_reset(vt_->screen, 1);
}

ChildTerminal::~ChildTerminal() {
    hang_up();
    if (runner_.joinable()) runner_.join();
    stop_reader();
    for (int fd : {master_, slave_, stop_[0], stop_[1]})
        if (fd >= 0) ::close(fd);
}

void ChildTerminal::seed(const pc::ScreenSnapshot& screen) {
    // The looks of the cells in the blink's visible phase, without the cursor's lines (the
    // terminal draws its own cursor) and the mouse pointer: what is left of solid lines is
    // the monochrome display's underline.
    pc::ScreenSnapshot shown = screen;
    shown.cursor_shape = 0x2000;
    shown.mouse_shown = false;
    std::vector<CellLook> looks;
    resolve_screen(shown, BlinkPhases{}, looks);
    const int rows = std::min(screen.rows, rows_);
    const int columns = std::min(screen.columns, columns_);
    std::string s;
    std::string pen;
    for (int r = 0; r < rows; ++r) {
        std::vector<ChildCell> cells;
        for (int c = 0; c < columns; ++c) {
            const CellLook& look = looks[static_cast<std::size_t>(r * screen.columns + c)];
            ChildCell cell;
            cell.ch = screen.char_at(r, c) == 0 ? U' ' : pc::cp437_to_unicode(screen.char_at(r, c));
            cell.fg = look.fg;
            cell.bg = look.bg;
            cell.underline = look.solid_lines != 0;
            cell.blink = screen.blink_enabled && (screen.attr_at(r, c) & 0x80);
            cells.push_back(cell);
        }
        while (!cells.empty() && plain_blank(cells.back())) cells.pop_back();
        s += "\x1b[" + std::to_string(r + 1) + ";1H";
        for (const ChildCell& cell : cells) {
            if (std::string p = pen_of(cell); p != pen) {
                s += p;
                pen = std::move(p);
            }
            pc::append_utf8(s, cell.ch);
        }
    }
    s += "\x1b[0m\x1b[" + std::to_string(screen.cursor_row + 1) + ";" +
         std::to_string(screen.cursor_col + 1) + "H";
    show(s);
}

void ChildTerminal::show(std::string_view utf8) {
    vterm_input_write(vt_->vt, utf8.data(), utf8.size());
    vterm_screen_flush_damage(vt_->screen);
}

bool ChildTerminal::start(const pc::ChildRequest& request, std::function<void()> wake,
                          std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return fail("no pseudo-terminal");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return fail("pseudo-terminal");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) return fail("pseudo-terminal name");
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return fail(name);
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(columns_);
    ::ioctl(master_, TIOCSWINSZ, &ws);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (::pipe2(stop_, O_CLOEXEC) != 0) return fail("pipe");
    wake_ = std::move(wake);
    started_ = true;
    pc::ChildRequest req = request;
    // What a program may ask of its terminal: a VT-style one that has colours.
    req.environment.emplace_back("TERM", "xterm");
    runner_ = std::thread([this, req = std::move(req)] {
        pc::TerminalHandover handover;
        handover.terminal_fd = slave_;
        handover.pseudo_terminal = true;
        result_ = pc::run_child_process(req, false, &handover);
        ended_ = true;
        if (wake_) wake_();
    });
    reader_ = std::thread([this] { read_loop(); });
    return true;
}

void ChildTerminal::stop_reader() {
    if (stop_[1] >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(stop_[1], "x", 1);
    }
    if (reader_.joinable()) reader_.join();
}

void ChildTerminal::read_loop() {
    char buf[8192];
    for (;;) {
        struct pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (fds[1].revents & POLLIN)) return;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL) && !(fds[0].revents & POLLIN)) {
            // Nobody holds the terminal open any more: wait to be stopped.
            struct pollfd stop = {stop_[0], POLLIN, 0};
            ::poll(&stop, 1, -1);
            return;
        }
        bool first = false;
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                first = first || arrived_.empty();
                arrived_.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        if (first && wake_) wake_();
    }
}

bool ChildTerminal::take_output() {
    std::string chunk;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chunk.swap(arrived_);
    }
    if (chunk.empty()) return false;
    show(chunk);
    return true;
}

pc::ChildResult ChildTerminal::finish() {
    if (runner_.joinable()) runner_.join();
    stop_reader();
    take_output();
    // What the program wrote just before it ended and the reader did not see yet.
    char buf[8192];
    for (;;) {
        const ssize_t n = master_ >= 0 ? ::read(master_, buf, sizeof buf) : -1;
        if (n > 0) {
            show(std::string_view(buf, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return result_;
}

void ChildTerminal::hang_up() {
    if (started_ && !ended_) pc::end_running_child(SIGHUP, 1000);
}

void ChildTerminal::write_to_program(const char* bytes, std::size_t n) {
    while (master_ >= 0 && n > 0) {
        const ssize_t w = ::write(master_, bytes, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // the program does not read: what it would not take is dropped
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
}

void ChildTerminal::key(PcKey key, std::uint8_t shift_state) {
    const VTermModifier mods = modifiers_of(shift_state);
    const VTermKey k = terminal_key(key, shift_state);
    if (k != VTERM_KEY_NONE) {
        vterm_keyboard_key(vt_->vt, k, mods);
        return;
    }
    // A typing key with Ctrl or Alt: its US character with them, as a terminal sends it.
    if (ScanKeyboard::typing_key(key) && (mods & (VTERM_MOD_CTRL | VTERM_MOD_ALT))) {
        std::uint8_t state = static_cast<std::uint8_t>(
            shift_state & (pc::shift::kLeftShift | pc::shift::kRightShift));
        ScanKeyboard plain;
        const std::optional<std::uint16_t> word = plain.press(key, state);
        if (word && (*word & 0xFF) >= 0x20 && (*word & 0xFF) < 0x7F)
            vterm_keyboard_unichar(vt_->vt, *word & 0xFF, mods);
    }
}

void ChildTerminal::text(char32_t c) { vterm_keyboard_unichar(vt_->vt, c, VTERM_MOD_NONE); }

ChildCell ChildTerminal::cell(int row, int col) const {
    ChildCell out;
    VTermScreenCell c;
    if (!vterm_screen_get_cell(vt_->screen, VTermPos{row, col}, &c)) return out;
    out.ch = c.chars[0] <= 0x10FFFF ? c.chars[0] : 0;
    out.fg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? kDefaultFg : rgb_of(vt_->screen, c.fg);
    out.bg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ? kDefaultBg : rgb_of(vt_->screen, c.bg);
    if (c.attrs.reverse) std::swap(out.fg, out.bg);
    out.underline = c.attrs.underline != 0;
    out.blink = c.attrs.blink != 0;
    return out;
}

bool ChildTerminal::take_bell() { return std::exchange(bell_, false); }

}  // namespace tessaro::console::window
