#include "ui/hot_spots.h"

#include "extlib/shared_variables.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "ui/legends.h"

namespace tessaro::ui {

namespace {

HotSpot run(int first, int last, std::string procedure) {
    return HotSpot{first, last, std::move(procedure), 0, {}};
}
HotSpot stuff(int first, int last, int code, std::string rewrite = {}) {
    return HotSpot{first, last, {}, code, std::move(rewrite)};
}

// The spots of a legend's items; "F1=Help" only while the help is not showing, and the help's
// own Esc, under the "ESC=Exit" of the legend on row 0, while it is.
std::vector<HotSpot> legend_spots(int which, bool in_help, int on_row0) {
    std::vector<HotSpot> spots;
    if (in_help) {
        const auto [first, last] = help_esc_columns(on_row0);
        spots.push_back(stuff(first, last, key::kEsc));
    }
    for (const LegendItem& item : legend_items(which)) {
        if (item.procedure == "HELPTXT" && in_help) continue;
        if (!item.procedure.empty())
            spots.push_back(run(item.column, item.last_column(), std::string(item.procedure)));
        else
            spots.push_back(stuff(item.column, item.last_column(), item.key,
                                  item.rewrite ? std::string(item.text) : std::string()));
    }
    return spots;
}

}  // namespace

std::vector<HotSpot> browser_hot_spots(bool in_help, int which, int on_row0) {
    // The browser's legends other than the help's are those MOU_LOOP names.
    if (which < legend::kMainMenu || which > legend::kTree) which = legend::kNone;
    std::vector<HotSpot> spots = legend_spots(which, in_help, on_row0);
    if (which == legend::kNone && !in_help) spots.push_back(run(0, 6, "HELPTXT"));
    return spots;
}

std::vector<HotSpot> pick_list_hot_spots(bool in_help) {
    return legend_spots(legend::kDirectory, in_help, legend::kDirectory);
}

std::vector<HotSpot> viewer_hot_spots() {
    const auto items = legend_items(legend::kDirectory);
    const LegendItem& esc = items.back();
    return {stuff(esc.column, esc.last_column(), esc.key, std::string(esc.text))};
}

bool dispatch_hot_spot(Toolkit& tk, const std::vector<HotSpot>& spots, int col) {
    for (const HotSpot& spot : spots) {
        if (col < spot.first_col || col > spot.last_col) continue;
        if (!spot.procedure.empty()) {
            tk.runtime.procedures().call(spot.procedure);
            return true;
        }
        if (!spot.rewrite.empty()) {
            // The enhanced colour stays selected afterwards, as the legend's callers expect.
            auto& screen = tk.runtime.screen();
            screen.set_colour_string(tk.runtime.variables().get(shared::kEnhanc));
            screen.say(0, spot.first_col, spot.rewrite);
        }
        tk.runtime.keyboard().stuff_code(spot.stuff_key);
        return true;
    }
    return false;
}

}  // namespace tessaro::ui
