#include "common/geometry.h"

#include <array>

#include "extlib/shared_variables.h"
#include "platform/lang/variables.h"
#include "platform/tables/file_numbers.h"
#include "ui/toolkit.h"

namespace tessaro::common {

namespace {

constexpr std::array<GeometrySlot, kGeometrySlots> kDefaultGeometry{{
    {6, 15, 14, 62},  // main menu program list
    {7, 3, 12, 35},   // phone directory
    {7, 5, 12, 77},   // program-list maintenance
    {6, 12, 15, 61},  // directory tree
    {3, 5, 12, 72},   // directory browser file list
    {4, 4, 21, 77},   // directory browser file viewer
    {2, 3, 20, 76},   // help screen
}};

}  // namespace

GeometrySlot default_geometry(int slot) { return kDefaultGeometry.at(slot - 1); }

GeometrySlot geometry(const platform::Variables& vars, int slot) {
    // The slots come from LOCATION.MEM: a number of any size is brought within the screen's
    // reach without being converted out of range.
    auto n = [&](const shared::SharedFamily<double>& side) {
        return platform::clamp_to_int(vars.get(side[slot]), -1000, 1000, -1000);
    };
    return {n(shared::kMxTr), n(shared::kMxTc), n(shared::kMxBr), n(shared::kMxBc)};
}

void set_geometry(platform::Variables& vars, int slot, const GeometrySlot& g) {
    vars.set(shared::kMxTr[slot], g.top);
    vars.set(shared::kMxTc[slot], g.left);
    vars.set(shared::kMxBr[slot], g.bottom);
    vars.set(shared::kMxBc[slot], g.right);
}

GeometryVariables geometry_variables(platform::Variables& vars, int slot) {
    // Each reference stays valid while the others are made: the store's values never move.
    return {vars.ref(shared::kMxTr[slot]), vars.ref(shared::kMxTc[slot]),
            vars.ref(shared::kMxBr[slot]), vars.ref(shared::kMxBc[slot])};
}

void reset_geometry(platform::Variables& vars, int slot) {
    set_geometry(vars, slot, default_geometry(slot));
}

void assign_default_geometry(platform::Variables& vars) {
    for (int n = 1; n <= kGeometrySlots; ++n) reset_geometry(vars, n);
}

AfterWindow WindowRefusals::after(platform::Variables& vars, int result) {
    if (result > ui::result::kOutsideArea) {
        reset_once_ = false;
        return AfterWindow::Go;
    }
    if (reset_once_ || result != ui::result::kOutsideArea) return AfterWindow::Leave;
    reset_geometry(vars, slot_);
    reset_once_ = true;
    return AfterWindow::OpenAgain;
}

}  // namespace tessaro::common
