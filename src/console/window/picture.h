// The text screen as pixels: cells of glyph scan lines painted into a 32-bit (0x00RRGGBB)
// target at a whole multiple of their size, centred, only where a cell looks different from
// what was painted there last. Knows nothing of SDL, so tests and benchmarks paint into memory.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace tessaro::console::window {

// One cell as it is to be seen.
struct CellLook {
    const std::uint8_t* glyph = nullptr;  // cell-height bytes, bit 7 leftmost; null: blank
    std::uint32_t fg = 0, bg = 0;          // 0x00RRGGBB
    std::uint16_t solid_lines = 0;         // scan lines drawn all in fg (cursor, underline)
    bool ninth_dot = false;  // 9-dot cells: the 9th column repeats the 8th (line drawing)
    bool operator==(const CellLook&) const = default;
};

// Where the text screen lies in a target and at what size.
struct Layout {
    int columns = 80, rows = 25;
    int cell_width = 8, cell_height = 16;  // source pixels
    int target_width = 0, target_height = 0;
    int scale = 1;                 // horizontal: every source pixel this many target pixels wide
    int left = 0, top = 0;         // the frame's top-left corner in the target
    int frame_width = 0, frame_height = 0;
    // Target rows from `top` at which each source scan line of the whole frame starts
    // (rows * cell_height + 1 entries): whole multiples, or the 4:3 stretch.
    std::vector<int> line_start;
    bool operator==(const Layout&) const = default;
};

// The largest whole multiple of the screen that fits the target (at least 1), centred. With
// `four_by_three` the frame is as high as three quarters of its width, lines stretched evenly.
Layout fit_layout(int columns, int rows, int cell_width, int cell_height, int target_width,
                  int target_height, bool four_by_three);
// The window size that shows the screen at `scale`.
void window_size_for(int columns, int rows, int cell_width, int cell_height, int scale,
                     bool four_by_three, int& width, int& height);

struct Target {
    std::uint32_t* pixels = nullptr;
    int pitch = 0;  // in pixels
    int width = 0, height = 0;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

class Picture {
public:
    // A new layout: the next paint repaints the margins and every cell.
    void set_layout(Layout layout);
    const Layout& layout() const { return layout_; }
    // The target's contents are unknown (a new surface): everything is painted again.
    void invalidate() { valid_ = false; }

    // Paints the cells (rows * columns of the layout, row by row) that differ from the last
    // paint into `target`; `dirty` gets the changed target rectangles (a run of cells per
    // row). Returns the number of cells painted.
    int paint(const Target& target, std::span<const CellLook> cells, std::vector<Rect>& dirty);

private:
    void paint_cell(const Target& t, int row, int col, const CellLook& look) const;

    Layout layout_;
    std::vector<CellLook> painted_;
    bool valid_ = false;
};

}  // namespace tessaro::console::window
