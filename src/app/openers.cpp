#include "app/openers.h"

#include <array>
#include <string>

#include "app/directory_browser.h"
#include "app/maintenance.h"
#include "common/help_topic.h"
#include "dosutil/dos_menu.h"
#include "extlib/shared_variables.h"
#include "platform/io/keyboard.h"
#include "platform/io/screen.h"
#include "platform/lang/procedures.h"
#include "platform/lang/value.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "ui/legends.h"
#include "ui/toolkit.h"
#include "utilities/utilities_menu.h"

namespace tessaro::app {

namespace {

// Their keys are those of their items in the main menu's legend.
constexpr std::array<Opener, 4> kOpeners{{
    {"F2_KEY", "DOS UTILITIES (F2)", 0, false, dosutil::F2_KEY},
    {"F8_KEY", "PROGRAM-LIST MAINTENANCE (F8)", ui::legend::kMaintenance, false, MAINT},
    {"F9_KEY", "DIRECTORY BROWSER (F9)", 0, true, D},
    {"F10_KEY", "UTILITIES MENU (F10)", 0, false, utilities::F10_KEY},
}};

}  // namespace

std::span<const Opener> openers() { return kOpeners; }

void run_opener(ui::Toolkit& tk, const Opener& opener) {
    platform::Runtime& rt = tk.runtime;
    platform::Variables& vars = rt.variables();
    platform::Screen& screen = rt.screen();
    common::set_help_topic(rt, opener.help_topic);
    // No opener can start inside another's screen.
    ui::LegendKeys unbound(rt, ui::legend::kMainMenu, false);
    if (opener.legend_mode != 0) vars.set(shared::kMouLoop, opener.legend_mode);
    if (!opener.returning_after) vars.set(shared::kReturning, true);
    if (auto item = ui::legend_item(ui::legend::kMainMenu, opener.procedure)) {
        screen.set_colour_string(vars.get(shared::kEnhanc));
        screen.say(0, item->column, item->text);
    }
    screen.set_colour_string(vars.get(shared::kScreen));
    // However the screen ends, the menu must see its Esc and rebuild.
    struct LeaveEsc {
        platform::Runtime& rt;
        bool after;
        ~LeaveEsc() {
            if (after) rt.variables().set(shared::kReturning, true);
            rt.keyboard().stuff_code(ui::key::kEsc);
        }
    } leave{rt, opener.returning_after};
    if (opener.screen) opener.screen(tk);
}

void define_opener_procedures(ui::Toolkit& tk) {
    for (const Opener& o : kOpeners) {
        if (!o.screen) continue;
        ui::Toolkit* t = &tk;
        const Opener* row = &o;
        tk.runtime.procedures().define(o.procedure, [t, row](std::span<const platform::Value>) {
            run_opener(*t, *row);
            return platform::Value();
        });
    }
}

}  // namespace tessaro::app
