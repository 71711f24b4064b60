// The utilities menu: fifteen desk utilities in a window beside the main menu's list. Every
// item hands control back to the main menu when it ends, which then rebuilds its whole
// screen from the tables and settings files (the F10 opener around this body sets the
// rebuild request and leaves the Esc that ends the menu's list). Utilities built by other
// screens are reached by procedure name, so an item whose procedure is missing does nothing.
#pragma once
#include <span>
#include <string_view>

namespace tessaro::ui {
struct Toolkit;
}

namespace tessaro::utilities {

// The menu body run by the F10 opener: the window, the pick and the chosen item.
void F10_KEY(ui::Toolkit& tk);

struct UtilityItem {
    std::string_view text;     // as the menu shows it (before padding)
    std::string_view help_topic;  // heading of the help topic while the item runs
    void (*run)(ui::Toolkit&);
    bool leaves_directly;      // false: the common end sets the SCREEN colour first
};
// The items in menu order.
std::span<const UtilityItem> utility_items();

}  // namespace tessaro::utilities
