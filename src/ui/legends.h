// The key legends the screens write on row 0, as one table: each item's text and column, and
// what a left click on it does (run the key's procedure, or stuff the key). The legend line a
// screen writes, the row-0 hot spots of the list windows and the item an opener highlights
// all come from here, so a column is stated once.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaro::ui {

// Which legend is on row 0: the values of MOU_LOOP, and the directory browser's.
namespace legend {
constexpr int kNone = 0;  // during help
constexpr int kMainMenu = 1;
constexpr int kMaintenance = 2;
constexpr int kPhone = 3;
constexpr int kTree = 4;
constexpr int kDirectory = 5;  // the directory browser's pick list (not a MOU_LOOP value)
}  // namespace legend

struct LegendItem {
    std::string_view text;
    int column = 0;
    std::string_view procedure;  // run by name on a click (not run when none exists)
    int stuff_key = 0;           // stuffed when no procedure is named
    bool rewrite = false;        // the text is rewritten in ENHANC before the key is stuffed
    int last_column() const { return column + static_cast<int>(text.size()) - 1; }
};

// The items of a legend, "F1=Help" first; empty for an unknown legend.
std::span<const LegendItem> legend_items(int legend);
// The line a screen writes at row 0, column 0: every item at its column, blanks between, at
// least `width` characters (the main menu writes 80).
std::string legend_text(int legend, int width = 0);
// The item that runs `procedure`, when the legend has one.
std::optional<LegendItem> legend_item(int legend, std::string_view procedure);

}  // namespace tessaro::ui
