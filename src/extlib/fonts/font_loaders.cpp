#include "extlib/fonts/font_loaders.h"

#include "extlib/fonts/glyph_tables.h"
#include "extlib/video_state.h"
#include "pc/machine.h"

namespace tessaro::extlib {

namespace {

bool has_font_service(int adapter) { return adapter >= 2 && adapter <= 4; }

// 80 x 25 with the VGA's own 16-line characters (400 scan lines).
bool vga_25_rows(const Library& lib) {
    return (lib.video.adapter == 3 || lib.video.adapter == 4) && lib.video.char_height == 16 &&
           lib.video.max_row() == 24 && lib.video.max_col() == 79;
}

const fonts::GlyphTable& table(int index) { return *fonts::all_tables()[index]; }

}  // namespace

bool load_font(Library& lib, const fonts::GlyphTable& glyphs, std::optional<NumArg> block) {
    if (!has_font_service(lib.video.adapter)) return false;
    const int b = block ? block->integer() : 1;
    if (b < 1 || b > 4 || glyphs.count == 0) return false;
    pc::VideoAdapter& video = lib.machine().video;
    // The switch needs no retrace wait here: the emulated adapter shows no flicker.
    if (!standard_25_rows(lib) && !vga_25_rows(lib)) {
        video.select_scan_lines(350);
        video.set_mode(0x83);
    }
    // What the character generator shows now decides the glyph height (an MCGA has no 350-line
    // screen and stays at 16 lines).
    const int height = video.char_height() == 16 ? 16 : 14;
    video.load_user_font(glyphs.rows(height), height, glyphs.first, glyphs.count, b - 1);
    video_reset(lib);
    return true;
}

bool FLOLDENG(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(0), block); }
bool FLAVANTGRD(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(1), block); }
bool FLBAUHAUS(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(2), block); }
bool FLBODONI(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(3), block); }
bool FLBROADWAY(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(4), block); }
bool FLSCRIPT1(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(5), block); }
bool FLCALLIGRA(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(6), block); }
bool FLGARAMOND(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(7), block); }
bool FLLEGEND(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(8), block); }
bool FLPERCY(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(9), block); }
bool FLPARKAVE(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(10), block); }
bool FL3270(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(11), block); }
bool FLCOMPUTER(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(12), block); }
bool FLCYRILLIC(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(13), block); }
bool FLITALIC1(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(14), block); }
bool FLITALIC2(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(15), block); }
bool FLDIGITAL(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(16), block); }
bool FLSCRIPT2(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(17), block); }
bool FLROMANY(Library& lib, std::optional<NumArg> block) { return load_font(lib, table(18), block); }

FontLoader font_loader(int choice) {
    static constexpr FontLoader kLoaders[fonts::kFontCount] = {
        FLOLDENG, FLAVANTGRD, FLBAUHAUS, FLBODONI, FLBROADWAY, FLSCRIPT1, FLCALLIGRA,
        FLGARAMOND, FLLEGEND, FLPERCY, FLPARKAVE, FL3270, FLCOMPUTER, FLCYRILLIC,
        FLITALIC1, FLITALIC2, FLDIGITAL, FLSCRIPT2, FLROMANY};
    if (choice < 4 || choice > 3 + fonts::kFontCount) return nullptr;
    return kLoaders[choice - 4];
}

}  // namespace tessaro::extlib
