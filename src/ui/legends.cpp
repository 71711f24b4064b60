#include "ui/legends.h"

#include <array>

#include "ui/toolkit.h"

namespace tessaro::ui {

namespace {

constexpr LegendItem kHelp{"F1=Help", 0, "HELPTXT"};

constexpr LegendItem run(std::string_view text, int column, std::string_view procedure) {
    return LegendItem{text, column, procedure, 0, false};
}
constexpr LegendItem press(std::string_view text, int column, int code, bool rewrite = true) {
    return LegendItem{text, column, {}, code, rewrite};
}

constexpr std::array kMainMenu{kHelp,
                               run("F2=DOS", 9, "F2_KEY"),
                               run("F8=Maintenance", 17, "F8_KEY"),
                               run("F9=Directory", 33, "F9_KEY"),
                               run("F10=Utility", 47, "F10_KEY"),
                               press("Enter=Run", 60, key::kEnter),
                               press("ESC=Exit", 71, key::kEsc)};
constexpr std::array kMaintenance{kHelp,
                                  run("F4=Edit", 9, "M_F4_KEY"),
                                  run("F5=Company Name", 18, "M_F5_KEY"),
                                  run("F6=Add", 35, "M_F6_KEY"),
                                  run("F7=Delete", 43, "M_F7_KEY"),
                                  run("F10=Password", 54, "M_F10_KEY"),
                                  press("ESC=Exit", 68, key::kEsc)};
constexpr std::array kPhone{kHelp,
                            run("F2=Dial Phone", 9, "DIAL"),
                            run("F4=Edit", 24, "D_F4_KEY"),
                            run("F6=Add", 33, "D_F6_KEY"),
                            run("F7=Delete", 41, "D_F7_KEY"),
                            press("ESC=Exit", 52, key::kEsc)};
constexpr std::array kTree{kHelp, press("Enter=Directory", 9, key::kEnter),
                           press("ESC=Exit", 26, key::kEsc)};
// The directory browser's pick list stuffs Enter without rewriting its item.
constexpr std::array kDirectory{kHelp,
                                run("F3=Sort", 9, "DIR_SORT"),
                                run("F5=Mask", 18, "CH_MASK"),
                                press("Enter=View File", 27, key::kEnter, false),
                                press("ESC=Exit", 44, key::kEsc)};

}  // namespace

std::span<const LegendItem> legend_items(int which) {
    switch (which) {
        case legend::kMainMenu: return kMainMenu;
        case legend::kMaintenance: return kMaintenance;
        case legend::kPhone: return kPhone;
        case legend::kTree: return kTree;
        case legend::kDirectory: return kDirectory;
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

}  // namespace tessaro::ui
