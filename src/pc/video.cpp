// Geometry, modes and character generator of the emulated display adapter.
#include "pc/video.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tessaro::pc {

const std::array<std::uint8_t, 16> kDefaultPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                      0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                      0x3C, 0x3D, 0x3E, 0x3F};

AdapterType adapter_from_environment() {
    const char* v = std::getenv("TESSARO_ADAPTER");
    if (!v) return AdapterType::VGA;
    std::string s(v);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "mda") return AdapterType::MDA;
    if (s == "cga") return AdapterType::CGA;
    if (s == "ega") return AdapterType::EGA;
    return AdapterType::VGA;
}

namespace {

// Scan lines and font height the adapter comes up with after power-on.
int default_scan_lines(AdapterType t) {
    switch (t) {
        case AdapterType::CGA: return 200;
        case AdapterType::MDA:
        case AdapterType::EGA: return 350;
        default: return 400;
    }
}

int default_font_height(int scan_lines) {
    switch (scan_lines) {
        case 200: return 8;
        case 350: return 14;
        default: return 16;
    }
}

bool has_character_generator(AdapterType t) {
    return t == AdapterType::EGA || t == AdapterType::VGA || t == AdapterType::MCGA;
}

}  // namespace

VideoAdapter::VideoAdapter(AdapterType type) : type_(type) {
    if (type_ == AdapterType::Unknown) type_ = AdapterType::VGA;
    scan_lines_ = default_scan_lines(type_);
    set_mode(type_ == AdapterType::MDA ? 7 : 3);
}

void VideoAdapter::set_blink_enabled(bool on) {
    if (on == blink_enabled_) return;
    blink_enabled_ = on;
    ++generation_;
}

void VideoAdapter::set_mode(int mode) {
    const bool keep_memory = (mode & 0x80) != 0;
    mode &= 0x7F;
    // A monochrome adapter has only mode 7; colour adapters take 2 and 3 and treat 7 as 3.
    if (type_ == AdapterType::MDA) {
        mode = 7;
    } else if (mode != 2 && mode != 3) {
        mode = 3;
    }
    mode_ = mode;
    blink_enabled_ = true;
    if (type_ == AdapterType::MDA) scan_lines_ = 350;
    if (type_ == AdapterType::CGA) scan_lines_ = 200;
    // The mode set reloads block 0 from ROM and shows it; the other blocks keep their glyphs.
    if (displayed_block_ != 0) {
        blocks_[static_cast<std::size_t>(displayed_block_)] = std::move(glyphs_);
        block_heights_[static_cast<std::size_t>(displayed_block_)] = char_height_;
        displayed_block_ = 0;
    }
    blocks_[0].clear();
    char_height_ = default_font_height(scan_lines_);
    std::span<const std::uint8_t> rom = rom_font(char_height_);
    glyphs_.assign(rom.begin(), rom.end());
    if (glyphs_.empty()) glyphs_.assign(static_cast<std::size_t>(256 * char_height_), 0);
    if (!keep_memory) fill(0, kMemoryBytes / 2, ' ', 0x07);
    palette_ = kDefaultPalette;
    // The underline cursor, in the CGA-compatible lines the BIOS reports for colour modes.
    cursor_shape_ = mode_ == 7 ? 0x0B0C : 0x0607;
    cursor_row_ = cursor_col_ = 0;
    recalculate_rows();
    ++generation_;
    ++glyph_generation_;
}

bool VideoAdapter::select_scan_lines(int lines) {
    switch (type_) {
        case AdapterType::VGA:
            if (lines != 200 && lines != 350 && lines != 400) return false;
            break;
        case AdapterType::EGA:
            if (lines != 200 && lines != 350) return false;
            break;
        default:
            return false;
    }
    scan_lines_ = lines;
    return true;
}

bool VideoAdapter::load_rom_font(int height) {
    if (!has_character_generator(type_)) return false;
    std::span<const std::uint8_t> rom = rom_font(height);
    if (rom.empty()) return false;
    glyphs_.assign(rom.begin(), rom.end());
    char_height_ = height;
    recalculate_rows();
    ++generation_;
    ++glyph_generation_;
    return true;
}

bool VideoAdapter::load_user_font(std::span<const std::uint8_t> glyphs, int height, int first,
                                  int count, int block) {
    if (!has_character_generator(type_)) return false;
    if (height < 1 || height > 32 || first < 0 || count < 0 || first + count > 256) return false;
    if (block < 0 || block > 7) return false;
    if (glyphs.size() < static_cast<std::size_t>(height) * static_cast<std::size_t>(count))
        return false;
    const bool shown = block == displayed_block_;
    std::vector<std::uint8_t>& table = shown ? glyphs_ : blocks_[static_cast<std::size_t>(block)];
    int& table_height = shown ? char_height_ : block_heights_[static_cast<std::size_t>(block)];
    if (height != table_height || table.size() != static_cast<std::size_t>(256 * height)) {
        // A new height starts from the ROM set of that height so the glyphs not loaded stay
        // readable.
        std::span<const std::uint8_t> rom = rom_font(height);
        if (rom.empty()) {
            table.assign(static_cast<std::size_t>(256 * height), 0);
        } else {
            table.assign(rom.begin(), rom.end());
        }
        table_height = height;
    }
    std::copy_n(glyphs.begin(), static_cast<std::size_t>(height) * static_cast<std::size_t>(count),
                table.begin() + static_cast<std::ptrdiff_t>(first) * height);
    if (shown) {
        recalculate_rows();
        ++generation_;
        ++glyph_generation_;
    }
    return true;
}

void VideoAdapter::select_character_block(int block) {
    if (!has_character_generator(type_)) return;
    block &= 7;
    if (block == displayed_block_) return;
    auto& incoming = blocks_[static_cast<std::size_t>(block)];
    // A block never loaded (or of another height) is not shown: the screen keeps its glyphs.
    if (incoming.empty() || block_heights_[static_cast<std::size_t>(block)] != char_height_)
        return;
    // The displayed block lives in glyphs_; its slot in blocks_ stays empty.
    blocks_[static_cast<std::size_t>(displayed_block_)] = std::move(glyphs_);
    block_heights_[static_cast<std::size_t>(displayed_block_)] = char_height_;
    glyphs_ = std::move(incoming);
    incoming.clear();
    displayed_block_ = block;
    ++generation_;
    ++glyph_generation_;
}

bool VideoAdapter::display_combination(int& active_code) const {
    switch (type_) {
        case AdapterType::VGA: active_code = 8; return true;
        case AdapterType::MCGA: active_code = 0x0C; return true;
        case AdapterType::EGA: active_code = 4; return true;
        default: active_code = 0; return false;
    }
}

bool VideoAdapter::ega_information() const {
    return type_ == AdapterType::EGA || type_ == AdapterType::VGA;
}

void VideoAdapter::set_palette_register(int reg, std::uint8_t value) {
    if (reg < 0 || reg > 15) return;
    palette_[static_cast<std::size_t>(reg)] = value;
    ++generation_;
}

std::array<std::uint8_t, 16> VideoAdapter::palette() const {
    std::array<std::uint8_t, 16> registers{};
    for (std::size_t i = 0; i < registers.size(); ++i) registers[i] = palette_[i] & 0x3F;
    return registers;
}

void VideoAdapter::set_cursor_shape(std::uint16_t shape) {
    if (shape == cursor_shape_) return;
    cursor_shape_ = shape;
    ++generation_;
}

void VideoAdapter::set_cursor_position(int row, int col) {
    row = std::clamp(row, 0, kMaxRows - 1);
    col = std::clamp(col, 0, kColumns - 1);
    if (row == cursor_row_ && col == cursor_col_) return;
    cursor_row_ = row;
    cursor_col_ = col;
    ++generation_;
}

// --- the write path into video memory ------------------------------------------------------

std::size_t VideoAdapter::within(std::size_t at, std::size_t n) {
    if (at >= kMemoryBytes) return 0;
    return std::min(n, kMemoryBytes - at);
}

void VideoAdapter::changed_row(std::size_t row) {
    row_generations_[row] = generation_;
}

void VideoAdapter::store(std::size_t at, const std::uint8_t* source, std::size_t n,
                         std::uint8_t ch, std::uint8_t attr) {
    // Row by row: only a row whose bytes differ is written and recorded, so a writer that
    // puts back what is there already (a clock redrawn on every tick) changes nothing.
    bool bumped = false;
    const std::size_t end = at + n;
    // A repeated cell as the bytes of a row's stretch: even offsets hold the character, odd
    // ones the attribute; a stretch from an odd offset starts one byte in.
    std::uint8_t pattern[kRowBytes + 1];
    if (!source) {
        const std::size_t most = std::min(n, kRowBytes) + 1;
        for (std::size_t i = 0; i < most; ++i) pattern[i] = (i & 1) ? attr : ch;
    }
    while (at < end) {
        const std::size_t row = at / kRowBytes;
        const std::size_t stop = std::min(end, (row + 1) * kRowBytes);
        std::uint8_t* dest = memory_.data() + at;
        const std::size_t len = stop - at;
        const std::uint8_t* from = source ? source : pattern + (at & 1);
        const bool differs = std::memcmp(dest, from, len) != 0;
        if (differs) std::memcpy(dest, from, len);
        if (source) source += len;
        if (differs) {
            if (!bumped) {
                ++generation_;
                bumped = true;
            }
            changed_row(row);
        }
        at = stop;
    }
}

void VideoAdapter::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kColumns) return;
    write_cell(offset(row, col), ch, attr);
}

void VideoAdapter::write_cell(std::size_t at, std::uint8_t ch, std::uint8_t attr) {
    if (within(at, 2) < 2) return;
    std::uint8_t* dest = memory_.data() + at;
    if (at % 2 == 0) {
        // A cell of its own (the one write drawing a screen makes most): within one row.
        if (dest[0] == ch && dest[1] == attr) return;
        dest[0] = ch;
        dest[1] = attr;
        ++generation_;
        changed_row(at / kRowBytes);
        return;
    }
    const std::uint8_t cell[2] = {ch, attr};
    store(at, cell, 2);
}

void VideoAdapter::write_attr(std::size_t at, std::uint8_t attr) {
    if (within(at, 2) < 2) return;
    store(at + 1, &attr, 1);
}

void VideoAdapter::write(std::size_t at, std::span<const std::uint8_t> bytes) {
    const std::size_t n = within(at, bytes.size());
    if (n > 0) store(at, bytes.data(), n);
}

void VideoAdapter::fill(std::size_t at, std::size_t cells, std::uint8_t ch, std::uint8_t attr) {
    if (cells > kMemoryBytes / 2) cells = kMemoryBytes / 2;
    const std::size_t n = within(at, cells * 2) & ~std::size_t{1};
    if (n > 0) store(at, nullptr, n, (at & 1) ? attr : ch, (at & 1) ? ch : attr);
}

void VideoAdapter::move(std::size_t to, std::size_t from, std::size_t bytes) {
    const std::size_t n = std::min(within(to, bytes), within(from, bytes));
    if (n == 0 || to == from) return;
    // Through a copy: the source may be overwritten on the way when the regions overlap.
    std::vector<std::uint8_t> copy(memory_.begin() + static_cast<std::ptrdiff_t>(from),
                                   memory_.begin() + static_cast<std::ptrdiff_t>(from + n));
    store(to, copy.data(), n);
}

void VideoAdapter::recalculate_rows() {
    if (char_height_ <= 0) {
        rows_ = 25;
        return;
    }
    rows_ = std::clamp(scan_lines_ / char_height_, 1, kMaxRows);
    if (cursor_row_ >= rows_) cursor_row_ = rows_ - 1;
}

}  // namespace tessaro::pc
