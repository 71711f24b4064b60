#include "utilities/video_type.h"

#include "extlib/font_set.h"
#include "extlib/library.h"
#include "extlib/mouse_functions.h"
#include "extlib/scoped_pointer.h"
#include "extlib/shared_variables.h"
#include "pc/machine.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/file_numbers.h"
#include "platform/tables/mem_file.h"
#include "platform/tables/data_directory.h"
#include "ui/prompt_bar.h"
#include "ui/sounds.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"

namespace tessaro::utilities {

namespace {

constexpr int kTop = 3, kLeft = 10, kBottom = 16, kRight = 55;
constexpr int kExit = 24;

}  // namespace

const std::vector<std::string>& video_type_items() {
    static const std::vector<std::string> items = {
        "1. 80X25 CGA/EGA/VGA", "2. 80X43 EGA/VGA    ", "3. 80X50 VGA only   ",
        "A. Old English      ", "B. Avante Garde     ", "C. Bauhaus          ",
        "D. Bodoni           ", "E. Broadway         ", "F. Script Font      ",
        "G. Calligraphy      ", "H. Garamond         ", "I. Legend           ",
        "J. Percy            ", "K. Park Avenue      ", "L. 3270 Type Font   ",
        "M. Computer Font    ", "N. Cyrillic         ", "O. Italic #1        ",
        "P. Italic #2        ", "Q. Digital Letters  ", "R. Script Font      ",
        "S. Romany           ", "T. Reset            ", "X. Exit             "};
    return items;
}

void FONT(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    extlib::Library& lib = tk.lib;
    platform::Variables& vars = rt.variables();

    extlib::M_CSROFF(lib);
    ui::framed_window(tk, kTop, kLeft, kBottom, kRight);
    // The frame the user sees: the run time's single box over the same rectangle.
    rt.screen().box(kTop, kLeft, kBottom, kRight, platform::BoxStyle::Single);

    std::vector<int> rows, columns;
    for (int i = 0; i < 24; ++i) {
        rows.push_back(kTop + 1 + i % 12);
        columns.push_back(i < 12 ? kLeft + 1 : kLeft + 25);
    }
    // The choice comes from FONT.MEM: one that names no item starts on the first.
    int choice = 0, start = platform::int_in_range(vars.get(shared::kMx1), 1, kExit).value_or(1);
    for (;;) {
        {
            extlib::ScopedPointer pointer(lib, true);
            choice = ui::M_PROMPT(tk, true, start, rows, columns, video_type_items());
        }
        // Rows the adapter cannot show are refused, and the prompt stays on them.
        if (rt.keyboard().lastkey() == ui::key::kEsc || extlib::choice_fits(lib, choice)) break;
        ui::M_SQUEAK(tk);
        start = choice;
    }
    vars.set(shared::kMx1, choice);
    if (rt.keyboard().lastkey() == ui::key::kEsc || choice == kExit || choice < 0) return;
    extlib::FONT_SET(lib);
    rt.errors().attempt(
        [&] { platform::MemFile::save(rt.machine().dos, rt.data().file("FONT.MEM"), vars,
                                      shared::kMx1.name()); });
}

}  // namespace tessaro::utilities
