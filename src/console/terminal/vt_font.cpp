#include "console/terminal/vt_font.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pc/cp437.h"
#include "pc/screen_snapshot.h"
#include "pc/video.h"

namespace tessaro::console::terminal {

namespace {

constexpr int kMaxGlyphs = 512;
constexpr int kMaxWidth = 32;
constexpr std::size_t kMaxBytes =
    static_cast<std::size_t>(kMaxGlyphs) * ConsoleFont::kRowsPerGlyph * ((kMaxWidth + 7) / 8);

// The console's own font, kept where a signal handler can put it back: plain data, filled
// while `applied` is 0 and only read while it is 1.
struct SavedFont {
    int fd = -1;
    struct console_font_op set_op {};
    unsigned char data[kMaxBytes];
    volatile sig_atomic_t applied = 0;
};
SavedFont g_saved;

bool pixel(std::span<const std::uint8_t> glyph, int row, int col) {
    return (glyph[static_cast<std::size_t>(row)] & (0x80 >> col)) != 0;
}

// Source index of each target index when `from` pixels become `to`: whole multiples with
// centred margins (-1 there), sampled when the target is smaller.
std::vector<int> spread(int from, int to) {
    std::vector<int> src(static_cast<std::size_t>(to), -1);
    if (to >= from) {
        const int k = to / from;
        const int margin = (to - from * k) / 2;
        for (int i = 0; i < from * k; ++i) src[static_cast<std::size_t>(margin + i)] = i / k;
    } else {
        for (int i = 0; i < to; ++i) src[static_cast<std::size_t>(i)] = i * from / to;
    }
    return src;
}

bool is_virtual_console(int fd) {
    const char* term = std::getenv("TERM");
    if (!term || std::string_view(term).substr(0, 5) != "linux") return false;
    unsigned int dev = 0;
    bool vt = false;
    if (::ioctl(fd, TIOCGDEV, &dev) == 0) {
        const unsigned maj = major(dev), min = minor(dev);
        vt = (maj == 4 && min >= 1 && min <= 63) || (maj == 5 && min == 1);
    } else {
        for (int std_fd : {0, 1, 2}) {
            const char* name = ::isatty(std_fd) ? ::ttyname(std_fd) : nullptr;
            if (!name) continue;
            std::string_view n(name);
            if (n == "/dev/console" ||
                (n.substr(0, 8) == "/dev/tty" && n.size() > 8 &&
                 std::all_of(n.begin() + 8, n.end(), [](char c) { return c >= '0' && c <= '9'; })))
                vt = true;
        }
    }
    char type = 0;
    return vt && ::ioctl(fd, KDGKBTYPE, &type) == 0;
}

// The console's own font into g_saved (only while ours is not in); false when it cannot be
// read or does not fit.
bool capture_own_font(int fd, ConsoleFont& own) {
    struct console_font_op op {};
    op.op = KD_FONT_OP_GET;
    op.width = kMaxWidth;
    op.height = ConsoleFont::kRowsPerGlyph;
    op.charcount = kMaxGlyphs;
    op.data = g_saved.data;
    if (::ioctl(fd, KDFONTOP, &op) != 0 || op.width == 0 || op.height == 0) return false;
    own.width = static_cast<int>(op.width);
    own.height = static_cast<int>(op.height);
    own.count = static_cast<int>(op.charcount);
    own.data.assign(g_saved.data, g_saved.data + static_cast<std::size_t>(own.count) *
                                                     own.glyph_bytes());
    g_saved.fd = fd;
    g_saved.set_op = op;
    g_saved.set_op.op = KD_FONT_OP_SET;
    g_saved.set_op.flags = 0;
    g_saved.set_op.data = g_saved.data;
    return true;
}

std::vector<UnicodePair> unicode_map(int fd) {
    struct unimapdesc desc {};
    desc.entry_ct = 0;
    desc.entries = nullptr;
    ::ioctl(fd, GIO_UNIMAP, &desc);  // fails, and tells how many entries there are
    std::vector<struct unipair> pairs(desc.entry_ct);
    std::vector<UnicodePair> out;
    if (pairs.empty()) return out;
    desc.entries = pairs.data();
    if (::ioctl(fd, GIO_UNIMAP, &desc) != 0) return out;
    pairs.resize(std::min<std::size_t>(pairs.size(), desc.entry_ct));
    for (const struct unipair& p : pairs) out.emplace_back(p.unicode, p.fontpos);
    return out;
}

}  // namespace

std::vector<std::uint8_t> fit_glyph(std::span<const std::uint8_t> glyph, int lines,
                                    const ConsoleFont& font) {
    std::vector<std::uint8_t> out(font.glyph_bytes(), 0);
    const int bpr = font.bytes_per_row();
    const std::vector<int> rows = spread(lines, std::min(font.height, ConsoleFont::kRowsPerGlyph));
    const std::vector<int> cols = spread(8, font.width);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        if (rows[y] < 0) continue;
        for (std::size_t x = 0; x < cols.size(); ++x) {
            if (cols[x] < 0 || !pixel(glyph, rows[y], cols[x])) continue;
            out[y * static_cast<std::size_t>(bpr) + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return out;
}

ConsoleFont merged_font(const ConsoleFont& own, std::span<const std::uint8_t> glyphs,
                        std::span<const std::uint8_t> rom, int lines,
                        const std::vector<UnicodePair>& map, bool& changed) {
    ConsoleFont out = own;
    changed = false;
    const auto h = static_cast<std::size_t>(lines);
    for (int code = 1; code < 256; ++code) {
        const auto at = static_cast<std::size_t>(code) * h;
        if (at + h > glyphs.size()) break;
        std::span<const std::uint8_t> glyph = glyphs.subspan(at, h);
        if (at + h <= rom.size() && std::equal(glyph.begin(), glyph.end(), rom.begin() + at))
            continue;
        changed = true;
        const std::vector<std::uint8_t> fitted = fit_glyph(glyph, lines, own);
        auto put = [&](int position) {
            if (position < 0 || position >= own.count) return;
            std::copy(fitted.begin(), fitted.end(),
                      out.data.begin() + static_cast<std::ptrdiff_t>(
                                             static_cast<std::size_t>(position) * own.glyph_bytes()));
        };
        const char32_t u = pc::cp437_to_unicode(static_cast<std::uint8_t>(code));
        bool mapped = false;
        for (const UnicodePair& p : map) {
            if (p.first == u) {
                put(p.second);
                mapped = true;
            }
        }
        if (!mapped && map.empty()) put(code);
    }
    return out;
}

void VtFont::follow(int fd, const pc::ScreenSnapshot& screen) {
    if (kind_ == Kind::Unknown) kind_ = is_virtual_console(fd) ? Kind::Console : Kind::Other;
    if (kind_ != Kind::Console) return;
    if (shown_ && !g_saved.applied) {
        // Put back meanwhile (another program ran, a stop): show ours again.
        shown_ = false;
        seen_ = 0;
    }
    if (screen.glyph_generation == seen_) return;
    seen_ = screen.glyph_generation;
    const int lines = screen.char_height;
    std::span<const std::uint8_t> rom = pc::rom_font(lines);
    ConsoleFont own;
    if (!shown_) {
        bool any = false;
        for (std::size_t i = 0; i < screen.glyphs.size() && i < rom.size() && !any; ++i)
            any = screen.glyphs[i] != rom[i];
        if (!any) return;  // the adapter's own characters: the console keeps its own font
        if (!capture_own_font(fd, own)) {
            kind_ = Kind::Other;
            return;
        }
    } else {
        own.width = static_cast<int>(g_saved.set_op.width);
        own.height = static_cast<int>(g_saved.set_op.height);
        own.count = static_cast<int>(g_saved.set_op.charcount);
        own.data.assign(g_saved.data,
                        g_saved.data + static_cast<std::size_t>(own.count) * own.glyph_bytes());
    }
    bool changed = false;
    ConsoleFont font = merged_font(own, screen.glyphs, rom, lines, unicode_map(fd), changed);
    if (!changed) {
        restore_console_font_now();
        shown_ = false;
        return;
    }
    struct console_font_op op = g_saved.set_op;
    op.data = font.data.data();
    g_saved.applied = 1;  // first: a signal during the load still puts the own font back
    if (::ioctl(fd, KDFONTOP, &op) != 0) {
        g_saved.applied = 0;
        kind_ = Kind::Other;
        return;
    }
    shown_ = true;
}

void restore_console_font_now() {
    if (!g_saved.applied || g_saved.fd < 0) return;
    ::ioctl(g_saved.fd, KDFONTOP, &g_saved.set_op);
    g_saved.applied = 0;
}

}  // namespace tessaro::console::terminal
