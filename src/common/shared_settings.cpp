#include "common/shared_settings.h"

#include <optional>
#include <string>

#include "common/data_files.h"
#include "extlib/shared_variables.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/work_areas.h"

namespace tessaro::common {

void load_shared_settings(platform::Runtime& rt) {
    platform::WorkAreas& t = rt.tables();
    platform::Variables& vars = rt.variables();
    auto text = [&t](const char* field) {
        auto v = t.field(field);
        return v ? v->str() : std::string();
    };
    auto number = [&t](const char* field) {
        auto v = t.field(field);
        return v ? v->num() : 0.0;
    };
    vars.set(shared::kScreen, text("STAND") + "," + text("ENHAN") + ",N," + text("ACTIV"));
    vars.set(shared::kWindow, text("WIND"));
    vars.set(shared::kStatus, text("STAT"));
    vars.set(shared::kView, text("VIEWSCR"));
    vars.set(shared::kEnhanc, text("ENHAN"));
    vars.set(shared::kMbgcolor, text("BGCOLOR"));
    vars.set(shared::kMcalen, text("CALEN"));
    vars.set(shared::kMcompany, text("COMPANY"));
    vars.set(shared::kVmode, number("MODE"));
    vars.set(shared::kStrng, number("BGROUND"));
    // A delay that is not a minute or more (a blank or damaged field) would start the saver at
    // every pause and lock the user out: it means the default delay.
    const double saver = number("SAVER");
    vars.set(shared::kMsaver, saver >= 1 ? saver : kDefaultSaverMinutes);
}

}  // namespace tessaro::common
