#include "ui/toolkit.h"

#include "extlib/mouse_functions.h"
#include "platform/lang/value.h"
#include "platform/tables/file_numbers.h"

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

Rect rect_of(const platform::Value& top, const platform::Value& left,
             const platform::Value& bottom, const platform::Value& right) {
    // The slots come from LOCATION.MEM: a number far off the screen stays off it, whatever
    // its size, and a slot the file left out or gave another type is off it too, so that the
    // window is refused (and its default place taken) rather than drawn on row 0.
    constexpr int kFar = 1000;
    auto place = [](const platform::Value& v) {
        return v.is_number() ? platform::clamp_to_int(v.num(), -kFar, kFar, -kFar) : -kFar;
    };
    return Rect{place(top), place(left), place(bottom), place(right)};
}

void store_rect(const Rect& r, platform::Value& top, platform::Value& left,
                platform::Value& bottom, platform::Value& right) {
    top = platform::Value(r.top);
    left = platform::Value(r.left);
    bottom = platform::Value(r.bottom);
    right = platform::Value(r.right);
}

std::optional<shared::Shared<std::string>> colour_variable_for(std::string_view colour_name) {
    // Window colour names are the variables' names written in lower case.
    auto begins_with_lower = [colour_name](std::string_view name) {
        if (colour_name.size() < name.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char c = name[i];
            if (colour_name[i] != (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c))
                return false;
        }
        return true;
    };
    for (const auto& variable :
         {shared::kWindow, shared::kScreen, shared::kView, shared::kMcalen}) {
        if (begins_with_lower(variable.name())) return variable;
    }
    return std::nullopt;
}

}  // namespace tessaro::ui
