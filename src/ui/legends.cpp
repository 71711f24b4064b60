#include "ui/legends.h"

#include <array>

#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "platform/runtime/runtime.h"
#include "ui/toolkit.h"

namespace tessaro::ui {

namespace {

constexpr LegendItem kHelp{"F1=Help", 0, key::kF1, "HELPTXT", false, true};

constexpr LegendItem run(std::string_view text, int column, int code, std::string_view procedure) {
    return LegendItem{text, column, code, procedure, false, false};
}
constexpr LegendItem press(std::string_view text, int column, int code, bool rewrite = true) {
    return LegendItem{text, column, code, {}, rewrite, false};
}

constexpr std::array kMainMenu{kHelp,
                               run("F2=DOS", 9, key::kF2, "F2_KEY"),
                               run("F8=Maintenance", 17, key::kF8, "F8_KEY"),
                               run("F9=Directory", 33, key::kF9, "F9_KEY"),
                               run("F10=Utility", 47, key::kF10, "F10_KEY"),
                               press("Enter=Run", 60, key::kEnter),
                               press("ESC=Exit", 71, key::kEsc)};
constexpr std::array kMaintenance{kHelp,
                                  run("F4=Edit", 9, key::kF4, "M_F4_KEY"),
                                  run("F5=Company Name", 18, key::kF5, "M_F5_KEY"),
                                  run("F6=Add", 35, key::kF6, "M_F6_KEY"),
                                  run("F7=Delete", 43, key::kF7, "M_F7_KEY"),
                                  run("F10=Password", 54, key::kF10, "M_F10_KEY"),
                                  press("ESC=Exit", 68, key::kEsc)};
constexpr std::array kPhone{kHelp,
                            run("F2=Dial Phone", 9, key::kF2, "DIAL"),
                            run("F4=Edit", 24, key::kF4, "D_F4_KEY"),
                            run("F6=Add", 33, key::kF6, "D_F6_KEY"),
                            run("F7=Delete", 41, key::kF7, "D_F7_KEY"),
                            press("ESC=Exit", 52, key::kEsc)};
constexpr std::array kTree{kHelp, press("Enter=Directory", 9, key::kEnter),
                           press("ESC=Exit", 26, key::kEsc)};
// The directory browser's pick list stuffs Enter without rewriting its item.
constexpr std::array kDirectory{kHelp,
                                run("F3=Sort", 9, key::kF3, "DIR_SORT"),
                                run("F5=Mask", 18, key::kF5, "CH_MASK"),
                                press("Enter=View File", 27, key::kEnter, false),
                                press("ESC=Exit", 44, key::kEsc)};
// Written by screens that take fields, not lists: no window serves clicks on them.
constexpr std::array kColours{kHelp, run("F3=Palette", 9, key::kF3, "PAL_SET"),
                              press("ESC=Exit", 21, key::kEsc, false)};
constexpr std::array kAppointments{kHelp, run("F2=Print", 9, key::kF2, "APP_PRN"),
                                   run("F6=Delete", 19, key::kF6, "APP_DELE")};

}  // namespace

std::span<const LegendItem> legend_items(int which) {
    switch (which) {
        case legend::kMainMenu: return kMainMenu;
        case legend::kMaintenance: return kMaintenance;
        case legend::kPhone: return kPhone;
        case legend::kTree: return kTree;
        case legend::kDirectory: return kDirectory;
        case legend::kColours: return kColours;
        case legend::kAppointments: return kAppointments;
        default: return {};
    }
}

std::string legend_text(int which, int width) {
    std::string line;
    for (const LegendItem& item : legend_items(which)) {
        if (line.size() < static_cast<std::size_t>(item.column))
            line.resize(static_cast<std::size_t>(item.column), ' ');
        line += item.text;
    }
    if (static_cast<int>(line.size()) < width) line.resize(static_cast<std::size_t>(width), ' ');
    return line;
}

std::optional<LegendItem> legend_item(int which, std::string_view procedure) {
    for (const LegendItem& item : legend_items(which))
        if (item.procedure == procedure) return item;
    return std::nullopt;
}

std::optional<LegendItem> legend_key_item(int which, int code) {
    for (const LegendItem& item : legend_items(which))
        if (item.key == code) return item;
    return std::nullopt;
}

namespace {

void write_row0(Toolkit& tk, std::string_view text) {
    platform::Screen& screen = tk.runtime.screen();
    screen.clear_region(0, 0, 0, screen.columns() - 1);
    screen.say(0, 0, text);
}

}  // namespace

void write_legend(Toolkit& tk, int legend, int width) {
    write_row0(tk, legend_text(legend, width));
    tk.legend_on_row0 = legend;
}

void write_row0_text(Toolkit& tk, std::string_view text) {
    write_row0(tk, text);
    tk.legend_on_row0 = legend::kNone;
}

std::pair<int, int> help_esc_columns(int legend_on_row0) {
    if (auto esc = legend_key_item(legend_on_row0, key::kEsc)) return {esc->column, esc->last_column()};
    return {71, 78};
}

Row0Scope::Row0Scope(Toolkit& tk) : tk_(tk), saved_(tk.legend_on_row0) {}
Row0Scope::~Row0Scope() { tk_.legend_on_row0 = saved_; }

LegendKeys::LegendKeys(platform::Runtime& rt, int legend, bool bind)
    : LegendKeys(rt, legend_items(legend), bind) {}

LegendKeys::LegendKeys(platform::Runtime& rt, std::span<const LegendItem> items, bool bind) {
    for (const LegendItem& item : items) {
        if (!item.bound_by_screen()) continue;
        if (bind && !rt.procedures().exists(item.procedure)) continue;
        keys_.emplace_back(rt.keyboard(), item.key, bind ? item.procedure : std::string_view{});
    }
}

}  // namespace tessaro::ui
