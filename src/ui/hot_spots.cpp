#include "ui/hot_spots.h"

#include "platform/keyboard.h"
#include "platform/procedures.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/variables.h"

namespace tessaro::ui {

namespace {

HotSpot run(int first, int last, std::string procedure) {
    return HotSpot{first, last, std::move(procedure), 0, {}};
}
HotSpot stuff(int first, int last, int code, std::string rewrite = {}) {
    return HotSpot{first, last, {}, code, std::move(rewrite)};
}

}  // namespace

std::vector<HotSpot> browser_hot_spots(bool in_help, int legend) {
    std::vector<HotSpot> spots;
    if (in_help) {
        spots.push_back(stuff(71, 78, key::kEsc));
    } else {
        spots.push_back(run(0, 6, "HELPTXT"));
    }
    switch (legend) {
        case 1:  // main menu
            spots.push_back(run(9, 14, "F2_KEY"));
            spots.push_back(run(17, 30, "F8_KEY"));
            spots.push_back(run(33, 44, "F9_KEY"));
            spots.push_back(run(47, 57, "F10_KEY"));
            spots.push_back(stuff(60, 68, key::kEnter, "Enter=Run"));
            spots.push_back(stuff(71, 78, key::kEsc, "ESC=Exit"));
            break;
        case 2:  // program-list maintenance
            spots.push_back(run(9, 15, "M_F4_KEY"));
            spots.push_back(run(18, 32, "M_F5_KEY"));
            spots.push_back(run(35, 40, "M_F6_KEY"));
            spots.push_back(run(43, 51, "M_F7_KEY"));
            spots.push_back(run(54, 65, "M_F10_KEY"));
            spots.push_back(stuff(68, 75, key::kEsc, "ESC=Exit"));
            break;
        case 3:  // phone directory
            spots.push_back(run(9, 21, "DIAL"));
            spots.push_back(run(24, 30, "D_F4_KEY"));
            spots.push_back(run(33, 38, "D_F6_KEY"));
            spots.push_back(run(41, 49, "D_F7_KEY"));
            spots.push_back(stuff(52, 59, key::kEsc, "ESC=Exit"));
            break;
        case 4:  // directory tree
            spots.push_back(stuff(9, 23, key::kEnter, "Enter=Directory"));
            spots.push_back(stuff(26, 33, key::kEsc, "ESC=Exit"));
            break;
        default:
            break;
    }
    return spots;
}

std::vector<HotSpot> pick_list_hot_spots(bool in_help) {
    std::vector<HotSpot> spots;
    if (in_help) {
        spots.push_back(stuff(44, 51, key::kEsc));
    } else {
        spots.push_back(run(0, 6, "HELPTXT"));
    }
    spots.push_back(run(9, 15, "DIR_SORT"));
    spots.push_back(run(18, 24, "CH_MASK"));
    spots.push_back(stuff(27, 41, key::kEnter));
    spots.push_back(stuff(44, 51, key::kEsc, "ESC=Exit"));
    return spots;
}

std::vector<HotSpot> viewer_hot_spots() { return {stuff(44, 51, key::kEsc, "ESC=Exit")}; }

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
            screen.set_colour_string(tk.runtime.variables().get_string("ENHANC"));
            screen.say(0, spot.first_col, spot.rewrite);
        }
        tk.runtime.keyboard().stuff_code(spot.stuff_key);
        return true;
    }
    return false;
}

}  // namespace tessaro::ui
