#include "utilities/colours.h"

#include <array>
#include <optional>
#include <cstdio>
#include <string>

#include "common/shared_settings.h"
#include "extlib/mouse_functions.h"
#include "extlib/screen_functions.h"
#include "extlib/shared_variables.h"
#include "extlib/status_line.h"
#include "pc/machine.h"
#include "platform/io/field_input.h"
#include "platform/io/keyboard.h"
#include "platform/io/scoped.h"
#include "platform/io/screen.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/settings.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/mem_file.h"
#include "platform/tables/work_areas.h"
#include "platform/tables/data_directory.h"
#include "ui/legends.h"
#include "ui/query_box.h"
#include "ui/sounds.h"
#include "ui/toolkit.h"
#include "ui/window_drawing.h"
#include "utilities/small_utilities.h"

namespace tessaro::utilities {

namespace {

constexpr const char* kPointer = "\x11\xCD\xCD\xCD";
constexpr const char* kNoPointer = "    ";
constexpr int kPointerColumn = 75;
constexpr int kChartTop = 6;  // the row of background 0

// The eight settings: the field of the settings record and where its code is typed.
struct Setting {
    const char* field;
    int row, col;
};
constexpr std::array<Setting, 8> kSettings{{
    {"STAND", 18, 34}, {"ENHAN", 19, 34}, {"ACTIV", 20, 34}, {"BGCOLOR", 21, 34},
    {"VIEWSCR", 18, 63}, {"WIND", 19, 63}, {"STAT", 20, 63}, {"CALEN", 21, 63},
}};

constexpr std::array<int, 8> kStandardPalette{0, 1, 2, 3, 4, 5, 20, 7};

bool digit_0_to_7(char c) { return c >= '0' && c <= '7'; }

// Row 0 in the STATUS colour: cleared, then the screen's legend, or a text of its own, at
// column 0.
void status_legend(ui::Toolkit& tk) {
    ui::use_colour_variable(tk, shared::kStatus);
    ui::write_legend(tk, ui::legend::kColours);
}
void status_row(ui::Toolkit& tk, const std::string& text) {
    ui::use_colour_variable(tk, shared::kStatus);
    ui::write_row0_text(tk, text);
}

// The chart of every foreground on every background, each cell in its own colour.
void draw_chart(platform::Screen& screen) {
    for (int b = 0; b < 8; ++b) {
        const int row = kChartTop + b;
        screen.set_colour_string("/" + std::to_string(b));
        screen.clear_region(row, 8, row, 72);
        for (int f = 0; f < 16; ++f) {
            const std::string colour = f < 8 ? std::to_string(f) + "/" + std::to_string(b)
                                             : std::to_string(f - 8) + "+/" + std::to_string(b);
            screen.set_colour_string(colour);
            char code[8];
            std::snprintf(code, sizeof code, "%03d", b * 100 + f);
            screen.say(row, 9 + 4 * f, code);
        }
    }
}

void draw_screen(ui::Toolkit& tk) {
    platform::Screen& screen = tk.runtime.screen();
    ui::use_colour_variable(tk, shared::kScreen);
    screen.clear_region(0, 0, 21, 79);
    status_legend(tk);
    ui::use_colour_variable(tk, shared::kScreen);
    ui::CENTER(tk, 2, "Color Parameters");
    screen.box(1, 0, 22, 79, platform::BoxStyle::Double);
    screen.say(4, 0, "\xCC" + std::string(78, '\xCD') + "\xB9");
    screen.box(5, 7, 14, 73, platform::BoxStyle::Single);
    screen.say(16, 1, std::string(78, '\xC4'));
    screen.say(18, 17, "Standard:                       View:");
    screen.say(19, 17, "Enhanced:                       Window:");
    screen.say(20, 17, "Active Field:                   Status Line:");
    screen.say(21, 17, "Background:                     Calendar:");
    draw_chart(screen);
    ui::use_colour_variable(tk, shared::kScreen);
}

// The new colours on a screen of their own: background, status rows and the three windows.
void preview(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Screen& screen = rt.screen();
    ui::use_colour_variable(tk, shared::kMbgcolor);
    screen.clear_region(0, 0, 22, 79);
    // Row 0 is the preview's background: no legend shows there.
    ui::write_row0_text(tk, "");
    ui::use_colour_variable(tk, shared::kScreen);
    screen.say(23, 0, "ESC=Exit" + std::string(72, ' '));
    const int last = static_cast<int>(rt.variables().get(shared::kLline));
    ui::use_colour_variable(tk, shared::kStatus);
    screen.clear_region(last, 0, last, 79);
    screen.say(last, 0, "STATUS LINE" + std::string(69, ' '));
    ui::framed_window(tk, 4, 4, 8, 20, shared::kWindow);
    screen.say(6, 6, "Window Color");
    ui::framed_window(tk, 4, 52, 8, 75, shared::kMcalen);
    screen.say(6, 54, "Calc/Calendar Color");
    ui::framed_window(tk, 16, 52, 20, 71, shared::kView);
    screen.say(18, 54, "View Screen Color");
}

}  // namespace

std::string colour_code(std::string_view s) {
    auto at = [&](std::size_t i) { return i < s.size() ? s[i] : ' '; };
    if (!digit_0_to_7(at(0))) return "   ";
    if (at(1) == '/') return {at(2), '0', at(0)};
    if (at(1) == '+') {
        const int f = at(0) - '0' + 8;
        return {at(3), static_cast<char>('0' + f / 10), static_cast<char>('0' + f % 10)};
    }
    return "   ";
}

std::string colour_from_code(std::string_view code) {
    auto at = [&](std::size_t i) { return i < code.size() ? code[i] : ' '; };
    const char tens = at(1), units = at(2);
    if (tens == '0' && digit_0_to_7(units)) return {units, '/', at(0)};
    const bool eight_or_nine = tens == '0' && (units == '8' || units == '9');
    const bool ten_to_fifteen = tens == '1' && units >= '0' && units <= '5';
    if (eight_or_nine || ten_to_fifteen) {
        const int f = (tens - '0') * 10 + (units - '0') - 8;
        return std::to_string(f) + "+/" + at(0);
    }
    return "   ";
}

bool colour_code_accepted(std::string_view code) {
    if (code.find_first_not_of(' ') == std::string_view::npos) return true;
    return digit_0_to_7(code[0]);
}

int standard_palette_value(int reg) {
    return reg >= 0 && reg < 8 ? kStandardPalette[static_cast<std::size_t>(reg)] : 0;
}

void COLOR(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Screen& screen = rt.screen();
    platform::WorkAreas& tables = rt.tables();
    platform::ScopedCursor cursor(rt.settings(), screen);
    ui::Row0Scope row0(tk);
    ui::use_colour_variable(tk, shared::kScreen);
    screen.clear_region(0, 0, 22, 79);
    // Its own work area: the main menu's list runs on beneath it.
    std::optional<SettingsTable> settings;
    if (!rt.errors().attempt([&] { settings.emplace(rt); })) return;

    // From the question on, the mouse stays off until the screen is left.
    struct MouseBack {
        extlib::Library& lib;
        bool off = false;
        ~MouseBack() {
            if (off) extlib::MOUSE(lib, true);
        }
    } mouse{tk.lib};
    // From the first preview on, rows 23 and LLINE are the preview's until the screen is left
    // (a later pass redraws rows 0 to 22 only).
    std::optional<extlib::ScopedWholeDisplay> previewed;

    for (;;) {
        draw_screen(tk);
        std::array<platform::Value, 8> codes;
        for (std::size_t i = 0; i < kSettings.size(); ++i)
            codes[i] = platform::Value(colour_code(platform::field_text(tables, kSettings[i].field)));
        int ended = 0;
        {
            ui::LegendKeys palette(rt, ui::legend::kColours);
            platform::FieldInput input(rt);
            for (std::size_t i = 0; i < kSettings.size(); ++i) {
                platform::Field& field = input.get(kSettings[i].row, kSettings[i].col,
                                                   platform::bind_value(codes[i]), "!!!");
                // A background outside the eight would make a colour no screen can show.
                field.accept = [&tk](const platform::Value& code) {
                    if (colour_code_accepted(code.str())) return true;
                    ui::M_SQUEAK(tk);
                    return false;
                };
            }
            ended = input.read();
        }
        if (ended == ui::key::kEsc) return;
        rt.errors().attempt([&] {
            std::vector<std::pair<std::string, platform::Value>> colours;
            for (std::size_t i = 0; i < kSettings.size(); ++i)
                colours.emplace_back(kSettings[i].field, platform::Value(colour_from_code(codes[i].str())));
            tables.replace_fields(colours);
        });
        common::load_shared_settings(rt);

        if (!previewed) previewed.emplace(tk.lib);
        preview(tk);
        ui::use_colour_variable(tk, shared::kWindow);
        extlib::MOUSE(tk.lib, false);
        mouse.off = true;
        if (ui::M_QUERY(tk, "Are these the colors you wish to use?")) {
            rt.keyboard().stuff_code(ui::key::kEsc);
            return;
        }
    }
}

void PAL_SET(ui::Toolkit& tk) {
    platform::Runtime& rt = tk.runtime;
    platform::Screen& screen = rt.screen();
    platform::Keyboard& keyboard = rt.keyboard();
    platform::Variables& vars = rt.variables();
    // Not again from inside itself.
    ui::LegendKeys unbound(rt, ui::legend::kColours, false);
    ui::Row0Scope row0(tk);
    ui::use_colour_variable(tk, shared::kScreen);
    for (int reg = 0; reg < 8; ++reg) {
        if (reg > 0) screen.say(kChartTop - 1 + reg, kPointerColumn, kNoPointer);
        screen.say(kChartTop + reg, kPointerColumn, kPointer);
        int value = standard_palette_value(reg);
        int key = 0;
        for (;;) {
            extlib::PALETTE(tk.lib, reg, value);
            status_row(tk, std::string("<\x18 \x19> change Palette   Enter=Select   Current Color #: ") +
                               std::to_string(value));
            ui::use_colour_variable(tk, shared::kScreen);
            key = keyboard.inkey(0);
            if (key == ui::key::kUp) value = value == 0 ? 63 : value - 1;
            if (key == ui::key::kDown) value = value == 63 ? 0 : value + 1;
            if (key == ui::key::kEnter || key == ui::key::kEsc) break;
        }
        status_legend(tk);
        ui::use_colour_variable(tk, shared::kScreen);
        if (key == ui::key::kEsc) return;
        vars.set(shared::kMxPal[reg], value);
    }
    screen.say(kChartTop + 7, kPointerColumn, kNoPointer);
    rt.errors().attempt([&] {
        platform::MemFile::save(rt.machine().dos, rt.data().file("PALETTE.MEM"), vars,
                                shared::kMxPal.pattern());
    });
}

}  // namespace tessaro::utilities
