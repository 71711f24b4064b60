// The emulated display adapter: text-mode video memory, geometry, cursor, palette registers
// and character generator, with the BIOS video services the extension library calls.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaro::pc {

enum class AdapterType : int { Unknown = -1, MDA = 0, CGA = 1, EGA = 2, VGA = 3, MCGA = 4, PGA = 5 };

// Adapter chosen from TESSARO_ADAPTER (mda|cga|ega|vga); VGA when unset or unknown.
AdapterType adapter_from_environment();

class VideoAdapter {
public:
    static constexpr int kColumns = 80;
    static constexpr int kMaxRows = 50;
    static constexpr std::size_t kMemoryBytes = 0x8000;  // 32 KB text buffer

    explicit VideoAdapter(AdapterType type = AdapterType::VGA);

    AdapterType type() const { return type_; }
    bool colour() const { return type_ != AdapterType::MDA; }

    // --- BIOS video services -------------------------------------------------------------
    // 00h: set video mode. Text modes 2, 3 (80 x 25 colour) and 7 (MDA) are honoured; the
    // screen is cleared (kept when bit 7 of the mode is set, as in 83h), the cursor goes home,
    // rows follow the selected scan lines and font.
    void set_mode(int mode);
    int mode() const { return mode_; }
    int active_page() const { return 0; }
    // 12h BL=30h: 200, 350 or 400 scan lines for the next mode set (EGA: 200/350 only).
    bool select_scan_lines(int lines);
    // 11h AL=12h/11h/14h: load the ROM 8x8, 8x14 or 8x16 set into block 0 and recalculate rows.
    bool load_rom_font(int height);
    // 11h AL=10h/00h: load user glyphs (height bytes each) at `first` into a character block
    // (0..7; BL of the service) and, for the displayed block, recalculate rows.
    bool load_user_font(std::span<const std::uint8_t> glyphs, int height, int first, int count,
                        int block = 0);
    // 11h AL=03h: which block the screen shows (the low three bits of BL; block 0 after a
    // mode set).
    void select_character_block(int block);
    int displayed_block() const { return displayed_block_; }
    // 1Ah AL=00h: display combination code (1 MDA, 2 CGA, 4 EGA, 8 VGA); 0 when the BIOS has
    // no such service (MDA/CGA answer with no combination: the caller falls back).
    bool display_combination(int& active_code) const;
    // 12h BL=10h: EGA information; true when an EGA or better answers.
    bool ega_information() const;
    // 10h AL=03h: attribute bit 7 blinks the character (true, as after a mode set) or gives
    // the background its intensity (false). An MDA and a CGA have the switch too.
    void set_blink_enabled(bool on);
    bool blink_enabled() const { return blink_enabled_; }
    // 10h AL=00h: set a palette register (0..15). The register takes the low six bits (the
    // EGA value the screen shows); the byte given is kept as it came, the palette table the
    // extension library reads back, since the hardware's registers are never read.
    void set_palette_register(int reg, std::uint8_t value);
    // The value last given for a register (its table entry), and the register itself.
    std::uint8_t palette_value(int reg) const { return palette_[reg & 15]; }
    std::uint8_t palette_register(int reg) const { return palette_[reg & 15] & 0x3F; }
    // The 16 registers (6-bit EGA values).
    std::array<std::uint8_t, 16> palette() const;
    // 01h / 03h: cursor shape as start line << 8 | end line; bit 5 of the start hides it.
    void set_cursor_shape(std::uint16_t shape);
    std::uint16_t cursor_shape() const { return cursor_shape_; }
    bool cursor_visible() const { return (cursor_shape_ & 0x2000) == 0; }
    // 02h / 03h: cursor position on the active page.
    void set_cursor_position(int row, int col);
    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }

    // --- BIOS data area values the library reads -----------------------------------------
    int rows() const { return rows_; }                 // 0040:0084 + 1
    int columns() const { return kColumns; }           // 0040:004A
    int char_height() const { return char_height_; }   // 0040:0085
    std::uint16_t page_offset() const { return 0; }    // 0040:004E
    std::uint16_t segment() const { return colour() ? 0xB800 : 0xB000; }
    std::uint16_t crtc_base_port() const { return colour() ? 0x3D4 : 0x3B4; }  // 0040:0063
    int scan_lines() const { return scan_lines_; }

    // --- Video memory --------------------------------------------------------------------
    // Character, attribute pairs from page offset 0, rows of kColumns cells. Every write goes
    // through the calls below: what would reach past video memory is dropped there, and the
    // rows whose bytes really change are recorded for the back ends. Reading never counts
    // as a change.
    static constexpr std::size_t kRowBytes = kColumns * 2;
    const std::uint8_t* memory() const { return memory_.data(); }
    std::uint8_t char_at(int row, int col) const { return memory_[offset(row, col)]; }
    std::uint8_t attr_at(int row, int col) const { return memory_[offset(row, col) + 1]; }
    static std::size_t offset(int row, int col) {
        return static_cast<std::size_t>(row * kColumns + col) * 2;
    }
    // One cell by row and column of the 80-column grid (nothing outside kMaxRows x kColumns).
    void put(int row, int col, std::uint8_t ch, std::uint8_t attr);
    // At a byte offset: one cell, one attribute (the byte after the character), raw bytes
    // (character, attribute pairs as SAVESCREEN keeps them), `cells` copies of one cell.
    void write_cell(std::size_t at, std::uint8_t ch, std::uint8_t attr);
    void write_attr(std::size_t at, std::uint8_t attr);
    void write(std::size_t at, std::span<const std::uint8_t> bytes);
    void fill(std::size_t at, std::size_t cells, std::uint8_t ch, std::uint8_t attr);
    // Copies `bytes` from `from` to `to` as memmove does (the regions may overlap).
    void move(std::size_t to, std::size_t from, std::size_t bytes);

    // Glyphs of the character generator: 256 glyphs of char_height() bytes each.
    std::span<const std::uint8_t> glyphs() const { return glyphs_; }
    // Bumped whenever the displayed glyphs may have changed (mode set, font load, block
    // switch), so a back end that shows them knows when to look again.
    std::uint64_t glyph_generation() const { return glyph_generation_; }

    // Bumped on every change a back end may need to show (memory, cursor, palette, mode,
    // font). A row's generation is the generation of the last change to its cells, so a back
    // end that remembers the generation it last showed asks only for the rows changed since.
    std::uint64_t generation() const { return generation_; }
    std::uint64_t row_generation(int row) const {
        return row_generations_[static_cast<std::size_t>(row)];
    }
    const std::uint64_t* row_generations() const { return row_generations_.data(); }

private:
    static constexpr std::size_t kRowsInMemory = (kMemoryBytes + kRowBytes - 1) / kRowBytes;
    void recalculate_rows();
    // The one place bytes reach memory_: `n` bytes at `at` (already within memory) from
    // `source`, or a repeated cell when `source` is null.
    void store(std::size_t at, const std::uint8_t* source, std::size_t n, std::uint8_t ch = 0,
               std::uint8_t attr = 0);
    void changed_row(std::size_t row);
    // How many of `n` bytes from `at` lie inside memory.
    static std::size_t within(std::size_t at, std::size_t n);

    AdapterType type_;
    int mode_ = 3;
    int scan_lines_ = 400;
    int char_height_ = 16;
    int rows_ = 25;
    int cursor_row_ = 0, cursor_col_ = 0;
    std::uint16_t cursor_shape_ = 0x0607;
    std::array<std::uint8_t, 16> palette_{};  // as given; the registers hold the low six bits
    std::vector<std::uint8_t> glyphs_;                 // the displayed block
    std::array<std::vector<std::uint8_t>, 8> blocks_;  // glyphs of the blocks not displayed
    std::array<int, 8> block_heights_{};
    int displayed_block_ = 0;
    std::array<std::uint8_t, kMemoryBytes> memory_{};
    std::uint64_t generation_ = 1;
    bool blink_enabled_ = true;
    std::uint64_t glyph_generation_ = 1;
    std::array<std::uint64_t, kRowsInMemory> row_generations_{};
};

// The default palette register values after a mode set.
extern const std::array<std::uint8_t, 16> kDefaultPalette;
// ROM glyph sets of the character generator (256 glyphs each).
std::span<const std::uint8_t> rom_font(int height);  // 8, 14 or 16; empty for others

}  // namespace tessaro::pc
