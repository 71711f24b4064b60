#include "ui/toolkit.h"

#include "extlib/mouse_functions.h"

namespace tessaro::ui {

long setting(Toolkit& tk, int slot) { return extlib::M_DATA(tk.lib, slot); }

void set_setting(Toolkit& tk, int slot, long value) { extlib::M_DATA(tk.lib, slot, value); }

ShadowExtent shadow_extent(long position) {
    // A side has a shadow when the position, written as a decimal string, occurs in that
    // side's digits of the keypad compass.
    std::string p = std::to_string(position);
    auto in = [&p](std::string_view digits) { return digits.find(p) != std::string_view::npos; };
    return ShadowExtent{in("789") ? 1 : 0, in("963") ? 1 : 0, in("123") ? 1 : 0, in("741") ? 1 : 0};
}

std::string colour_variable_for(std::string_view colour_name) {
    for (std::string_view name : {"window", "screen", "view", "mcalen"}) {
        if (colour_name.substr(0, name.size()) == name) return std::string(name);
    }
    return {};
}

}  // namespace tessaro::ui
