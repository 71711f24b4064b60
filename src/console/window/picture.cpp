#include "console/window/picture.h"

#include <algorithm>

namespace tessaro::console::window {

Layout fit_layout(int columns, int rows, int cell_width, int cell_height, int target_width,
                  int target_height, bool four_by_three) {
    Layout l;
    l.columns = std::max(columns, 1);
    l.rows = std::max(rows, 1);
    l.cell_width = std::max(cell_width, 1);
    l.cell_height = std::max(cell_height, 1);
    l.target_width = std::max(target_width, 0);
    l.target_height = std::max(target_height, 0);
    const int w = l.columns * l.cell_width;
    const int h = l.rows * l.cell_height;
    // A frame as high as 3/4 of its width at scale k is k * w * 3/4 high.
    const int fit_w = l.target_width / w;
    const int fit_h = four_by_three ? l.target_height * 4 / (3 * w) : l.target_height / h;
    l.scale = std::max(1, std::min(fit_w, fit_h));
    l.frame_width = w * l.scale;
    l.frame_height = four_by_three ? l.frame_width * 3 / 4 : h * l.scale;
    l.left = std::max(0, (l.target_width - l.frame_width) / 2);
    l.top = std::max(0, (l.target_height - l.frame_height) / 2);
    l.line_start.resize(static_cast<std::size_t>(h) + 1);
    for (int i = 0; i <= h; ++i)
        l.line_start[static_cast<std::size_t>(i)] =
            static_cast<int>(static_cast<long long>(i) * l.frame_height / h);
    return l;
}

void window_size_for(int columns, int rows, int cell_width, int cell_height, int scale,
                     bool four_by_three, int& width, int& height) {
    scale = std::max(scale, 1);
    width = columns * cell_width * scale;
    height = four_by_three ? width * 3 / 4 : rows * cell_height * scale;
}

void Picture::set_layout(Layout layout) {
    if (layout == layout_ && valid_) return;
    layout_ = std::move(layout);
    valid_ = false;
}

int Picture::paint(const Target& target, std::span<const CellLook> cells,
                   std::vector<Rect>& dirty) {
    const int columns = layout_.columns;
    const std::size_t count = static_cast<std::size_t>(layout_.rows * columns);
    if (!target.pixels || cells.size() < count) return 0;
    if (!valid_) {
        // The margins round the frame, and every cell after them.
        for (int y = 0; y < target.height; ++y)
            std::fill_n(target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch,
                        target.width, 0u);
        painted_.assign(count, CellLook{});
        dirty.push_back({0, 0, target.width, target.height});
    }
    int painted = 0;
    const int cw = layout_.cell_width * layout_.scale;
    for (int row = 0; row < layout_.rows; ++row) {
        int first = -1, last = -1;
        for (int col = 0; col < columns; ++col) {
            const std::size_t i = static_cast<std::size_t>(row * columns + col);
            if (valid_ && painted_[i] == cells[i]) continue;
            painted_[i] = cells[i];
            paint_cell(target, row, col, cells[i]);
            ++painted;
            if (first < 0) first = col;
            last = col;
        }
        if (first >= 0 && valid_) {
            const int y0 = layout_.top + layout_.line_start[static_cast<std::size_t>(row * layout_.cell_height)];
            const int y1 =
                layout_.top + layout_.line_start[static_cast<std::size_t>((row + 1) * layout_.cell_height)];
            Rect r{layout_.left + first * cw, y0, (last - first + 1) * cw, y1 - y0};
            // Only what lies in the target.
            r.w = std::min(r.w, target.width - r.x);
            r.h = std::min(r.h, target.height - r.y);
            if (r.w > 0 && r.h > 0) dirty.push_back(r);
        }
    }
    valid_ = true;
    return painted;
}

void Picture::paint_cell(const Target& t, int row, int col, const CellLook& look) const {
    const int sx = layout_.scale;
    const int cell_w = layout_.cell_width;
    const int x0 = layout_.left + col * cell_w * sx;
    if (x0 >= t.width) return;
    const int width = std::min(cell_w * sx, t.width - x0);
    for (int line = 0; line < layout_.cell_height; ++line) {
        const std::size_t src_line = static_cast<std::size_t>(row * layout_.cell_height + line);
        const int y0 = layout_.top + layout_.line_start[src_line];
        const int y1 = std::min(layout_.top + layout_.line_start[src_line + 1], t.height);
        if (y0 >= y1) continue;
        unsigned bits = look.glyph ? look.glyph[line] : 0u;
        if (look.solid_lines & (1u << line)) bits = 0xFF;
        // Nine dots: the ninth is the eighth again for line drawing, else background.
        unsigned pattern = bits << 1;
        if (cell_w >= 9 && (bits & 1) && (look.ninth_dot || (look.solid_lines & (1u << line))))
            pattern |= 1;
        std::uint32_t* out = t.pixels + static_cast<std::ptrdiff_t>(y0) * t.pitch + x0;
        // The first target line of the scan line is drawn, the rest copied from it.
        for (int x = 0; x < width; ++x) {
            const int dot = x / sx;  // 0 = leftmost
            const unsigned bit = dot < 8 ? (pattern >> (8 - dot)) & 1u
                                         : (dot == 8 ? pattern & 1u : 0u);
            out[x] = bit ? look.fg : look.bg;
        }
        for (int y = y0 + 1; y < y1; ++y)
            std::copy_n(out, width, t.pixels + static_cast<std::ptrdiff_t>(y) * t.pitch + x0);
    }
}

}  // namespace tessaro::console::window
