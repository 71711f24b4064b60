#include "common/shared_settings.h"

#include <optional>
#include <string>

#include "common/data_files.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/work_areas.h"

namespace tessaro::common {

void set_provisional_colours(platform::Variables& vars, bool colour_display) {
    vars.set("SCREEN", colour_display ? "w/b" : "w/n");
    vars.set("WINDOW", colour_display ? "w/r" : "w/n");
    vars.set("STATUS", colour_display ? "bg/r" : "w/n");
    vars.set("VIEW", "b/w");
    vars.set("MBGCOLOR", colour_display ? "w/b" : "w/n");
}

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
    vars.set("SCREEN", text("STAND") + "," + text("ENHAN") + ",N," + text("ACTIV"));
    vars.set("WINDOW", text("WIND"));
    vars.set("STATUS", text("STAT"));
    vars.set("VIEW", text("VIEWSCR"));
    vars.set("ENHANC", text("ENHAN"));
    vars.set("MBGCOLOR", text("BGCOLOR"));
    vars.set("MCALEN", text("CALEN"));
    vars.set("MCOMPANY", text("COMPANY"));
    vars.set("VMODE", number("MODE"));
    vars.set("STRNG", number("BGROUND"));
    // A delay that is not a minute or more (a blank or damaged field) would start the saver at
    // every pause and lock the user out: it means the default delay.
    const double saver = number("SAVER");
    vars.set("MSAVER", saver >= 1 ? saver : kDefaultSaverMinutes);
}

}  // namespace tessaro::common
