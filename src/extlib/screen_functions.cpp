#include "extlib/screen_functions.h"

#include <algorithm>
#include <span>

#include "extlib/video_state.h"
#include "pc/machine.h"
#include "platform/io/screen.h"

namespace tessaro::extlib {

namespace {

// The active page as the video state describes it. Writes go through the adapter, which
// drops whatever would reach past video memory.
class Page {
public:
    explicit Page(Library& lib) : lib_(lib), video_(lib.machine().video) {}
    bool on_screen(int row, int col) const {
        return row >= 0 && col >= 0 && row < lib_.video.rows && col < lib_.video.columns;
    }
    std::size_t offset(int row, int col) const {
        return lib_.video.page_offset + static_cast<std::size_t>(row) * lib_.video.bytes_per_row +
               static_cast<std::size_t>(col) * 2;
    }
    // The cell's bytes for reading; null past video memory.
    const std::uint8_t* cell(int row, int col) const {
        std::size_t off = offset(row, col);
        if (off + 1 >= pc::VideoAdapter::kMemoryBytes) return nullptr;
        return video_.memory() + off;
    }
    void put(int row, int col, std::uint8_t ch, std::uint8_t attr) const {
        if (on_screen(row, col)) video_.write_cell(offset(row, col), ch, attr);
    }
    void put_attr(int row, int col, std::uint8_t attr) const {
        if (on_screen(row, col)) video_.write_attr(offset(row, col), attr);
    }
    // Raw cells from the start of a row of the page.
    void write(int row, int col, std::span<const std::uint8_t> bytes) const {
        video_.write(offset(row, col), bytes);
    }

private:
    Library& lib_;
    pc::VideoAdapter& video_;
};

std::uint8_t current_colour(Library& lib) { return lib.screen().current(); }

void draw_shadow(Library& lib, const Page& page, int top, int left, int bottom, int right) {
    const std::uint8_t attr = lib.box.shadow_attribute;
    const bool solid = lib.box.solid_shadow;
    auto shade = [&](int row, int col) {
        if (solid) page.put(row, col, ' ', attr);
        else page.put_attr(row, col, attr);
    };
    auto column = [&](int col, int from, int to) {
        for (int r = from; r <= to; ++r) shade(r, col);
    };
    auto row = [&](int r, int from, int to) {
        for (int c = from; c <= to; ++c) shade(r, c);
    };
    switch (lib.box.shadow_position) {
        case 1: column(left - 1, top + 1, bottom + 1); row(bottom + 1, left, right - 1); break;
        case 2: row(bottom + 1, left, right); break;
        case 3: column(right + 1, top + 1, bottom + 1); row(bottom + 1, left + 1, right); break;
        case 4: column(left - 1, top, bottom); break;
        case 6: column(right + 1, top, bottom); break;
        case 7: column(left - 1, top - 1, bottom - 1); row(top - 1, left, right - 1); break;
        case 8: row(top - 1, left, right); break;
        case 9: row(top - 1, left + 1, right + 1); column(right + 1, top, bottom - 1); break;
        default: break;
    }
}

// Cuts a coordinate to the maximum, comparing unsigned (a negative value counts as large).
int cut(int value, int max) {
    return static_cast<std::uint16_t>(value) > static_cast<std::uint16_t>(max) ? max : value;
}

struct Region {
    int top, left, bottom, right;
    bool empty;
};

Region region_of(Library& lib, NumArg t, NumArg l, NumArg b, NumArg r) {
    int max_row = lib.video.max_row(), max_col = lib.video.max_col();
    Region g{};
    g.top = cut(t.integer(), max_row);
    g.left = cut(l.integer(), max_col);
    std::uint16_t bottom = static_cast<std::uint16_t>(b.integer());
    std::uint16_t right = static_cast<std::uint16_t>(r.integer());
    g.empty = bottom < g.top || right < g.left;
    g.bottom = cut(b.integer(), max_row);
    g.right = cut(r.integer(), max_col);
    return g;
}

}  // namespace

void BOX(Library& lib, NumArg top, NumArg left, NumArg bottom, NumArg right,
         std::optional<std::string_view> frame, std::optional<NumArg> attribute,
         std::optional<NumArg> shadow_position, std::optional<NumArg> shadow_attribute) {
    int count = 4;
    if (frame) {
        ++count;
        if (attribute) {
            ++count;
            if (shadow_position) {
                ++count;
                if (shadow_attribute) ++count;
            }
        }
    }
    if (count >= 8) {
        lib.box.shadow_attribute = static_cast<std::uint8_t>(shadow_attribute->integer() & 0xFF);
        lib.box.shadow_position = static_cast<std::uint8_t>(shadow_position->integer() & 0xFF);
        lib.box.solid_shadow = (shadow_position->integer() & 0x100) != 0;
    }
    std::uint8_t attr = current_colour(lib);
    if (count >= 6 && attribute->integer() >= 0)
        attr = static_cast<std::uint8_t>(attribute->integer() & 0xFF);
    std::uint8_t fill = ' ';
    bool filled = true;
    if (count >= 5 && !frame->empty()) {
        std::size_t n = std::min<std::size_t>(frame->size(), 8);
        for (std::size_t i = 0; i < n; ++i) lib.box.frame[i] = static_cast<std::uint8_t>((*frame)[i]);
        if (frame->size() >= 9) fill = static_cast<std::uint8_t>((*frame)[8]);
        else filled = false;
    }
    int t = top.integer(), l = left.integer(), b = bottom.integer(), r = right.integer();
    Page page(lib);
    if (count == 8) draw_shadow(lib, page, t, l, b, r);
    const auto& f = lib.box.frame;
    page.put(t, l, f[0], attr);
    for (int c = l + 1; c < r; ++c) page.put(t, c, f[1], attr);
    page.put(t, r, f[2], attr);
    for (int row = t + 1; row < b; ++row) {
        page.put(row, l, f[7], attr);
        if (filled)
            for (int c = l + 1; c < r; ++c) page.put(row, c, fill, attr);
        page.put(row, r, f[3], attr);
    }
    page.put(b, l, f[6], attr);
    for (int c = l + 1; c < r; ++c) page.put(b, c, f[5], attr);
    page.put(b, r, f[4], attr);
}

void SCROLL(Library& lib, std::optional<NumArg> top, std::optional<NumArg> left,
            std::optional<NumArg> bottom, std::optional<NumArg> right, std::optional<NumArg> lines,
            std::optional<NumArg> attribute, std::optional<std::string_view> fill) {
    platform::Screen& screen = lib.screen();
    int t = 0, l = 0, b = screen.geometry().max_row, r = screen.geometry().max_col;
    int attr = -1;
    std::uint8_t fill_char = ' ';
    int count = 0;
    if (top) {
        t = top->integer(), count = 1;
        if (left) {
            l = left->integer(), count = 2;
            if (bottom) {
                b = bottom->integer(), count = 3;
                if (right) {
                    r = right->integer(), count = 4;
                    if (lines) {
                        lib.scroll_lines = lines->integer(), count = 5;
                        if (attribute) {
                            attr = attribute->integer(), count = 6;
                            if (fill && !fill->empty()) fill_char = static_cast<std::uint8_t>((*fill)[0]);
                        }
                    }
                }
            }
        }
    }
    (void)count;
    std::uint8_t saved = screen.current();
    if (attr >= 0) screen.set_current(static_cast<std::uint8_t>(attr & 0xFF));
    screen.set_fill(fill_char);
    screen.scroll(t, l, b, r, lib.scroll_lines);
    screen.set_current(saved);
    screen.set_fill(' ');
}

std::string SAVESCREEN(Library& lib) {
    return SAVESCREEN(lib, 0, 0, lib.video.max_row(), lib.video.max_col());
}

std::string SAVESCREEN(Library& lib, NumArg top, NumArg left, NumArg bottom, NumArg right,
                       std::optional<std::string_view> whole_screen_image) {
    Region g = region_of(lib, top, left, bottom, right);
    if (g.empty) return {};
    std::string image;
    image.reserve(static_cast<std::size_t>(g.bottom - g.top + 1) * (g.right - g.left + 1) * 2);
    if (whole_screen_image) {
        std::string_view src = *whole_screen_image;
        for (int row = g.top; row <= g.bottom; ++row)
            for (int col = g.left; col <= g.right; ++col) {
                std::size_t off = (static_cast<std::size_t>(row) * lib.video.columns + col) * 2;
                if (off + 1 < src.size()) {
                    image.push_back(src[off]);
                    image.push_back(src[off + 1]);
                } else {  // a short image reads as blank cells
                    image.push_back(' ');
                    image.push_back(0x07);
                }
            }
        return image;
    }
    Page page(lib);
    for (int row = g.top; row <= g.bottom; ++row) {
        const std::uint8_t* c = page.cell(row, g.left);
        if (!c) break;
        const std::size_t width = static_cast<std::size_t>(g.right - g.left + 1) * 2;
        image.append(reinterpret_cast<const char*>(c),
                     std::min(width, pc::VideoAdapter::kMemoryBytes - page.offset(row, g.left)));
    }
    return image;
}

namespace {
void restore_region(Library& lib, const Region& g, std::string_view image) {
    Page page(lib);
    std::size_t pos = 0;
    std::size_t width = static_cast<std::size_t>(g.right - g.left + 1) * 2;
    for (int row = g.top; row <= g.bottom && pos < image.size(); ++row) {
        if (!page.cell(row, g.left)) break;
        std::size_t n = std::min(width, (image.size() - pos) & ~std::size_t{1});
        page.write(row, g.left,
                   std::span(reinterpret_cast<const std::uint8_t*>(image.data()) + pos, n));
        pos += width;
    }
}
}  // namespace

void RESTSCREEN(Library& lib, std::string_view image) {
    Region g{0, 0, lib.video.max_row(), lib.video.max_col(), false};
    restore_region(lib, g, image);
}

void RESTSCREEN(Library& lib, NumArg top, NumArg left, NumArg bottom, NumArg right,
                std::string_view image) {
    Region g = region_of(lib, top, left, bottom, right);
    if (!g.empty) restore_region(lib, g, image);
}

void PRINT(Library& lib, NumArg row, NumArg col, std::string_view text,
           std::optional<NumArg> attribute, std::optional<NumArg> length) {
    std::uint8_t attr = current_colour(lib);
    if (attribute && attribute->integer() >= 0) attr = static_cast<std::uint8_t>(attribute->integer() & 0xFF);
    long count = static_cast<long>(text.size());
    if (attribute && length) count = length->integer();
    if (count <= 0) return;
    long cells = static_cast<long>(lib.video.rows) * lib.video.columns;
    long start = static_cast<long>(row.integer()) * lib.video.columns + col.integer();
    if (start < 0 || start >= cells) return;
    Page page(lib);
    bool text_over = false;
    for (long i = 0; i < count && start + i < cells; ++i) {
        std::uint8_t ch = ' ';
        if (!text_over && static_cast<std::size_t>(i) < text.size() && text[i] != '\0')
            ch = static_cast<std::uint8_t>(text[i]);
        else
            text_over = true;
        long at = start + i;
        page.put(static_cast<int>(at / lib.video.columns), static_cast<int>(at % lib.video.columns), ch, attr);
    }
}

long STANDARD(Library& lib, std::optional<NumArg> attribute) {
    platform::Screen& s = lib.screen();
    if (attribute) s.set_standard(static_cast<std::uint8_t>(attribute->integer() & 0xFF));
    s.use_standard();
    return s.current();
}

long ENHANCED(Library& lib, std::optional<NumArg> attribute) {
    platform::Screen& s = lib.screen();
    if (attribute) s.set_enhanced(static_cast<std::uint8_t>(attribute->integer() & 0xFF));
    s.use_enhanced();
    long noted = s.current();
    s.use_standard();
    return noted;
}

long ROLOC(Library&, NumArg attribute) {
    std::uint8_t a = static_cast<std::uint8_t>(attribute.integer() & 0xFF);
    return static_cast<std::uint8_t>((a << 4) | (a >> 4)) & 0x77;
}

long MAXROW(Library& lib) { return lib.screen().geometry().max_row; }
long MAXCOL(Library& lib) { return lib.screen().geometry().max_col; }

void CSRON(Library& lib) {
    std::uint16_t shape = lib.machine().video.cursor_shape();
    lib.screen().geometry().cursor_visible = true;
    set_cursor_shape(lib, static_cast<std::uint16_t>(shape & ~0x2000));
}

void CSROFF(Library& lib) {
    std::uint16_t shape = lib.machine().video.cursor_shape();
    lib.screen().geometry().cursor_visible = false;
    set_cursor_shape(lib, static_cast<std::uint16_t>(shape | 0x2000));
}

bool shows_rows(const Library& lib, int rows) {
    const int type = lib.video.adapter;
    switch (rows) {
        case 25: return true;
        case 43: return type >= 2 || type == -1;
        case 50: return type >= 3 || type == -1;
        default: return false;
    }
}

void SETMODE(Library& lib, NumArg mode) {
    int type = lib.video.adapter;
    if (type == 0) return;
    pc::VideoAdapter& video = lib.machine().video;
    int m = mode.integer() & 0xFF;
    bool vga_class = shows_rows(lib, 50);
    if (m == 43) {
        if (!shows_rows(lib, 43)) return;
        if (vga_class) video.select_scan_lines(350);
        video.set_mode(3);
        video.load_rom_font(8);
    } else if (m == 50) {
        if (!vga_class) return;
        video.select_scan_lines(400);
        video.set_mode(3);
        video.load_rom_font(8);
    } else {
        video.set_mode(m);
    }
    video_reset(lib);
}

long PALETTE(Library& lib, NumArg reg, std::optional<NumArg> value) {
    if (lib.video.adapter != 2 && lib.video.adapter != 3) return -1;
    int r = reg.integer();
    if (r < 0 || r > 15) return -1;
    // The table is the adapter's: it keeps the byte as given, while the register shows its
    // low six bits.
    pc::VideoAdapter& video = lib.machine().video;
    if (value) video.set_palette_register(r, static_cast<std::uint8_t>(value->integer() & 0xFF));
    return video.palette_value(r);
}

}  // namespace tessaro::extlib
